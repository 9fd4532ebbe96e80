#pragma once
// The network access of the program's QML engines: none. The documents load from the
// compiled-in bundles and local files, and banners come through an image provider; but rich
// texts shown in them (notices, feed messages) come from outside and may name pictures or
// style sheets on any host, in more spellings than a filter could know. Every request an
// engine would send through its network access manager is answered at once with an error,
// and nothing is sent.
#include <QQmlNetworkAccessManagerFactory>

class QQmlEngine;

namespace Mvvm {
namespace Qml {

class NoNetworkAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    // Called from the engine's loader threads as well: each call makes a manager of its own.
    QNetworkAccessManager* create(QObject* parent) override;
};

// Installs the process's one factory on `engine`, before the engine has made its manager.
void denyNetworkAccess(QQmlEngine* engine);

}  // namespace Qml
}  // namespace Mvvm
