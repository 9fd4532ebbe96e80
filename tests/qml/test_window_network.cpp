// The program's windows fetch nothing from the network: in the converter's window opened by the
// window service, pictures and requests that name a host over http and over https (in the
// spellings a filter of addresses could miss) are each refused by the window's engine and the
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
#include "program_qml_types.h"
#include "qml_scene.h"
#include "trivial_log_capture.h"
#include "window_stand_ins.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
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

TEST(WindowNetwork, PicturesAndRequestsOnAHostAreRefusedWithoutATransfer) {
    register_program_qml_types();

    path_log_server server;
    ASSERT_FALSE(server.port().empty());
    // The same host in each scheme: an https request let through would reach it too.
    const QString http = QString::fromStdString(server.url("/"));
    const QString https = QStringLiteral("https://127.0.0.1:%1/").arg(QString::fromStdString(server.port()));
    const QStringList addresses = {http + QStringLiteral("picture.png"), https + QStringLiteral("picture.png"),
                                   QStringLiteral("HTTPS://127.0.0.1:%1/upper.png").arg(QString::fromStdString(server.port())),
                                   http + QStringLiteral("request"), https + QStringLiteral("request")};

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

    // Pictures the window shows and requests a document of the window sends, in its own engine.
    QQmlComponent component(view->engine());
    component.setData(QStringLiteral(R"(
import QtQuick 2.15
Item {
    Image { source: "%1"; width: 4; height: 4 }
    Image { source: "%2"; width: 4; height: 4 }
    Image { source: "%3"; width: 4; height: 4 }
    Component.onCompleted: ["%4", "%5"].forEach(function (address) {
        var request = new XMLHttpRequest();
        request.open("GET", address);
        request.send();
    })
}
)")
                          .arg(addresses[0], addresses[1], addresses[2], addresses[3], addresses[4])
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> asking(component.create(view->rootContext()));
    ASSERT_TRUE(asking) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(asking.get())->setParentItem(view->rootObject());

    // Each is asked for, and refused where it was asked.
    const auto refused = [&](const QString& address) {
        const std::string path = QUrl(address).path().toStdString();
        for (const log_line& line : refusals.lines())
            if (line.message.find("127.0.0.1:" + server.port() + path) != std::string::npos &&
                line.message.find(QUrl(address).scheme().toLower().toStdString() + "://") != std::string::npos &&
                line.message.find("refused") != std::string::npos)
                return true;
        return false;
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(settle([&] {
            view->grabWindow();
            return refused(address);
        }));
    }
    // Compiled-in pictures do not go through the network access at all.
    QQuickItem* icon = findItem(view->rootObject(), QStringLiteral("bannerClose"));
    ASSERT_TRUE(icon);
    QQuickItem* cross = nullptr;
    for (QQuickItem* child : icon->findChildren<QQuickItem*>())
        if (child->property("source").toString().startsWith(QStringLiteral("qrc:/"))) cross = child;
    ASSERT_TRUE(cross);
    EXPECT_TRUE(settle([&] { return cross->property("status").toInt() == 1; })) << "Image.Ready";
    asking.reset();
    delete view;
    EXPECT_EQ(server.paths(), std::vector<std::string>{});
}

}  // namespace

// The stand-ins declare their signals and properties to moc.
#include "moc_window_stand_ins.cpp"
