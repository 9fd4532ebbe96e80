/*
 * Reaches the update manager and the advertisement service through Qt's property and invocation
 * calls alone, and holds the latter without owning it.
 */
#include "ServiceSeams.h"

#include <QPointer>
#include <QVariant>

namespace AppUtils {
namespace {

QPointer<QObject>& advertisement() {
    static QPointer<QObject> service;
    return service;
}

}  // namespace

bool updateCheckCanStart(const QObject* manager) {
    if (!manager) return false;
    bool ok = false;
    // An object without this property yields an invalid QVariant, so `ok` turns false and no check
    // starts.
    const int state = manager->property("state").toInt(&ok);
    return ok && (state == 0 || state == 2);
}

void startUpdateCheck(QObject* manager, bool silent) {
    if (manager) QMetaObject::invokeMethod(manager, "check", Qt::DirectConnection, Q_ARG(bool, silent));
}

QObject* advertisementService() { return advertisement().data(); }

void setAdvertisementService(QObject* service) { advertisement() = service; }

}  // namespace AppUtils
