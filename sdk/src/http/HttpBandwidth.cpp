// The bandwidth meter: one mutex guards the window, the rate, the limit and the timer, so it
// may be fed and asked from any thread while its ticks run on the I/O thread.
#include "HttpBandwidth.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <chrono>
#include <limits>

namespace corvane {
namespace http {

HttpBandwidth::~HttpBandwidth() = default;

void HttpBandwidth::resetLimit() {
    // The largest double stands for no limit, as the constructor also sets it.
    setLimit(std::numeric_limits<double>::max());
}

std::int64_t systemWallClock() {
    using namespace std::chrono;
    // Counts in units of 100 ns, which elapsedMs relies on: 2.5 s is 25,000,000 units, and divided
    // by 10,000 that gives 2500 ms. A clock passed in its place must use the same unit.
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

HttpBandwidthImpl::HttpBandwidthImpl(boost::asio::io_context& io_, std::int32_t periodMs, HttpWallClock clock_)
    : io(io_), period(periodMs), timer(io_), limit_(std::numeric_limits<double>::max()), clock(std::move(clock_)) {
    HttpBandwidthImpl::setLimit(std::numeric_limits<double>::max());
}

HttpBandwidthImpl::~HttpBandwidthImpl() {
    try {
        timer.cancel();
    } catch (...) {
        // Nothing waits on a timer that is being destroyed.
    }
}

std::int64_t HttpBandwidthImpl::elapsedMs(std::int64_t now) const {
    return (now - windowStart) / 10000;
}

// Call with the mutex held. The pending wait owns a shared_ptr to the meter, so a running meter
// stays alive until its wait chain ends. Setting the expiry cancels an earlier wait, so a second
// start does not leave two chains.
void HttpBandwidthImpl::arm() {
    timer.expires_from_now(boost::posix_time::milliseconds(period));
    timer.async_wait(boost::bind(&HttpBandwidthImpl::onTimer, shared_from_this(),
                                 boost::placeholders::_1, cycle));
}

void HttpBandwidthImpl::start() {
    boost::lock_guard<boost::mutex> lock(mutex);
    auto self = shared_from_this();  // throws bad_weak_ptr before anything changes
    ++cycle;
    windowStart = clock();
    arm();
}

void HttpBandwidthImpl::stop() {
    boost::lock_guard<boost::mutex> lock(mutex);
    // Cancelling cannot call back a tick that has expired and is already queued with success. Such
    // a tick carries the old number, say 1 against 2 now, and onTimer drops it without arming
    // again.
    ++cycle;
    timer.cancel();
}

void HttpBandwidthImpl::onTimer(const boost::system::error_code& ec, std::uint64_t tickCycle) {
    if (ec)
        return;
    boost::lock_guard<boost::mutex> lock(mutex);
    if (tickCycle != cycle)
        return;
    const std::int64_t now = clock();
    const std::int64_t elapsed = elapsedMs(now);
    // The wall clock can stand still or be set back. The window and its bytes are then kept for a
    // later tick, which avoids a division by zero or a negative rate.
    if (elapsed > 0) {
        // 500,000 bytes in 2000 ms give 250,000 bytes per second; a window without bytes brings
        // the rate to 0.
        speed_ = static_cast<double>(windowBytes) * 1000.0 / static_cast<double>(elapsed);
        windowStart = now;
        windowBytes = 0;
    }
    arm();
}

void HttpBandwidthImpl::addBytes(std::uint64_t n) {
    boost::lock_guard<boost::mutex> lock(mutex);
    windowBytes += n;
    const std::int64_t elapsed = elapsedMs(clock());
    // Refreshes the rate within the window, so a limit can take effect before the next tick. Early
    // in a window it swings widely: 1000 bytes after 10 ms read as 100,000 bytes per second.
    if (elapsed > 0)
        speed_ = static_cast<double>(windowBytes) * 1000.0 / static_cast<double>(elapsed);
}

double HttpBandwidthImpl::speed() {
    boost::lock_guard<boost::mutex> lock(mutex);
    return speed_;
}

void HttpBandwidthImpl::setLimit(double bytesPerSecond) {
    boost::lock_guard<boost::mutex> lock(mutex);
    limit_ = bytesPerSecond;
}

double HttpBandwidthImpl::limit() {
    boost::lock_guard<boost::mutex> lock(mutex);
    return limit_;
}

bool HttpBandwidthImpl::isLimitExceeded() {
    boost::lock_guard<boost::mutex> lock(mutex);
    // Reads the fields directly, because speed() and limit() would lock the same non-recursive
    // mutex again. Reaching the limit counts as exceeding it, so a limit of 0 is exceeded even at
    // rate 0.
    return speed_ >= limit_;
}

boost::shared_ptr<HttpBandwidth> createHttpBandwidth(boost::asio::io_context& io, std::int32_t periodMs) {
    return createHttpBandwidth(io, periodMs, systemWallClock);
}

boost::shared_ptr<HttpBandwidth> createHttpBandwidth(boost::asio::io_context& io, std::int32_t periodMs,
                                                     HttpWallClock clock) {
    // The meter has to be owned by a shared_ptr, or shared_from_this in start would throw.
    return boost::make_shared<HttpBandwidthImpl>(io, periodMs, std::move(clock));
}

}  // namespace http
}  // namespace corvane
