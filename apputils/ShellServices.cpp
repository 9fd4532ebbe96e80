// The services every application of the family finds running once it owns the single
// instance (analytics, launch statistics, system notifications), and the dark look that
// follows the desktop's theme.
#include "AppInitializer.h"

#include "feedback/ABTesting.h"
#include "feedback/Analytics.h"
#include "feedback/ApplicationDirectories.h"
#include "feedback/LaunchStatistics.h"
#include "feedback/ServicesConfig.h"
#include "gui/DarkMode.h"
#include "gui/SystemNotificationCenter.h"
#include "softwareupdate/Parameters.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace AppUtils {

// Ends with initializeServices, so a family's own services are created after analytics, the launch
// record and the system notifications exist.
void AppInitializer::initializeFeedback() {
    // A copy, so that the version taken from the application object goes into the report only and
    // `info` keeps its own.
    ApplicationInfo reported = info;
    reported.applicationVersion = QCoreApplication::applicationVersion();
    const QString version = reported.reportedVersion();
    // A product that does not name its property takes the configured one: read here, once the
    // application object knows the program's folder.
    const QString trackingId = info.analyticsPropertyId.isEmpty() ? Feedback::ServicesConfig::load().trackingId
                                                                  : info.analyticsPropertyId;
    analytics = Feedback::Analytics::create(dispatcher, trackingId, Feedback::analyticsClientId(),
                                            QCoreApplication::applicationName(), version,
                                            Feedback::Analytics::CorvaneBackend);
    Feedback::abTestingGroupId(-1);
    Feedback::recordApplicationLaunch(!parameters->isUpdated(), true);
    if (!parameters->isInstall()) Feedback::registerApplicationDirectory();
    systemNotifications = Gui::SystemNotificationCenter::create();
    initializeServices();
}

// Works in one direction: with dark mode off it leaves the palette as it is and does not restore a
// light one.
void AppInitializer::applyDarkPalette(QApplication& application) {
    if (isDarkModeEnabled()) setDarkPalette(application);
}

void AppInitializer::setDarkPalette(QApplication& application) {
    // Fusion draws from the palette, while native styles may ignore parts of it. The palette is
    // read after this call, so roles not set below keep the values the application has by then.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    const QColor white(Qt::white);
    const QColor disabled(127, 127, 127);
    QPalette palette = application.palette();
    // Setting a role without a group covers all groups, so the disabled colour has to come second
    // or it would be overwritten. Without `whenDisabled` the default QColor is invalid, and
    // disabled widgets get the general colour.
    auto set = [&palette](QPalette::ColorRole role, const QColor& all, const QColor& whenDisabled = QColor()) {
        palette.setColor(role, all);
        if (whenDisabled.isValid()) palette.setColor(QPalette::Disabled, role, whenDisabled);
    };
    set(QPalette::Window, QColor(53, 53, 53));
    set(QPalette::WindowText, white, disabled);
    set(QPalette::Base, QColor(42, 42, 42));
    set(QPalette::AlternateBase, QColor(66, 66, 66));
    set(QPalette::ToolTipBase, QColor(53, 53, 53));
    set(QPalette::ToolTipText, white);
    set(QPalette::Text, white, disabled);
    set(QPalette::Dark, QColor(35, 35, 35));
    set(QPalette::Shadow, QColor(20, 20, 20));
    set(QPalette::Button, QColor(53, 53, 53));
    set(QPalette::ButtonText, white, disabled);
    set(QPalette::BrightText, QColor(Qt::red));
    set(QPalette::Link, QColor(42, 130, 218));
    set(QPalette::Highlight, QColor(42, 130, 218), QColor(80, 80, 80));
    set(QPalette::HighlightedText, white, disabled);
    QApplication::setPalette(palette);
    // Tooltips get their colours by style sheet as well; #353535 is the same grey as the (53, 53,
    // 53) of ToolTipBase.
    application.setStyleSheet(
        QStringLiteral("QToolTip {color: #ffffff;background-color: #353535;border: 1px solid #353535;}"));
}

}  // namespace AppUtils
