#pragma once
// How the shell reaches the update manager and the advertisement service: through their
// meta-objects (the update manager's "state" property, "check(bool)", "stateChanged()" and
// "quitRequested()"; the advertisement service's "retreived(Feedback::Ad)" and "visible"), so
// that the shell depends on their published interface only and can be tried with any object
// that offers it.
#include <QObject>

namespace AppUtils {

// The two update-manager states in which a check can start: nothing on offer (0) and an
// update on offer (2).
bool updateCheckCanStart(const QObject* manager);
void startUpdateCheck(QObject* manager, bool silent);

// The process-wide advertisement service: the start-up sets it when it creates the service;
// null before that and once the service is gone.
QObject* advertisementService();
void setAdvertisementService(QObject* service);

}  // namespace AppUtils
