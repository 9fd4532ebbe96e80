#include "NoNetworkAccess.h"

#include "KrLogText.h"
#include "Log.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

namespace Mvvm {
namespace Qml {
namespace {

// Finished with an error from the start; its signals come from the event loop, as a real
// reply's would, after the caller has connected to them.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("The program's windows do not use the network"));
        setFinished(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(error());
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class RefusingManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override {
        // Without credentials, query or fragment: they may carry anything. The rest comes from
        // outside too (a notice's markup names it) and is written escaped.
        const QString address =
            request.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        Base::Log::warning(QStringLiteral("A window asked for %1, refused: the windows do not use the network")
                               .arg(QString::fromStdString(corvane::log_escaped(address.toStdString()))));
        return new RefusedReply(operation, request, this);
    }
};

}  // namespace

QNetworkAccessManager* NoNetworkAccessFactory::create(QObject* parent) { return new RefusingManager(parent); }

void denyNetworkAccess(QQmlEngine* engine) {
    static NoNetworkAccessFactory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

}  // namespace Qml
}  // namespace Mvvm
