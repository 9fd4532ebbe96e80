#include "NetworkReachability.h"

#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"
#include "KrInterface.h"

#include <QMetaObject>
#include <QPointer>

#include <boost/asio/post.hpp>
#include <boost/asio/system_timer.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <functional>
#include <mutex>

namespace Base {

namespace {

// A probe that waits the downloader's two minutes would hold up every other request of the
// I/O thread, and an exit, for as long.
constexpr std::int64_t kProbeTimeoutMs = 10000;

std::mutex instanceMutex;
QWeakPointer<NetworkReachability> sharedInstance;

}  // namespace

// The probing, apart from the QObject: runs on the HTTP context's I/O thread and reports
// through two callbacks.
class DefaultNetworkReachability {
public:
    DefaultNetworkReachability(corvane::http::HttpApplicationContext& context, const QStringList& addresses,
                               std::function<void()> changed, std::function<void()> updated,
                               NetworkReachability::Intervals intervals)
        : context(context),
          addresses(addresses),
          timer(context.ioContext()),
          changed(std::move(changed)),
          updated(std::move(updated)),
          intervals(intervals),
          guard(boost::make_shared<Guard>()) {
        schedule();
    }

    virtual ~DefaultNetworkReachability() {
        {
            std::lock_guard<std::mutex> lock(guard->mutex);
            guard->stopped = true;
            timer.cancel();
        }
        changed = nullptr;
        updated = nullptr;
    }

    bool reachable() const { return reachable_; }

    void checkNow() {
        std::lock_guard<std::mutex> lock(guard->mutex);
        boost::shared_ptr<Guard> g = guard;
        boost::asio::post(context.ioContext(), [this, g] { check(this, g); });
    }

private:
    // The lock and the stop flag outlive the object: handlers still pending after the
    // destruction look at them, never at the object.
    struct Guard {
        std::mutex mutex;
        bool stopped = false;
    };

    void schedule() {
        std::lock_guard<std::mutex> lock(guard->mutex);
        scheduleLocked();
    }

    // Under the guard's lock.
    void scheduleLocked() {
        if (guard->stopped)
            return;
        timer.cancel();
        timer.expires_after(reachable_ ? intervals.whileReachable : intervals.whileUnreachable);
        boost::shared_ptr<Guard> g = guard;
        timer.async_wait([this, g](const boost::system::error_code& ec) {
            if (ec != boost::asio::error::operation_aborted)
                check(this, g);
        });
    }

    // Static: after the destruction `self` is gone, and only the guard may be looked at.
    static void check(DefaultNetworkReachability* self, const boost::shared_ptr<Guard>& g) {
        std::lock_guard<std::mutex> lock(g->mutex);
        if (g->stopped)
            return;
        self->probe();
        // Still under the lock: once it is released the object may be destroyed.
        self->scheduleLocked();
    }

    void probe() {
        // A copy: the probes' own time-outs leave the context's settings alone.
        auto settings = boost::make_shared<corvane::http::HttpConnectionSettings>(*context.connectionSettings());
        settings->openTimeoutMs = kProbeTimeoutMs;
        settings->readTimeoutMs = kProbeTimeoutMs;
        corvane::http::HttpDownloaderHelper downloader(settings, context.headers(), context.sessionEmulator());
        bool answer = false;
        for (const QString& address : addresses) {
            // A header that trickles in never lets a read time out: the probe of one address
            // ends at its time-out wherever it is. A HEAD answer has no body to keep.
            corvane::http::HttpRequestParams request;
            request.url = address.toStdString();
            request.method = boost::beast::http::verb::head;
            request.bodyLimit = 0;
            request.timeLimitMs = kProbeTimeoutMs;
            if (downloader.request(request)) {
                answer = true;
                break;
            }
        }
        if (answer != reachable_) {
            reachable_ = answer;
            if (changed)
                changed();
        }
        if (updated)
            updated();
    }

    corvane::http::HttpApplicationContext& context;
    const QStringList addresses;
    boost::asio::system_timer timer;
    std::function<void()> changed;
    std::function<void()> updated;
    const NetworkReachability::Intervals intervals;
    std::atomic<bool> reachable_{true};
    boost::shared_ptr<Guard> guard;
};

class NetworkReachabilityImpl : public DefaultNetworkReachability {
public:
    using DefaultNetworkReachability::DefaultNetworkReachability;
};

namespace {

// Emits on the owner's thread, and only while the owner lives.
std::function<void()> signalCallback(NetworkReachability* owner, void (NetworkReachability::*signal)()) {
    QPointer<NetworkReachability> weak(owner);
    return [weak, owner, signal] {
        // Called under the probe's lock, which the owner's destructor takes before the object
        // goes: the owner is alive here, and a queued call is dropped if it goes later.
        QMetaObject::invokeMethod(
            owner,
            [weak, signal] {
                if (weak)
                    (weak.data()->*signal)();
            },
            Qt::QueuedConnection);
    };
}

}  // namespace

NetworkReachability::NetworkReachability(corvane::http::HttpApplicationContext& context,
                                         const QStringList& addresses, Intervals intervals)
    : impl(new NetworkReachabilityImpl(context, addresses, signalCallback(this, &NetworkReachability::reachableChanged),
                                       signalCallback(this, &NetworkReachability::reachableUpdated), intervals)) {}

NetworkReachability::~NetworkReachability() { delete impl; }

QSharedPointer<NetworkReachability> NetworkReachability::create(corvane::http::HttpApplicationContext& context,
                                                                const QStringList& addresses) {
    return create(context, addresses, Intervals());
}

QSharedPointer<NetworkReachability> NetworkReachability::create(corvane::http::HttpApplicationContext& context,
                                                                const QStringList& addresses, Intervals intervals) {
    QSharedPointer<NetworkReachability> object =
        QSharedPointer<corvane::MakeSharedHelper<NetworkReachability>>::create(context, addresses, intervals);
    std::lock_guard<std::mutex> lock(instanceMutex);
    sharedInstance = object;
    return object;
}

NetworkReachability* NetworkReachability::instance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    return sharedInstance.toStrongRef().data();
}

bool NetworkReachability::reachable() const { return impl->reachable(); }

void NetworkReachability::checkNow() { impl->checkNow(); }

}  // namespace Base
