// Progress: completeness, speed, elapsed and remaining time, driven by a hand-set clock; and
// values set from many threads while the GUI thread reads.
#include "Progress.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using Base::Progress;
using Base::PropertyChangedSignalArgs;

namespace {

// A progress over 0..100000 whose clock the test moves by hand.
struct Fixture {
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(0);
    Progress progress;
    explicit Fixture(qint64 speedStep = 2000, qint64 begin = 0, qint64 end = 100000)
        : progress(begin, end, 2000, speedStep) {
        auto clock = now;
        progress.setClock([clock] { return clock->load(); });
    }
    void at(qint64 ms) { *now = ms; }
    void update() { QMetaObject::invokeMethod(&progress, "update", Qt::DirectConnection); }
};

// Sets value at the clock time ms and expects the speed (bits per second) that follows.
struct Step {
    qint64 ms, value;
    double speed;
};

void feed(Fixture& f, std::initializer_list<Step> steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        f.at(step.ms);
        f.progress.setValue(step.value);
        EXPECT_DOUBLE_EQ(f.progress.speed(), step.speed);
    }
}

PropertyChangedSignalArgs last(const QSignalSpy& spy) {
    return spy.last().at(0).value<PropertyChangedSignalArgs>();
}

}  // namespace

TEST(Progress, ValuesOutsideTheRangeAreIgnored) {
    Fixture f;
    QSignalSpy spy(&f.progress, &Progress::completenessChanged);
    f.progress.setValue(-1);
    f.progress.setValue(100001);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(f.progress.value(), 0);

    f.progress.setValue(100000);
    EXPECT_EQ(f.progress.completeness(), 100);
    f.progress.setValue(100000);  // every accepted value announces, changed or not
    ASSERT_EQ(spy.count(), 2);
    const auto args = last(spy);
    EXPECT_EQ(args.sender(), &f.progress);
    EXPECT_EQ(args.propertyName(), "completeness");
    EXPECT_EQ(args.value(), QVariant(100));
    EXPECT_FALSE(args.secondValue().isValid());

    EXPECT_TRUE(f.progress.setProperty("value", 33333));  // writable through the meta-object
    EXPECT_EQ(f.progress.completeness(), 33);
}

TEST(Progress, EmptyRangeHasNoCompletenessNorEstimate) {
    Fixture f(1, 5, 5);
    f.progress.start();
    f.at(1000);
    f.progress.setValue(5);
    EXPECT_EQ(f.progress.completeness(), 0);
    EXPECT_EQ(f.progress.remainingTime(), -1);
}

TEST(Progress, NoEstimateBeforeProgressOrTime) {
    Fixture f;
    f.progress.start();
    f.at(5000);
    EXPECT_EQ(f.progress.remainingTime(), -1);  // value still at begin
    Fixture g;
    g.progress.setValue(5000);
    EXPECT_EQ(g.progress.remainingTime(), -1);  // no time elapsed
}

TEST(Progress, LinearEstimateWithoutMeasuredSpeed) {
    Fixture f(1000000);  // the step is never reached: no speed
    f.progress.start();
    f.at(10000);
    f.progress.setValue(25000);
    EXPECT_EQ(f.progress.speed(), 0);
    EXPECT_EQ(f.progress.remainingTime(), 30000);
}

TEST(Progress, EstimateBlendsLinearAndBitRate) {
    Fixture f;
    f.progress.start();
    feed(f, {{1000, 10000, 80000},    // 10000 bytes in 1 s
             {5000, 20000, 20000}});  // 10000 bytes in 4 s
    // linear 80000 * 5000 / 20000 = 20000; by bit rate 80000 * 8000 / 20000 = 32000
    EXPECT_EQ(f.progress.remainingTime(), 23600);
}

TEST(Progress, SpeedWaitsForAFullStep) {
    Fixture f;
    f.progress.start();
    feed(f, {{1000, 2000, 16000},
             {2000, 3000, 16000},   // 1000 past the reference: below the step
             {3000, 4000, 8000}});  // 2000 past the reference, 2 s later
}

TEST(Progress, NoSpeedFromAZeroInterval) {
    Fixture f;
    f.progress.start();
    feed(f, {{0, 5000, 0},          // a full step at once, but no time has passed
             {1000, 6000, 48000}});  // measured against the start, which stayed the reference
    EXPECT_EQ(f.progress.remainingTime(), 15666);  // both estimates: 94000 * 1000 / 6000
}

TEST(Progress, UpdateAnnouncesAndDropsAStaleSpeed) {
    Fixture f;
    QSignalSpy speed(&f.progress, &Progress::speedChanged);
    QSignalSpy elapsed(&f.progress, &Progress::elapsedTimeChanged);
    QSignalSpy remaining(&f.progress, &Progress::remainingTimeChanged);
    f.progress.start();
    f.at(1000);
    f.progress.setValue(10000);

    f.at(21000);  // exactly 20 s without a value: still fresh
    f.update();
    ASSERT_EQ(speed.count(), 1);
    EXPECT_EQ(last(speed).propertyName(), "speed");
    EXPECT_EQ(last(speed).value(), QVariant(80000.0));
    EXPECT_EQ(last(elapsed).propertyName(), "elapsedTime");
    EXPECT_EQ(last(elapsed).value(), QVariant(qlonglong(21000)));
    EXPECT_EQ(last(remaining).propertyName(), "remainingTime");
    EXPECT_EQ(last(remaining).value().userType(), int(QMetaType::LongLong));
    EXPECT_EQ(last(remaining).sender(), &f.progress);

    f.at(21001);
    f.update();
    EXPECT_EQ(last(speed).value(), QVariant(0.0));
    EXPECT_EQ(f.progress.speed(), 0);
    // linear only: 90000 * 21001 / 10000
    EXPECT_EQ(last(remaining).value(), QVariant(qlonglong(189009)));
}

TEST(Progress, ElapsedTimeOnlyGrowsWhileRunning) {
    Fixture f;
    EXPECT_FALSE(f.progress.stop());
    EXPECT_TRUE(f.progress.start());
    f.at(3000);
    EXPECT_FALSE(f.progress.start());
    EXPECT_EQ(f.progress.elapsedTime(), 3000);
    EXPECT_TRUE(f.progress.stop());
    f.at(10000);
    EXPECT_EQ(f.progress.elapsedTime(), 3000);
    EXPECT_EQ(f.progress.speed(), 0);  // never reported while stopped
    EXPECT_TRUE(f.progress.start());
    f.at(11000);
    EXPECT_EQ(f.progress.elapsedTime(), 4000);

    f.progress.setValue(50000);
    f.progress.reset();
    EXPECT_EQ(f.progress.value(), 0);
    EXPECT_EQ(f.progress.elapsedTime(), 0);
    EXPECT_FALSE(f.progress.isRunning());
    EXPECT_EQ(f.progress.remainingTime(), -1);
}

TEST(Progress, ValueSetWhileStoppedUsesTheAccumulatedTime) {
    Fixture f;
    f.progress.start();
    f.at(4000);
    f.progress.stop();
    f.at(9000);
    f.progress.setValue(10000);
    EXPECT_EQ(f.progress.remainingTime(), 36000);  // 90000 * 4000 / 10000
}

// A clock that starts with the first value of each running period: the time before it (a task
// waiting for a worker, at its start or after a resume) is not counted, and meanwhile there is
// no estimate, in the accessor and in what update announces.
TEST(Progress, AClockStartingWithTheFirstValueCountsOnlyTheTimeTheTaskMoves) {
    Fixture f(1000000);  // no speed: the linear estimate alone
    QSignalSpy remaining(&f.progress, &Progress::remainingTimeChanged);
    f.progress.setClockStartsWithValue(true);
    f.progress.start();
    f.at(60000);  // a minute waiting for a worker
    EXPECT_EQ(f.progress.elapsedTime(), 0);
    f.update();
    EXPECT_EQ(last(remaining).value(), QVariant(qlonglong(-1)));
    f.progress.setValue(1000);  // the first block
    f.at(70000);
    f.progress.setValue(25000);
    EXPECT_EQ(f.progress.elapsedTime(), 10000);
    EXPECT_EQ(f.progress.remainingTime(), 30000);  // 75000 * 10000 / 25000

    f.progress.stop();  // paused
    f.at(100000);
    f.progress.start();  // resumed, waiting for a worker again
    EXPECT_EQ(f.progress.remainingTime(), -1);
    f.at(160000);
    f.update();
    EXPECT_EQ(last(remaining).value(), QVariant(qlonglong(-1)));
    EXPECT_EQ(f.progress.elapsedTime(), 10000);
    f.progress.setValue(26000);  // going on
    EXPECT_EQ(f.progress.remainingTime(), 28461);  // 74000 * 10000 / 26000
    f.at(170000);
    f.progress.setValue(50000);
    EXPECT_EQ(f.progress.elapsedTime(), 20000);
    EXPECT_EQ(f.progress.remainingTime(), 20000);  // 50000 * 20000 / 50000
}

// While a resumed task waits, the speed it had is not announced; it is measured again from the
// first value once it moves.
TEST(Progress, AWaitingTaskHasNoSpeed) {
    Fixture f;
    QSignalSpy speed(&f.progress, &Progress::speedChanged);
    f.progress.setClockStartsWithValue(true);
    f.progress.start();
    f.at(5000);
    feed(f, {{5000, 2000, 0},       // the first value: where the speed is measured from
             {6000, 12000, 80000}});  // 10000 bytes in 1 s
    f.progress.stop();
    f.at(9000);
    f.progress.start();
    f.at(30000);
    EXPECT_EQ(f.progress.speed(), 0);
    f.update();
    EXPECT_EQ(last(speed).value(), QVariant(0.0));
    feed(f, {{30000, 13000, 80000},   // moving again: the last speed holds until a new one
             {32000, 23000, 40000}});  // 10000 bytes in 2 s
}

TEST(Progress, TheTimerRunsUpdateWhileRunning) {
    Progress progress(0, 100, 1, 1);
    QSignalSpy spy(&progress, &Progress::elapsedTimeChanged);
    progress.start();
    EXPECT_TRUE(spy.wait(60000));
    progress.stop();
}

// Many writers and one GUI-thread reader; receivers in the GUI thread get every completeness
// change queued.
TEST(Progress, ValueFromManyThreads) {
    Progress progress(0, 100000, 2000, 100);
    progress.start();
    int received = 0;
    bool wellFormed = true;
    QObject receiver;
    QObject::connect(&progress, &Progress::completenessChanged, &receiver,
                     [&](const PropertyChangedSignalArgs& args) {
                         ++received;
                         const int value = args.value().toInt();
                         wellFormed = wellFormed && args.sender() == &progress && value >= 0 &&
                                      value <= 100;
                     });
    constexpr int threads = 4, perThread = 2000;
    std::atomic<int> running{threads};
    std::vector<std::unique_ptr<QThread>> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < perThread; ++i) progress.setValue((i * 50 + t) % 100001);
            --running;
        }));
        writers.back()->start();
    }
    while (running > 0) {
        QMetaObject::invokeMethod(&progress, "update", Qt::DirectConnection);
        EXPECT_GE(progress.completeness(), 0);
        EXPECT_GE(progress.remainingTime(), -1);
        (void)progress.speed();
        (void)progress.elapsedTime();
    }
    for (auto& writer : writers) writer->wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, threads * perThread);
    EXPECT_TRUE(wellFormed);
    progress.stop();
}
