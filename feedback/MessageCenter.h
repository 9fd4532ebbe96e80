#pragma once
// Fetches the maker's message feed at a slow, self-adjusting rhythm, keeps the messages meant
// for this installation, remembers which were shown and hands each new or permanent one on
// once: several new messages come out one per download, a quarter of an hour apart.
#include "FeedbackChannel.h"
#include "Message.h"
#include "HttpRequestDispatcher.h"
#include "HttpTypes.h"
#include "base/Logger.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class QTimer;

namespace Feedback {

class MessageCenter : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Empty: the centre stays idle.
        QString feedUrl;
        QString applicationName;
        QString applicationVersion;
        QString platform;
        int runCount = 0;
    };

    // Delays of the rhythm, in milliseconds.
    static constexpr int firstDelay = 30000;
    static constexpr int slowDelay = 21600000;
    static constexpr int nextMessageDelay = 900000;
    // Messages taken from one feed, in feed order; the ones after are ignored.
    static constexpr int maxFeedMessages = 100;

    MessageCenter(QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher, const Options& options,
                  QObject* parent = nullptr);
    ~MessageCenter() override;

    // The first download 30 s later.
    void start();

    // The messages of a feed document whose conditions hold for this installation at `now`, in
    // document order; a document that cannot be read gives none, and so does a body the
    // transport stopped reading past the feed gate's bound (`cut`).
    QList<Message> extractMessages(const QByteArray& body, const QDateTime& now, bool cut = false);
    // The end of a download, on the GUI thread: emits what the feed releases and schedules the
    // next download. Public so that a response can also be handed in as it is.
    void onFeedDownloaded(const corvane::http::HttpResponseData& response);

signals:
    void messageReceived(const Feedback::Message& message);

public slots:
    // One download of the feed now.
    void reload();

private:
    // True when no further message waits for the next download.
    bool filterMessages(const QList<Message>& messages);

    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher;
    Options options;
    Base::Logger<FeedbackChannel, MessageCenter, 0, 0> logger;
    QTimer* timer;
};

}  // namespace Feedback
