#pragma once
// What the product family's applications share on top of the QML shell: the media SDK's log
// channel, the advertisement feed, the reachability probe, the in-app notification centre and
// the family's bundles and theme.
#include "QmlAppInitializer.h"

namespace Feedback {
class Advertisement;
}
namespace Base {
class NetworkReachability;
}
namespace Notification::ViewModel {
class UserNotificationCenter;
}

namespace Pelorin::Qml {

class AppInitializer : public AppUtils::Qml::AppInitializer {
public:
    using AppUtils::Qml::AppInitializer::AppInitializer;
    // Released before the dialog service: notification centre, probe, advertisement.
    ~AppInitializer() override;

protected:
    void initializeLogging() override;
    void initializeServices() override;
    void initializeFamilyQml() override;
    virtual void initializeNotifications() {}
    virtual void initializeApplicationQml() {}
    virtual void loggingInitialized() {}

    QSharedPointer<Feedback::Advertisement> advertisement;
    QSharedPointer<Base::NetworkReachability> reachability;
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> notificationCenter;

private:
    void openFamilyLogChannel();
};

}  // namespace Pelorin::Qml
