// The program's windows fetch nothing from the network: a notice whose description names
// pictures on a host, in the spellings that slipped past a filter of the markup, shows in the
// converter's window opened by the window service; its engine refuses each request and the
// host gets none, while compiled-in pictures still load.
#include "Dialog.h"
#include "GuiQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "Translator.h"
#include "UserNotificationCenter.h"

#include "ApplicationQmlTypes.h"
#include "bounded_wait.h"
#include "installed_translation.h"
#include "isolated_home.h"
#include "path_log_server.h"
#include "qml_scene.h"
#include "trivial_log_capture.h"
#include "window_stand_ins.h"

#include <QGuiApplication>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

const isolated_home home;
const QString mainDocument = QStringLiteral("qrc:/qml/Main.qml");

QQuickView* mainView() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickView*>(window);
        if (view && view->source() == QUrl(mainDocument) && view->rootObject()) return view;
    }
    return nullptr;
}

TEST(WindowNetwork, NoticePicturesOnAHostAreRefusedWithoutATransfer) {
    Gui::registerGuiQmlTypesStartup();
    Notification::registerNotificationQmlTypes();
    Mvvm::registerMvvmQmlTypes();
    Tralume::registerQmlTypes();
    for (const QString& path : bundleImportPaths()) Mvvm::Qml::Dialog::addImportPath(path);
    Mvvm::Qml::Dialog::addContextObject(QStringLiteral("themeContext"), QStringLiteral("qrc:/gui/Theme.qml"));

    path_log_server server;
    ASSERT_FALSE(server.port().empty());
    const auto beacon = [&](int n) { return QString::fromStdString(server.url("/beacon" + std::to_string(n) + ".png")); };

    installed_translation english{QStringLiteral("en")};
    std::unique_ptr<Gui::Translator> translator{Gui::Translator::createInstance(QStringLiteral("tralume"), QString())};
    auto centre = Notification::ViewModel::UserNotificationCenter::create();
    centre->setSystemNotificationsEnabled(false);
    fake_main vm;
    trivial_log_capture refusals;
    Mvvm::Qml::Dialog dialog;
    dialog.showDialog(mainDocument, QVariant::fromValue<QObject*>(&vm), Mvvm::Qml::Dialog::MainWindow);
    QQuickView* view = mainView();
    ASSERT_TRUE(view);

    Notification::ViewModel::UserNotificationData data;
    data.title = QStringLiteral("News");
    data.description =
        QStringLiteral("<img alt-src=\"qrc:/image/tick.png\" src=\"%1\" width=\"4\" height=\"4\">"
                       "<img title=\"src=qrc:/image/tick.png\" src=\"%2\" width=\"4\" height=\"4\">"
                       "<img src=\"qrc:/image/tick.png\" src=\"%3\" width=\"4\" height=\"4\">"
                       "<table style=\"background-image: u\\72l(%4)\"><tr><td>x</td></tr></table>"
                       "<img src=\"%5\" width=\"4\" height=\"4\"><img src=\"qrc:/image/tick.png\">")
            .arg(beacon(1), beacon(2), beacon(3), beacon(4), beacon(5));
    data.pin = true;
    centre->showNotification(std::move(data));

    // Each picture is asked for, and refused where it was asked.
    const auto refused = [&](int n) {
        for (const log_line& line : refusals.lines())
            if (line.message.find(beacon(n).toStdString()) != std::string::npos &&
                line.message.find("refused") != std::string::npos)
                return true;
        return false;
    };
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(settle([&] {
            view->grabWindow();
            return refused(n);
        }));
    }
    // Compiled-in pictures do not go through the network access at all.
    QQuickItem* icon = findItem(view->rootObject(), QStringLiteral("notificationIcon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->property("source").toString().startsWith(QStringLiteral("qrc:/")));
    EXPECT_TRUE(settle([&] { return icon->property("status").toInt() == 1; })) << "Image.Ready";
    EXPECT_EQ(server.paths(), std::vector<std::string>{});
    delete view;
}

}  // namespace

// The stand-ins declare their signals and properties to moc.
#include "moc_window_stand_ins.cpp"
