// The bandwidth meter on a real io_context run by the test, its wall clock set exactly by the test.
#include "HttpBandwidth.h"

#include <boost/make_shared.hpp>
#include <boost/smart_ptr/bad_weak_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace corvane::http;

constexpr std::int64_t ms = 10000;  // 100-ns units per millisecond
constexpr std::int64_t t0 = 1000000 * ms;
const double unlimited = std::numeric_limits<double>::max();

struct MeterFixture : ::testing::Test {
    // The ticks of a 1 ms period come as fast as the timer allows; their times are set here.
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(t0);
    boost::asio::io_context io;
    boost::shared_ptr<HttpBandwidth> meter = createHttpBandwidth(io, 1, [n = now] { return n->load(); });

    void at(std::int64_t t) { *now = t; }
    // Runs exactly one handler: the next tick (or a cancelled wait).
    void tick() { ASSERT_EQ(io.run_one(), 1u); }
};

TEST_F(MeterFixture, NewMeterAndLimits) {
    EXPECT_EQ(meter->speed(), 0.0);
    EXPECT_EQ(meter->limit(), unlimited);
    EXPECT_EQ(meter->limit(), 1.7976931348623157e308);
    EXPECT_FALSE(meter->isLimitExceeded());

    meter->setLimit(0);
    EXPECT_TRUE(meter->isLimitExceeded());  // 0 >= 0 before any byte

    meter->start();
    at(t0 + 500 * ms);
    meter->addBytes(1000);
    meter->setLimit(std::nan(""));
    EXPECT_FALSE(meter->isLimitExceeded());
    meter->setLimit(2000);
    EXPECT_TRUE(meter->isLimitExceeded());
    meter->setLimit(2000.5);
    EXPECT_FALSE(meter->isLimitExceeded());
    meter->resetLimit();
    EXPECT_EQ(meter->limit(), unlimited);
    EXPECT_FALSE(meter->isLimitExceeded());
    EXPECT_FALSE(std::isnan(meter->speed()));
}

TEST_F(MeterFixture, RateBetweenTicksIsTheWindowAverage) {
    meter->start();
    at(t0 + 5000);  // same millisecond as the window start: no rate yet
    meter->addBytes(400);
    EXPECT_EQ(meter->speed(), 0.0);
    at(t0 + 500 * ms);
    meter->addBytes(600);
    EXPECT_EQ(meter->speed(), 2000.0);
    at(t0 + 1000 * ms);
    meter->addBytes(0);
    EXPECT_EQ(meter->speed(), 1000.0);
    at(t0 - 10 * ms);  // clock set back: nothing changes
    meter->addBytes(1000);
    EXPECT_EQ(meter->speed(), 1000.0);
}

TEST_F(MeterFixture, TicksCloseTheWindow) {
    meter->start();
    at(t0 + 500 * ms);
    meter->addBytes(1000);
    at(t0 + 1000 * ms);
    tick();
    EXPECT_EQ(meter->speed(), 1000.0);  // 1000 bytes over the closed 1000 ms window
    at(t0 + 2000 * ms);
    tick();
    EXPECT_EQ(meter->speed(), 0.0);  // a window without bytes
    at(t0 + 2000 * ms);
    tick();  // no time passed: the window goes on
    at(t0 + 2500 * ms);
    meter->addBytes(100);
    EXPECT_EQ(meter->speed(), 200.0);
}

TEST_F(MeterFixture, StopEndsTheCycleAndStartKeepsTheCount) {
    meter->start();
    at(t0 + 100 * ms);
    meter->addBytes(1000);
    meter->stop();
    // The cancelled wait is the last handler: nothing re-arms.
    EXPECT_EQ(io.run(), 1u);
    EXPECT_EQ(meter->speed(), 10000.0);

    io.restart();
    at(t0 + 60000 * ms);
    meter->start();
    at(t0 + 60500 * ms);
    meter->addBytes(0);
    EXPECT_EQ(meter->speed(), 2000.0);  // the 1000 bytes counted before the stop
}

TEST_F(MeterFixture, SecondStartReplacesThePendingWait) {
    meter->start();
    at(t0 + 500 * ms);
    meter->addBytes(1000);
    meter->start();  // new window start, same count
    at(t0 + 1000 * ms);
    tick();  // the first wait, cancelled: it must not close the window
    at(t0 + 1500 * ms);
    meter->addBytes(0);
    EXPECT_EQ(meter->speed(), 1000.0);
    meter->stop();
    EXPECT_EQ(io.run(), 1u);
}

TEST(Meter, StartNeedsASharedOwner) {
    boost::asio::io_context io;
    HttpBandwidthImpl meter(io, 1000);
    EXPECT_THROW(meter.start(), boost::bad_weak_ptr);
    EXPECT_EQ(io.poll(), 0u);
}

TEST(Meter, RunningMeterKeepsItselfAliveUntilItsContextGoes) {
    boost::weak_ptr<HttpBandwidth> weak;
    {
        boost::asio::io_context io;
        auto meter = createHttpBandwidth(io, 1000);
        meter->start();
        weak = meter;
        meter.reset();
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}

}  // namespace
