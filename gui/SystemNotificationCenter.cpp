/*
 * Passes notifications on to the process-wide WinSystemNotificationCenter and turns its
 * toastActivated into notificationActivated. create() leaves ownership with the caller and keeps
 * just a weak pointer, through which instance() finds the object.
 */
#include "SystemNotificationCenter.h"

#include "WinSystemNotificationCenter.h"

#include "sdk/src/KrInterface.h"

#include <QWeakPointer>

namespace Gui {

namespace {
QWeakPointer<SystemNotificationCenter>& current() {
    static QWeakPointer<SystemNotificationCenter> pointer;
    return pointer;
}
}  // namespace

QSharedPointer<SystemNotificationCenter> SystemNotificationCenter::create() {
    QSharedPointer<SystemNotificationCenter> center(new corvane::MakeSharedHelper<SystemNotificationCenter>());
    current() = center;
    return center;
}

// The strong reference ends with this expression, so the raw pointer stays valid only while
// another owner holds the object.
SystemNotificationCenter* SystemNotificationCenter::instance() { return current().toStrongRef().data(); }

SystemNotificationCenter::SystemNotificationCenter(QObject* parent) : QObject(parent) {
    activation_ = connect(&Win::WinSystemNotificationCenter::instance(), &Win::WinSystemNotificationCenter::toastActivated,
                          this, &SystemNotificationCenter::notificationActivated);
}

SystemNotificationCenter::~SystemNotificationCenter() { disconnect(activation_); }

bool SystemNotificationCenter::isAvailable() { return Win::WinSystemNotificationCenter::isCompatible(); }

void SystemNotificationCenter::deliver(const SystemNotification& notification) {
    Win::WinSystemNotificationCenter::instance().deliver(notification);
}

}  // namespace Gui
