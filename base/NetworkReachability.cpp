#include "NetworkReachability.h"

#include "BoundedStringOutputStream.h"
#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"
#include "HttpDownloaderImpl.h"
#include "KrInterface.h"

#include <QMetaObject>
#include <QPointer>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_timer.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>

namespace Base {

namespace {

// A probe that waits the downloader's two minutes would keep the answer stale for as long.
constexpr std::int64_t kProbeTimeoutMs = 10000;

std::mutex instanceMutex;
QWeakPointer<NetworkReachability> sharedInstance;

}  // namespace

// The probing, apart from the QObject: runs on the HTTP context's I/O thread and reports
// through two callbacks. A probe is an asynchronous request, so the I/O thread serves every
// other request while a probe host stays silent, and the destruction only stops the timer and
// cancels the probe: it never waits for a peer.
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
        boost::shared_ptr<corvane::http::HttpDownloaderImpl> running;
        {
            // Held by a handler only for local work: starting a request, posting a signal.
            std::lock_guard<std::mutex> lock(guard->mutex);
            guard->stopped = true;
            timer.cancel();
            running.swap(probing);
            attempt.reset();
        }
        // Ends at the I/O thread's next turn, wherever the peer is; its handler then finds the
        // stop flag and the request goes with its last handler.
        if (running)
            running->cancel();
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

    // The request to one address. It does not hold the request, whose handlers hold it: a
    // request let go of, or dropped with the I/O context, takes nothing with it.
    struct Attempt {
        int index = 0;
        boost::shared_ptr<corvane::http::BoundedStringOutputStream> target;
        boost::system::error_code openError;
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
        // One probe at a time: a check asked for meanwhile runs once this one has ended.
        if (self->attempt) {
            self->again = true;
            return;
        }
        // The next timed check is counted from this one's end.
        self->timer.cancel();
        self->probeFrom(0);
    }

    // Under the lock: starts the request to the first address from `index` that takes one, or
    // ends the check unreachable.
    void probeFrom(int index) {
        for (; index < addresses.size(); ++index) {
            if (startProbe(index))
                return;
        }
        endCheckLocked(false);
    }

    bool startProbe(int index) {
        namespace http = corvane::http;
        auto next = boost::make_shared<Attempt>();
        next->index = index;
        // A HEAD answer has no body to keep.
        next->target = boost::make_shared<http::BoundedStringOutputStream>(
            boost::make_shared<std::stringstream>(std::ios_base::in | std::ios_base::out | std::ios_base::binary), 0);
        // A copy: the probes' own time-outs leave the context's settings alone.
        auto settings = boost::make_shared<http::HttpConnectionSettings>(*context.connectionSettings());
        settings->openTimeoutMs = kProbeTimeoutMs;
        settings->readTimeoutMs = kProbeTimeoutMs;
        const std::string url = addresses.at(index).toStdString();
        boost::shared_ptr<Guard> g = guard;
        DefaultNetworkReachability* self = this;
        http::HttpDownloaderImpl::Callback callback = [self, g, next](http::HttpDownloaderEvent::Event event,
                                                                      boost::system::error_code ec) {
            return onEvent(self, g, next, event, ec);
        };
        try {
            auto request = boost::make_shared<http::HttpDownloaderImpl>(context.ioContext(), settings, url,
                                                                        next->target, callback,
                                                                        context.sessionEmulator());
            request->setMethod(boost::beast::http::verb::head);
            request->addHeaders(http::assembleRequestHeaders(context.headers(), http::HttpCookies(),
                                                             context.sessionEmulator(), url, http::HttpHeaders()));
            request->setReceivedLimit(http::receivedLimitFor(0));
            // A header that trickles in never lets a read time out: the probe of one address
            // ends at its time-out wherever it is.
            request->setTimeLimit(kProbeTimeoutMs);
            probing = request;
            attempt = next;
            request->start();
            return true;
        } catch (...) {
            // A header the transport refuses: this address counts as unreachable.
            probing.reset();
            attempt.reset();
            return false;
        }
    }

    // On the I/O thread, for the requests' events.
    static bool onEvent(DefaultNetworkReachability* self, const boost::shared_ptr<Guard>& g,
                        const boost::shared_ptr<Attempt>& which, int event, const boost::system::error_code& ec) {
        std::lock_guard<std::mutex> lock(g->mutex);
        // A request cancelled by the destruction ends here, without the object.
        if (g->stopped || self->attempt != which)
            return false;
        if (event == corvane::http::HttpDownloaderEvent::Opened) {
            which->openError = ec;
            return true;
        }
        if (event != corvane::http::HttpDownloaderEvent::Finished)
            return true;
        // What counts as an answer: a whole response after a good open; a secure stream that
        // the server closed without a proper end counts too.
        boost::system::error_code error = corvane::http::bodyLimitOr(*which->target, ec);
        if (error == boost::asio::error::eof)
            error = boost::system::error_code();
        if (error.value() == 0 && which->openError.value() != 0 && which->openError != boost::asio::error::eof)
            error = which->openError;
        corvane::http::applySessionResponse(self->context.sessionEmulator(), self->probing->url(),
                                            self->probing->responseHeaders());
        // The request's own handler still holds it while this runs.
        self->probing.reset();
        self->attempt.reset();
        if (error.value() == 0)
            self->endCheckLocked(true);
        else
            self->probeFrom(which->index + 1);
        return true;
    }

    // Under the lock: reports the answer, then starts the check asked for meanwhile or waits
    // for the next timed one.
    void endCheckLocked(bool answer) {
        if (answer != reachable_) {
            reachable_ = answer;
            if (changed)
                changed();
        }
        if (updated)
            updated();
        if (again) {
            again = false;
            probeFrom(0);
            return;
        }
        scheduleLocked();
    }

    corvane::http::HttpApplicationContext& context;
    const QStringList addresses;
    boost::asio::system_timer timer;
    std::function<void()> changed;
    std::function<void()> updated;
    const NetworkReachability::Intervals intervals;
    std::atomic<bool> reachable_{true};
    boost::shared_ptr<Guard> guard;
    // The probe in flight and its request; both empty between checks. Under the lock.
    boost::shared_ptr<Attempt> attempt;
    boost::shared_ptr<corvane::http::HttpDownloaderImpl> probing;
    // A check was asked for while one ran.
    bool again = false;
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
