#pragma once
// The QML module "corvane.notification" 1.0, registered once when the application object starts.
namespace Notification {

// Installs the registration as a start-up routine; later calls do nothing.
void registerNotificationQmlTypesStartup();
void registerNotificationQmlTypes();

}  // namespace Notification
