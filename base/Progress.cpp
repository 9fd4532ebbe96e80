/*
 * Turns a stream of values into completeness, speed, elapsed time and a remaining-time estimate.
 * setValue records each accepted value and, once enough has moved, a new speed; the timer calls
 * update(), which publishes the time-dependent figures. start() and stop() bracket running periods
 * whose lengths add up in accumulatedTime_. mutex_ guards the changing state and is not recursive,
 * so code that already holds it uses the Locked helpers, not the public getters.
 */
#include "Progress.h"

#include "BaseMetaTypes.h"

#include <QElapsedTimer>

namespace {
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);

// A value not set for this long means the measured speed no longer holds.
constexpr qint64 staleSpeedMs = 20000;

// The origin is set by the first call, so readings have meaning only as differences.
qint64 monotonicMs() {
    static const QElapsedTimer origin = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return origin.elapsed();
}
}  // namespace

namespace Base {

Progress::Progress(qint64 beginValue, qint64 endValue, int updateInterval, qint64 speedStep,
                   QObject* parent)
    : QObject(parent), beginValue_(beginValue), endValue_(endValue), speedStep_(speedStep),
      updateInterval_(updateInterval), clock_(monotonicMs), value_(beginValue),
      speedReferenceValue_(beginValue) {
    connect(&updateTimer_, SIGNAL(timeout()), this, SLOT(update()));
}

Progress::~Progress() = default;

void Progress::setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ && clock) clock_ = std::move(clock);
}

void Progress::setClockStartsWithValue(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) clockStartsWithValue_ = on;
}

qint64 Progress::elapsedTimeLocked() const {
    // Time spent stopped or waiting is not counted: after a 3000 ms period and a stop, a second
    // period 500 ms old gives 3500.
    return running_ && !waiting_ ? accumulatedTime_ + (clock_() - periodStart_) : accumulatedTime_;
}

int Progress::completenessLocked() const {
    if (beginValue_ == endValue_) return 0;
    // Integer division drops the fraction: value 50 in a range from 0 to 80 gives 62.
    return int((value_ - beginValue_) * 100 / (endValue_ - beginValue_));
}

double Progress::speedLocked() const {
    return running_ && !waiting_ && speed_ > 0 ? speed_ : 0.0;
}

qint64 Progress::remainingTimeLocked(qint64 elapsed) const {
    // A task that waits to move says nothing of when it will be done.
    if (waiting_ || value_ == beginValue_ || elapsed == 0) return -1;
    const double left = double(endValue_ - value_);
    // Assumes that the rest runs at the average pace so far: 25 of 100 done in 10 s leaves 75 *
    // 10000 / 25 = 30000 ms. The other estimate below converts bytes and bits per second to
    // milliseconds: 1000 bytes at 8000 bit/s take 1000 * 8 * 1000 / 8000 = 1000 ms.
    const double linear = left * double(elapsed) / double(value_ - beginValue_);
    // The linear estimate steadies the bit-rate one, which follows short-term swings.
    const double result =
        speed_ > 0 ? 0.7 * linear + 0.3 * (left * 8 * 1000 / speed_) : linear;
    return qint64(result);
}

qint64 Progress::value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
}

int Progress::completeness() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completenessLocked();
}

double Progress::speed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return speedLocked();
}

qint64 Progress::elapsedTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return elapsedTimeLocked();
}

qint64 Progress::remainingTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return remainingTimeLocked(elapsedTimeLocked());
}

bool Progress::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void Progress::setValue(qint64 value) {
    if (value < beginValue_ || value > endValue_) return;
    int completeness;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_) {
            // The period begins here, and this value is where its speed is measured from.
            periodStart_ = clock_();
            waiting_ = false;
            value_ = speedReferenceValue_ = value;
            lastValueTime_ = speedReferenceTime_ = accumulatedTime_;
        } else if (running_) {
            const qint64 t = elapsedTimeLocked();
            value_ = value;
            lastValueTime_ = t;
            // No time since the reference point gives no rate; wait for the next value.
            if (value - speedReferenceValue_ >= speedStep_ && t > speedReferenceTime_) {
                // Bytes per millisecond times 8 * 1000 gives bits per second: 5000 bytes in 200 ms
                // are 200000.
                speed_ = double(value - speedReferenceValue_) / double(t - speedReferenceTime_) *
                         8 * 1000;
                // The reference moves only when a rate is taken, so steps smaller than speedStep_
                // add up until they reach it.
                speedReferenceValue_ = value;
                speedReferenceTime_ = t;
            }
        } else {
            value_ = value;
            lastValueTime_ = accumulatedTime_;
        }
        completeness = completenessLocked();
    }
    // Emitted outside the lock: direct receivers may read the accessors.
    emit completenessChanged(PropertyChangedSignalArgs(this, "completeness", completeness));
}

bool Progress::start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return false;
        // The references restart at the present value, so movement made while stopped does not
        // count as speed. speed_ keeps the former rate until a new one is measured or it goes
        // stale.
        speedReferenceValue_ = value_;
        speedReferenceTime_ = lastValueTime_ = accumulatedTime_;
        waiting_ = clockStartsWithValue_;
        if (!waiting_) periodStart_ = clock_();
        running_ = true;
    }
    // A QTimer can only be started and stopped from its own thread, which binds start(), stop()
    // and reset() to it, unlike setValue().
    updateTimer_.start(updateInterval_);
    return true;
}

bool Progress::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return false;
        // A period that never got its first value adds nothing; its periodStart_ was not set.
        if (!waiting_) accumulatedTime_ += clock_() - periodStart_;
        running_ = waiting_ = false;
    }
    updateTimer_.stop();
    return true;
}

void Progress::reset() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = beginValue_;
        accumulatedTime_ = speedReferenceTime_ = lastValueTime_ = 0;
        speed_ = 0;
        speedReferenceValue_ = beginValue_;
        running_ = waiting_ = false;
    }
    updateTimer_.stop();
}

void Progress::update() {
    qint64 elapsed;
    double speed;
    qint64 remaining;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        elapsed = elapsedTimeLocked();
        // Cleared before speedLocked() and the estimate read it, so both drop the stale rate in
        // the same round.
        if (running_ && !waiting_ && elapsed - lastValueTime_ > staleSpeedMs) speed_ = 0;
        speed = speedLocked();
        remaining = remainingTimeLocked(elapsed);
    }
    emit speedChanged(PropertyChangedSignalArgs(this, "speed", speed));
    emit elapsedTimeChanged(PropertyChangedSignalArgs(this, "elapsedTime", elapsed));
    emit remainingTimeChanged(PropertyChangedSignalArgs(this, "remainingTime", remaining));
}

}  // namespace Base
