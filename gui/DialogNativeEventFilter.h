#pragma once
// The native event filter that every window service object installs on the application. On
// the desktop the program comes from it watches the system's message stream for the session
// ending; under X11 that news comes through the session layer (SessionEnd.h) instead, so
// here it passes every event on unchanged.
#include <QAbstractNativeEventFilter>

namespace Mvvm {
namespace Qml {

class DialogNativeEventFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;
};

}  // namespace Qml
}  // namespace Mvvm
