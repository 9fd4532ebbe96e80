#pragma once
// Runs the Qt event loop until a state holds, for tests whose peers (a service on the bus, a
// queued answer) reach the test through it; false when it did not hold within a generous limit
// that only stops a hang. Header only, for the Qt test programs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace tralume::test {

inline bool settle(const std::function<bool()>& state) {
    QElapsedTimer limit;
    limit.start();
    while (!state()) {
        if (limit.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace tralume::test
