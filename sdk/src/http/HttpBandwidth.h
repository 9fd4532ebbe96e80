#pragma once
// Measures how fast the bodies of the downloads that feed it arrive and says whether that
// rate has reached a limit. Every period the current window closes and its average becomes
// the rate; between ticks the rate is the average of the window so far.
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>

namespace corvane {
namespace http {

class HttpBandwidth {
public:
    virtual ~HttpBandwidth() = 0;

    // Starts or restarts the measuring cycle; the bytes counted so far stay.
    virtual void start() = 0;
    // Ends the cycle; window, rate and limit stay as they are.
    virtual void stop() = 0;
    virtual void addBytes(std::uint64_t n) = 0;
    // Bytes per second.
    virtual double speed() = 0;
    virtual void setLimit(double bytesPerSecond) = 0;
    virtual double limit() = 0;
    // Back to unlimited (the largest finite double).
    virtual void resetLimit();
    // speed >= limit; never true when either is NaN.
    virtual bool isLimitExceeded() = 0;
};

// The wall clock in 100-nanosecond units; only differences matter.
using HttpWallClock = boost::function<std::int64_t()>;
std::int64_t systemWallClock();

class HttpBandwidthImpl : public HttpBandwidth, public boost::enable_shared_from_this<HttpBandwidthImpl> {
public:
    // Must be owned by a boost::shared_ptr: a running cycle holds a strong reference.
    HttpBandwidthImpl(boost::asio::io_context& io, std::int32_t periodMs, HttpWallClock clock = systemWallClock);
    ~HttpBandwidthImpl() override;

    void start() override;
    void stop() override;
    void addBytes(std::uint64_t n) override;
    double speed() override;
    void setLimit(double bytesPerSecond) override;
    double limit() override;
    bool isLimitExceeded() override;

private:
    // Closes the window and re-arms, unless the wait failed or belongs to an ended cycle.
    void onTimer(const boost::system::error_code& ec, std::uint64_t cycle);
    // Under the mutex.
    void arm();
    std::int64_t elapsedMs(std::int64_t now) const;

    boost::mutex mutex;
    boost::asio::io_context& io;
    const std::int32_t period;
    std::uint64_t windowBytes = 0;
    std::int64_t windowStart = 0;
    boost::asio::deadline_timer timer;
    double speed_ = 0;
    double limit_;
    HttpWallClock clock;
    // Raised by start and stop, so that a tick already queued when a cycle ended does nothing.
    std::uint64_t cycle = 0;
};

boost::shared_ptr<HttpBandwidth> createHttpBandwidth(boost::asio::io_context& io, std::int32_t periodMs);
// The same with another wall clock (tests set times exactly through it).
boost::shared_ptr<HttpBandwidth> createHttpBandwidth(boost::asio::io_context& io, std::int32_t periodMs,
                                                     HttpWallClock clock);

}  // namespace http
}  // namespace corvane
