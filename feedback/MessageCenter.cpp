#include "MessageCenter.h"

#include "ApplicationPost.h"
#include "FeedGate.h"
#include "KrLogText.h"

#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace Feedback {

MessageCenter::MessageCenter(QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher, const Options& options,
                             QObject* parent)
    : QObject(parent), dispatcher(std::move(dispatcher)), options(options), timer(new QTimer(this)) {
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &MessageCenter::reload);
}

MessageCenter::~MessageCenter() = default;

void MessageCenter::start() {
    if (options.feedUrl.isEmpty()) {
        logger.log(corvane::severity_level::info, "no message feed configured");
        return;
    }
    timer->start(firstDelay);
}

void MessageCenter::reload() {
    if (options.feedUrl.isEmpty() || !dispatcher) return;
    const corvane::http::HttpRequestParams request = feedRequest(options.feedUrl.toStdString());
    // The completion runs on the I/O thread, where the centre may be deleted at any moment and
    // which outlives the application object: it only posts the response to the application's
    // thread, and the guard is tested there.
    QPointer<MessageCenter> guard(this);
    dispatcher->postRequest(request, true, [guard](const corvane::http::HttpResponseData& response) {
        Base::postToApplication([guard, response] {
            if (guard) guard->onFeedDownloaded(response);
        });
    });
}

void MessageCenter::onFeedDownloaded(const corvane::http::HttpResponseData& response) {
    // An asynchronous 404 or 500 may end without an error of its own: the status is in the
    // open result, and the content is the server's error page.
    const bool cut = feedCut(response.error);
    const bool failed = (response.error && !cut) || (response.openError && *response.openError);
    bool done = true;
    if (failed) {
        logger.log(corvane::severity_level::error, "failed to download");
    } else {
        logger.log(corvane::severity_level::info, "downloaded");
        const QDateTime now = QDateTime::currentDateTime();
        done = filterMessages(extractMessages(QByteArray::fromStdString(response.content), now, cut));
    }
    timer->start(done ? slowDelay : nextMessageDelay);
}

bool MessageCenter::filterMessages(const QList<Message>& messages) {
    QSettings settings;
    for (int i = 0; i < messages.size(); ++i) {
        const Message& message = messages.at(i);
        const QString key = QStringLiteral("MessageCenter/%1").arg(message.id);
        const bool shown = settings.value(key, false).toBool();
        if (!shown || message.permanent) {
            // On disk before the notice is built: a notice that crashes or holds the program
            // costs one start, not every start.
            settings.setValue(key, true);
            settings.sync();
            emit messageReceived(message);
            if (!shown && i + 1 < messages.size()) return false;
            continue;
        }
        logger.log(corvane::severity_level::info,
                   QStringLiteral("Filtered message \"%1\" (shown=%2 && !message.permanent=%3)")
                       .arg(QString::fromStdString(corvane::log_escaped(message.title.toStdString())))
                       .arg(shown ? 1 : 0)
                       .arg(message.permanent ? 0 : 1)
                       .toStdString());
    }
    return true;
}

}  // namespace Feedback
