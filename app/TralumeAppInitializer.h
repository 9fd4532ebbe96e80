#pragma once
// The converter's layer of the start-up chain: it installs the converter's links, makes the
// main view model, sets the alert sound and registers the converter's QML and theme.
#include "apputils/PelorinAppInitializer.h"

namespace Tralume {

class AppInitializer : public Pelorin::Qml::AppInitializer {
public:
    AppInitializer(const QString& viewUrl, const AppUtils::ApplicationInfo& info,
                   corvane::http::HttpApplicationContext* httpContext,
                   QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher);
    ~AppInitializer() override;

protected:
    std::unique_ptr<QObject> createMainViewModel(QSharedPointer<SoftwareUpdate::Manager>& manager,
                                                 std::unique_ptr<Feedback::MessageCenter>& messageCenter) override;
    void initializeNotifications() override;
    void initializeApplicationQml() override;
    void mainWindowShown() override;
};

}  // namespace Tralume
