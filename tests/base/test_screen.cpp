// The Screen object that follows a window's screen, and SignalReturnValue.
#include "Screen.h"
#include "SignalReturnValue.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QWindow>
#include <QtQml>

#include <gtest/gtest.h>

#include <memory>

using Base::Qml::Screen;
using Base::Qml::SignalReturnValue;

namespace {

// Records the order of the two signals.
struct SignalLog {
    // Both lambdas capture this and have no context object, so the connections last as long as the
    // screen, not the log. No signal may come once the log is gone, and a log must stay where it
    // was built: a copy would not receive the events.
    explicit SignalLog(Screen& screen) {
        QObject::connect(&screen, &Screen::windowChanged, [this] { events.append("window"); });
        QObject::connect(&screen, &Screen::devicePixelRatioChanged, [this] { events.append("ratio"); });
    }
    QStringList events;
};

}  // namespace

TEST(Screen, FollowsAWindow) {
    Screen screen;
    EXPECT_EQ(screen.window(), nullptr);
    // With no window the ratio comes from the application, so the property has a usable value from
    // the start.
    EXPECT_DOUBLE_EQ(screen.devicePixelRatio(), qGuiApp->devicePixelRatio());

    SignalLog log(screen);
    QWindow window;
    screen.setWindow(&window);
    EXPECT_EQ(screen.window(), &window);
    // The exact list checks two things: windowChanged comes before devicePixelRatioChanged, and
    // each is sent just once for one setWindow.
    EXPECT_EQ(log.events, (QStringList{"window", "ratio"}));
    EXPECT_DOUBLE_EQ(screen.devicePixelRatio(), window.screen()->devicePixelRatio());

    log.events.clear();
    screen.setWindow(&window);  // the same window: nothing
    EXPECT_TRUE(log.events.isEmpty());

    screen.setWindow(nullptr);
    EXPECT_EQ(log.events, (QStringList{"window", "ratio"}));
    EXPECT_DOUBLE_EQ(screen.devicePixelRatio(), qGuiApp->devicePixelRatio());
}

TEST(Screen, ScreenChangesAndGeometryChangesAnnounceTheRatio) {
    Screen screen;
    QWindow window;
    screen.setWindow(&window);
    // Created after setWindow, so the two signals of that call are not in the list.
    SignalLog log(screen);

    // The window reports another screen (the offscreen platform has one, so the signal is sent
    // as the platform would).
    QMetaObject::invokeMethod(&window, "screenChanged", Q_ARG(QScreen*, window.screen()));
    // The window object is the same, so windowChanged must stay out. The call by name runs the
    // connected slots before it returns, which is why the log can be read without an event loop.
    EXPECT_EQ(log.events, QStringList{"ratio"});

    // Every geometry change is announced, even when the ratio stays the same.
    log.events.clear();
    QScreen* current = window.screen();
    QMetaObject::invokeMethod(current, "geometryChanged", Q_ARG(QRect, current->geometry()));
    QMetaObject::invokeMethod(current, "virtualGeometryChanged", Q_ARG(QRect, current->virtualGeometry()));
    EXPECT_EQ(log.events, (QStringList{"ratio", "ratio"}));

    // After the window is gone its screen no longer reaches us through it.
    log.events.clear();
    screen.setWindow(nullptr);
    // The window object still exists here, only no longer set. A connection left behind would add
    // a further "ratio" to the two events that setWindow(nullptr) itself sends.
    QMetaObject::invokeMethod(&window, "screenChanged", Q_ARG(QScreen*, window.screen()));
    QMetaObject::invokeMethod(current, "geometryChanged", Q_ARG(QRect, current->geometry()));
    EXPECT_EQ(log.events, (QStringList{"window", "ratio"}));
}

TEST(Screen, ADestroyedWindowReadsAsNone) {
    Screen screen;
    auto window = std::make_unique<QWindow>();
    screen.setWindow(window.get());
    QSignalSpy changed(&screen, &Screen::windowChanged);
    // Destroying the window makes the pointer read null without windowChanged, so a listener that
    // caches window() is not told.
    window.reset();
    EXPECT_EQ(screen.window(), nullptr);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_GT(screen.devicePixelRatio(), 0.0);
    // Setting a new window after that works as usual.
    QWindow other;
    screen.setWindow(&other);
    EXPECT_EQ(screen.window(), &other);
}

TEST(SignalReturnValue, HoldsNamedValues) {
    SignalReturnValue values;
    EXPECT_FALSE(values.get("missing").isValid());
    values.set("a", 1);
    // A second set under the same name replaces the value, and the type may change with it, here
    // from int to string.
    values.set("a", QStringLiteral("second"));
    values.set("b", true);
    EXPECT_EQ(values.get("a").toString(), "second");
    EXPECT_TRUE(values.get("b").toBool());
    values.reset();
    EXPECT_FALSE(values.get("a").isValid());
    EXPECT_FALSE(values.get("b").isValid());
}

TEST(SignalReturnValue, QmlHandlersHandValuesBack) {
    // Both types must be registered before the component is compiled, or its import of screentest
    // fails.
    qmlRegisterType<SignalReturnValue>("screentest", 1, 0, "SignalReturnValue");
    qmlRegisterType<Screen>("screentest", 1, 0, "Screen");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml 2.15\nimport screentest 1.0\n"
        "QtObject {\n"
        "  signal asked(var answer)\n"
        "  onAsked: answer.set('reply', 42)\n"
        "  property var holder: SignalReturnValue {}\n"
        "  property var screen: Screen {}\n"
        "  property bool unsetIsUndefined: holder.get('nothing') === undefined\n"
        "  property real ratio: screen.devicePixelRatio\n"
        "}",
        QUrl());
    // create() hands ownership to the caller. The engine is declared earlier and so outlives the
    // root object.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* holder = qvariant_cast<SignalReturnValue*>(root->property("holder"));
    ASSERT_NE(holder, nullptr);
    // A var parameter of a QML signal is a QVariant, so the object pointer is wrapped in one. The
    // handler has run when the call returns, and its 42 can be read at once.
    QMetaObject::invokeMethod(root.get(), "asked", Q_ARG(QVariant, QVariant::fromValue<QObject*>(holder)));
    EXPECT_EQ(holder->get("reply").toInt(), 42);
    // The invalid QVariant that get returns for an unknown name arrives in QML as undefined.
    EXPECT_TRUE(root->property("unsetIsUndefined").toBool());
    EXPECT_GT(root->property("ratio").toDouble(), 0.0);
}
