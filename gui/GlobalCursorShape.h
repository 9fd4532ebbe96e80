#pragma once
// A cursor shape that shows over every window whatever item is under the pointer (the
// application's override-cursor stack); callers pair each set with one restore.
#include <QObject>

namespace Gui {
namespace Qml {

class GlobalCursorShape : public QObject {
    Q_OBJECT
public:
    explicit GlobalCursorShape(QObject* parent = nullptr);

    Q_INVOKABLE void setGlobalCursorShape(Qt::CursorShape shape);
    Q_INVOKABLE void restoreCursorShape();
};

}  // namespace Qml
}  // namespace Gui
