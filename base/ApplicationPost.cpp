#include "ApplicationPost.h"

#include <QCoreApplication>

#include <mutex>

namespace Base {
namespace {

// Open from the making of an application object until its post routines run, which is before
// ~QCoreApplication lets go of the instance; the derived parts of the object may be gone by then
// (~QApplication), but a post to it is still taken and later dropped with the object. Checked and
// posted under one lock, so that no post is on its way while the gate closes.
std::mutex gateLock;
bool gateOpen = false;

void closeGate() {
    std::lock_guard<std::mutex> lock(gateLock);
    gateOpen = false;
}

// Runs in every QCoreApplication's constructor, on its thread, once the instance is set.
void openGate() {
    {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = QCoreApplication::instance() != nullptr;
    }
    // Post routines are called once, each by the application that is going then.
    qAddPostRoutine(closeGate);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(openGate)

bool postToApplication(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(gateLock);
    if (!gateOpen) return false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    return true;
}

}  // namespace Base
