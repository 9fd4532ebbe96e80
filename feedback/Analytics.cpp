/*
 * Turns usage events and screen views into GET query strings and hands each to the configured
 * collectors through a sender callback. create() builds the service and keeps a weak global
 * reference to it; the static reporting calls promote that reference for the length of one hit,
 * assemble the query from the service's identity fields and pass it to send(). Identity and
 * endpoints do not change after construction, so hits on several threads read them without a lock;
 * the mutex guards just the weak reference.
 */
#include "Analytics.h"

#include "KrInterface.h"
#include "ServicesConfig.h"

#include <QDateTime>
#include <QUrl>
#include <QtGlobal>

#include <mutex>

namespace Feedback {
namespace {

// Written by create, read by every hit on any thread.
std::mutex instanceMutex;
// Weak, so that reporting never prolongs the service's life: once its owner lets go, promotion
// gives null and later hits are dropped.
QWeakPointer<Analytics> globalInstance;

// The returned reference keeps the service alive until the hit is done, even if its owner releases
// it on another thread meanwhile.
QSharedPointer<Analytics> strongInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    return globalInstance.toStrongRef();
}

// toPercentEncoding works on the UTF-8 bytes and returns plain ASCII, so Latin-1 loses nothing;
// "a&b c" becomes "a%26b%20c" and cannot split the query.
QString encode(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// One number for all endpoints of a hit, 0..32767. Each draw is cut to 15 bits: the hit
// format counts on qrand's range of 0..32767, and glibc's RAND_MAX is 2^31 - 1, which would
// give negative and larger numbers (and overflow the shift).
QString cacheBuster() {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const qint32 r1 = qrand() & 0x7fff;
    // The remainder below takes away r1 << 16, a multiple of 65536, and leaves r2: draws of 3 and
    // 500 make 196608 + 500, which gives z=500.
    const qint32 r2 = qrand() & 0x7fff;
    QT_WARNING_POP
    const qint32 n = ((r1 << 16) | r2) % 65536;
    return QStringLiteral("&z=%1").arg(n);
}

}  // namespace

Analytics::Analytics(RequestSender sender, const QString& trackingId, const QString& clientId,
                     const QString& applicationName, const QString& applicationVersion, Backends backends)
    : trackingId_(trackingId),
      clientId_(clientId),
      applicationName_(applicationName),
      applicationVersion_(applicationVersion),
      sender_(std::move(sender)) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(static_cast<uint>(QDateTime::currentDateTime().toSecsSinceEpoch() % 32767));
    QT_WARNING_POP
    // An unconfigured collector drops out: nothing is sent to an empty address.
    for (Backend backend : {CorvaneBackend, GoogleBackend}) {
        if (!backends.testFlag(backend)) continue;
        // Looked up once, at construction: a later change of the configuration does not reach this
        // service.
        const QString url = collectorUrl(backend);
        if (!url.isEmpty()) endpoints_.append(url);
    }
}

QSharedPointer<Analytics> Analytics::create(RequestSender sender, const QString& trackingId, const QString& clientId,
                                            const QString& applicationName, const QString& applicationVersion,
                                            Backends backends) {
    auto service = QSharedPointer<corvane::MakeSharedHelper<Analytics>>::create(
        std::move(sender), trackingId, clientId, applicationName, applicationVersion, backends);
    QSharedPointer<Analytics> result = service;
    // Taken only after construction, so that loading the configuration does not hold up hits on
    // other threads.
    std::lock_guard<std::mutex> lock(instanceMutex);
    globalInstance = result;
    return result;
}

QSharedPointer<Analytics> Analytics::create(QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher,
                                            const QString& trackingId, const QString& clientId,
                                            const QString& applicationName, const QString& applicationVersion,
                                            Backends backends) {
    RequestSender sender;
    // Without a dispatcher the sender stays empty, and send() then drops each hit silently.
    if (dispatcher)
        sender = [dispatcher](const corvane::http::HttpRequestParams& request, bool async) {
            dispatcher->postRequest(request, async, {});
        };
    return create(std::move(sender), trackingId, clientId, applicationName, applicationVersion, backends);
}

// The strong reference ends with this expression, so the pointer is good only while the owner
// still holds the service.
Analytics* Analytics::instance() { return strongInstance().data(); }

QString Analytics::collectorUrl(Backend backend) {
    const ServicesConfig config = ServicesConfig::load();
    return backend == CorvaneBackend ? config.corvaneCollector : config.googleCollector;
}

const corvane::http::HttpHeaders& Analytics::headers() {
    static const corvane::http::HttpHeaders list{{"User-Agent", "corvane-analytics"},
                                                 {"Cache-Control", "no-cache, no-store"}};
    return list;
}

// Both ids go in without encoding, so they must already be fit for a query string.
QString Analytics::hitPrefix() const {
    return QStringLiteral("v=%1&tid=%2&cid=%3").arg(QStringLiteral("1"), trackingId_, clientId_);
}

void Analytics::addEvent(const QString& category, const QString& action, const QString& label,
                         boost::optional<int> value, bool async) {
    const QSharedPointer<Analytics> service = strongInstance();
    if (!service) return;
    // One multi-argument arg: a "%1" inside a value is never taken for a placeholder.
    QString query = QStringLiteral("?%1&t=event&an=%2&av=%3&ec=%4&ea=%5")
                        .arg(service->hitPrefix(), encode(service->applicationName_), service->applicationVersion_,
                             encode(category), encode(action));
    if (!label.isEmpty()) query += QStringLiteral("&el=") + encode(label);
    // Tests for presence, not for zero: a value of 0 is sent as "&ev=0", while none leaves the
    // parameter out.
    if (value) query += QStringLiteral("&ev=%1").arg(*value);
    query += cacheBuster();
    service->send(query, async);
}

void Analytics::addScreenView(const QString& screenView, bool async) {
    const QSharedPointer<Analytics> service = strongInstance();
    if (!service) return;
    QString query = QStringLiteral("?%1&t=screenview&an=%2&av=%3&cd=%4")
                        .arg(service->hitPrefix(), encode(service->applicationName_), service->applicationVersion_,
                             encode(screenView));
    query += cacheBuster();
    service->send(query, async);
}

void Analytics::send(const QString& query, bool async) const {
    if (!sender_) return;
    for (const QString& endpoint : endpoints_) {
        corvane::http::HttpRequestParams request;
        // The query brings its own '?', so a collector address must not already contain one.
        request.url = (endpoint + query).toStdString();
        request.headers = headers();
        request.method = boost::beast::http::verb::get;
        request.bodyLimit = kHitBodyLimit;
        request.timeLimitMs = kHitTimeLimitMs;
        // Endpoints are served in turn, each request with its own limit: two silent collectors can
        // hold a synchronous caller for about 2 x 10000 ms.
        sender_(request, async);
    }
}

}  // namespace Feedback
