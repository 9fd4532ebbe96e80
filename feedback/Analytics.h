#pragma once
// Usage events and screen views, each sent as one Measurement Protocol (v1) GET hit to the
// configured collectors. Reporting is static so that any part of the program can report
// without holding the service; while no service exists nothing is sent.
#include "HttpRequestDispatcher.h"
#include "HttpTypes.h"

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <boost/optional.hpp>

#include <functional>

Q_DECLARE_METATYPE(boost::optional<int>)

namespace Feedback {

class Analytics : public QObject {
    Q_OBJECT
public:
    enum Backend { CorvaneBackend = 1, GoogleBackend = 2 };
    Q_ENUM(Backend)
    Q_DECLARE_FLAGS(Backends, Backend)
    Q_FLAG(Backends)

    // Carries one finished request (async: return at once; otherwise return only when it has
    // run to its end). The shell wraps the request dispatcher's postRequest here, without a
    // completion handler; the capture keeps the dispatcher alive as long as the service.
    using RequestSender = std::function<void(const corvane::http::HttpRequestParams& request, bool async)>;

    // Makes the service and remembers it as the global instance (replacing an earlier one).
    // The caller holds the only strong reference.
    static QSharedPointer<Analytics> create(RequestSender sender, const QString& trackingId, const QString& clientId,
                                            const QString& applicationName, const QString& applicationVersion,
                                            Backends backends);
    // The same over the shared request dispatcher: hits are posted without a completion
    // handler, asynchronous ones on its pool, synchronous ones on the calling thread.
    static QSharedPointer<Analytics> create(QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher,
                                            const QString& trackingId, const QString& clientId,
                                            const QString& applicationName, const QString& applicationVersion,
                                            Backends backends);
    static Analytics* instance();

    // The collector URL of one backend from the services configuration; empty when unset.
    static QString collectorUrl(Backend backend);
    // The headers of every hit, in order.
    static const corvane::http::HttpHeaders& headers();
    // A hit's answer is never read: its transport keeps a few KiB of it, and a collector that
    // is still answering after a few seconds is let go of (a synchronous hit holds its caller).
    static constexpr std::uint64_t kHitBodyLimit = 4 * 1024;
    static constexpr std::int64_t kHitTimeLimitMs = 10000;

    Q_INVOKABLE static void addEvent(const QString& category, const QString& action, const QString& label = QString(),
                                     boost::optional<int> value = boost::none, bool async = true);
    Q_INVOKABLE static void addScreenView(const QString& screenView, bool async = true);

    QStringList endpoints() const { return endpoints_; }

protected:
    Analytics(RequestSender sender, const QString& trackingId, const QString& clientId, const QString& applicationName,
              const QString& applicationVersion, Backends backends);

private:
    QString hitPrefix() const;
    void send(const QString& query, bool async) const;

    const QString trackingId_;
    const QString clientId_;
    const QString applicationName_;
    const QString applicationVersion_;
    QStringList endpoints_;
    const RequestSender sender_;
};

}  // namespace Feedback

Q_DECLARE_OPERATORS_FOR_FLAGS(Feedback::Analytics::Backends)
