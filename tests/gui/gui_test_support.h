#pragma once
// What the window-service tests share: fixture documents, settings in a folder of their own,
// finding the views the service builds, and acting on a modal window from inside its loop.
#include "Dialog.h"
#include "qstring_print.h"

#include "media_fixtures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include <ostream>

// Readable failure messages for Qt's text.
namespace guitest {

inline QString fixture(const QString& name) {
    return QUrl::fromLocalFile(QStringLiteral(GUI_FIXTURE_DIR "/") + name).toString();
}

// Settings under a fresh XDG_CONFIG_HOME, the software scene graph, fixed product names.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        configHome = QString::fromStdString(tralume::test::temp_dir("gui_config"));
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        qputenv("QT_QUICK_BACKEND", "software");
        QCoreApplication::setOrganizationName(QStringLiteral("TralumeTests"));
        QCoreApplication::setApplicationName(QStringLiteral("GuiToolkit"));
    }
    // The file behind the default QSettings.
    QString settingsFile() const { return configHome + QStringLiteral("/TralumeTests/GuiToolkit.conf"); }
    QString configHome;
};

inline GuiEnvironment* installEnvironment() {
    auto* environment = new GuiEnvironment;
    ::testing::AddGlobalTestEnvironment(environment);
    return environment;
}

// The newest view showing `source`.
inline QQuickView* findView(const QString& source) {
    QQuickView* found = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickView*>(window);
        if (view && view->source() == QUrl(source)) found = view;
    }
    return found;
}

// Deletes every view and runs the deferred deletions, so each test starts with no window.
inline void deleteAllViews() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* view = qobject_cast<QQuickView*>(window)) delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs `act` once `ready` holds, polled from the event loop that is running then (a modal
// window's own). Should it never hold, the test fails and the modal windows are closed so
// that the waiting call returns.
inline void whenReady(std::function<bool()> ready, std::function<void()> act) {
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, ready, act] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            act();
            return;
        }
        if (++*polls < 2000) return;
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the awaited window never came";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        for (QWindow* window : QGuiApplication::topLevelWindows()) window->close();
    });
    timer->start();
}

template <typename Widget>
void whenModal(std::function<void(Widget*)> act) {
    whenReady([] { return qobject_cast<Widget*>(QApplication::activeModalWidget()) != nullptr; },
              [act] { act(qobject_cast<Widget*>(QApplication::activeModalWidget())); });
}

inline void whenViewShown(const QString& source, std::function<void(QQuickView*)> act) {
    whenReady([source] { QQuickView* view = findView(source); return view && view->isVisible(); },
              [source, act] { act(findView(source)); });
}

// Starts every test with no settings, no remembered rectangle and no window.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings settings;
        settings.clear();
        settings.sync();
        Mvvm::Qml::Dialog::setMainWindowRect(QRect());
    }
    void TearDown() override { deleteAllViews(); }
};

}  // namespace guitest
