/*
 * Keeps the number of program launches in the settings and turns it into analytics events and web
 * pages. recordApplicationLaunch reads the stored count, reports it, may open the thanks page and
 * then writes the new count and version. runCount caches its first read and recording does not
 * refresh that cache, so recording has to come first for the count to include the current launch.
 * scheduleShowOnRunPage builds on runCount and follows the same order.
 */
#include "LaunchStatistics.h"

#include "Analytics.h"
#include "ApplicationDirectories.h"
#include "HttpUrl.h"
#include "Links.h"
#include "base/Platform.h"
#include "base/Version.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace Feedback {
namespace {

const QString runCountKey = QStringLiteral("Notification/runCount");
const QString lastVersionKey = QStringLiteral("Notification/lastVersion");

// -1 until the first read.
int cachedRunCount = -1;

void reportLaunch(int earlierLaunches) {
    const QString category = QStringLiteral("Application");
    Analytics::addEvent(category, QStringLiteral("Run"), runLabel(earlierLaunches), earlierLaunches);
    Analytics::addEvent(category, QStringLiteral("Platform"),
                        Base::Platform::platform() + QLatin1Char('-') + Base::Platform::version());
    // Without a screen there is nothing true to report.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The Run and Platform events are already sent here, so a missing screen costs just the two
    // screen events.
    if (!screen) return;
    const QRect geometry = screen->geometry();
    Analytics::addEvent(category, QStringLiteral("Resolution"),
                        QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height()));
    Analytics::addEvent(category, QStringLiteral("LogicalDPI"), QString::number(screen->logicalDotsPerInch(), 'g', 6));
}

}  // namespace

QString runLabel(int earlierLaunches) {
    if (earlierLaunches <= 0) return QStringLiteral("First");
    if (earlierLaunches < 10) return QStringLiteral("Less than 10");
    if (earlierLaunches < 100) return QStringLiteral("Less than 100");
    return QStringLiteral("More than 100");
}

void recordApplicationLaunch(bool openWhatsNew, bool sendAnalytics) {
    QSettings settings;
    // A stored value that is negative or not a number counts as 0, so the launch is reported as
    // the first.
    const int earlier = qMax(0, settings.value(runCountKey, 0).toInt());
    if (sendAnalytics && Analytics::instance()) reportLaunch(earlier);

    // Version order, not text order: 9.x to 10.x is an update too.
    const QString lastVersion = settings.value(lastVersionKey, QStringLiteral("0.0.0.0")).toString();
    const QString version = QCoreApplication::applicationVersion();
    // The running version is stored below whether or not the page opened, so a launch with
    // openWhatsNew false uses up the chance for that version. With nothing stored yet, the
    // comparison is against 0.0.0.0.
    if (openWhatsNew && Base::Version::isLess(lastVersion, version)) {
        if (Links* links = Links::instance())
            QDesktopServices::openUrl(QUrl(links->thanksForInstallingUrl(), QUrl::TolerantMode));
    }

    registerApplicationDirectory();
    settings.setValue(runCountKey, earlier + 1);
    settings.setValue(lastVersionKey, version);
}

int runCount() {
    if (cachedRunCount == -1) cachedRunCount = QSettings().value(runCountKey, 0).toInt();
    return qMax(0, cachedRunCount);
}

void scheduleShowOnRunPage() {
    const int n = runCount();
    // Launch 5 is left out by n > 5, while 10 and 15 pass because n % 5 is 0.
    if (!(n == 2 || n == 4 || (n > 5 && n % 5 == 0))) return;
    QTimer::singleShot(1000, [n] {
        Links* links = Links::instance();
        if (!links) return;
        const QString store = links->storeUrl();
        // No store configured, or no web address: the desktop gets nothing to open.
        if (!corvane::http::isWebAddressWithHost(store.toStdString())) return;
        QDesktopServices::openUrl(
            QUrl(store + QStringLiteral("&ui_source=show-on-run-%1").arg(n), QUrl::TolerantMode));
    });
}

namespace detail {
void forgetRunCount() { cachedRunCount = -1; }
}  // namespace detail

}  // namespace Feedback
