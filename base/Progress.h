#pragma once
// Measures a task running from a begin value to an end value: completeness, elapsed time,
// speed (values taken as bytes, speed in bits per second) and an estimate of the remaining
// time, with the time-dependent figures announced on a fixed period.
//
// The object lives in the GUI thread, but setValue may be called from any thread: the state
// is kept under a lock, and completenessChanged then reaches receivers of other threads
// queued.
#include "SignalArgs.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <mutex>

namespace Base {

class Progress : public QObject {
    Q_OBJECT
    Q_PROPERTY(qlonglong beginValue READ beginValue CONSTANT)
    Q_PROPERTY(qlonglong endValue READ endValue CONSTANT)
    Q_PROPERTY(qlonglong value READ value WRITE setValue)
    Q_PROPERTY(int completeness READ completeness NOTIFY completenessChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(qlonglong elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(qlonglong remainingTime READ remainingTime NOTIFY remainingTimeChanged)
public:
    // A monotonic clock in milliseconds; replaceable so that time can be driven by hand.
    using Clock = std::function<qint64()>;

    Progress(qint64 beginValue, qint64 endValue, int updateInterval, qint64 speedStep,
             QObject* parent = nullptr);
    ~Progress() override;

    qint64 beginValue() const { return beginValue_; }
    qint64 endValue() const { return endValue_; }
    qint64 value() const;
    int completeness() const;
    double speed() const;
    qint64 elapsedTime() const;
    // Milliseconds; -1 when there is no estimate yet.
    qint64 remainingTime() const;
    bool isRunning() const;

    // Values outside [beginValue, endValue] are ignored. Safe to call from any thread.
    void setValue(qint64 value);

    // Only while stopped; the elapsed time of a running period would otherwise jump.
    void setClock(Clock clock);

    // When set, the clock of each running period starts with the first value set in it, not
    // with start(): a task started before it moves (one waiting for a worker) counts none of
    // the wait, and has neither speed nor estimate until it moves. Only while stopped.
    void setClockStartsWithValue(bool on);

    Q_INVOKABLE bool start();
    Q_INVOKABLE bool stop();
    Q_INVOKABLE void reset();

signals:
    void completenessChanged(Base::PropertyChangedSignalArgs args);
    void speedChanged(Base::PropertyChangedSignalArgs args);
    void elapsedTimeChanged(Base::PropertyChangedSignalArgs args);
    void remainingTimeChanged(Base::PropertyChangedSignalArgs args);

protected slots:
    void update();

private:
    // The *Locked helpers expect mutex_ to be held.
    qint64 elapsedTimeLocked() const;
    int completenessLocked() const;
    double speedLocked() const;
    qint64 remainingTimeLocked(qint64 elapsed) const;

    const qint64 beginValue_;
    const qint64 endValue_;
    const qint64 speedStep_;
    const int updateInterval_;

    mutable std::mutex mutex_;
    Clock clock_;
    qint64 value_;
    bool running_ = false;
    bool clockStartsWithValue_ = false;
    // Running, but the period's clock waits for its first value.
    bool waiting_ = false;
    qint64 speedReferenceValue_;
    qint64 speedReferenceTime_ = 0;
    qint64 lastValueTime_ = 0;
    double speed_ = 0;
    qint64 accumulatedTime_ = 0;
    // Clock reading at the start of the current running period; valid only while running
    // and not waiting.
    qint64 periodStart_ = 0;

    QTimer updateTimer_;
};

}  // namespace Base
