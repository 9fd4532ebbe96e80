// The script bundle and the notice column, loaded from the compiled-in bundles by the real QML engine.
#include "NotificationQmlTypes.h"
#include "qstring_print.h"
#include "UserNotificationCenter.h"

#include "isolated_home.h"
#include "qml_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Constructed with the program's other globals, so it is in place before gtest runs the first
// test.
tralume::test::isolated_home home;

// Evaluates one expression with the base scripts imported under their names.
QVariant evaluate(QQmlEngine& engine, const QString& expression) {
    QString errors;
    const QVariant value = tralume::test::evaluateQml(engine, expression, &errors);
    // Not fatal: gtest's ASSERT macros only work in functions returning void. A failing expression
    // is reported and the table goes on with the next one.
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    return value;
}

bool settle(const std::function<bool()>& state) {
    return QTest::qWaitFor(state, 60000);
}

}  // namespace

TEST(QmlBundles, ScriptTables) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/base/qml"));
    struct Case {
        const char* expression;
        QString expected;
    };
    // Results are compared as text, so a JavaScript true arrives as "true". The '$&x$1' row checks
    // that values go in literally: a plain String.replace would expand $& to the match and give
    // "<%1x$1>". 999999 has to round up into the next unit, not to "1000k".
    const Case cases[] = {
        {"String.countToString(999)", "999"},
        {"String.countToString(1234)", "1.2k"},
        {"String.countToString(150000)", "150k"},
        {"String.countToString(999999)", "1m"},
        {"String.countToString(1234, 10000, true)", "1 234"},
        {"String.numberWithSpaces(1234567)", "1 234 567"},
        {"String.formatString('%1 of %2', [3, 7])", "3 of 7"},
        {"String.formatString('%1 and %1', ['a'])", "a and %1"},
        {"String.formatString('<%1>', ['$&x$1'])", "<$&x$1>"},
        {"String.isEmail('a.b@example.org')", "true"},
        {"String.isEmail('a@b')", "false"},
        {"/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(String.uuidv4())", "true"},
        {"DateUtils.isValid(new Date(2020, 1, 1))", "true"},
        {"DateUtils.isValid(new Date('nonsense'))", "false"},
        {"DateUtils.isValid(null)", "false"},
        {"Graphics.deviceDependentResource('qrc:/image/plus.png', 2)", "qrc:/image/plus@2x.png"},
        {"Graphics.deviceDependentResource('qrc:/image/plus.png', 1)", "qrc:/image/plus.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluate(engine, QString::fromLatin1(c.expression)).toString(), c.expected) << c.expression;
    }
}

TEST(QmlBundles, ColumnShowsTwoNewestAndRemovesAfterFade) {
    Notification::registerNotificationQmlTypes();
    auto center = Notification::ViewModel::UserNotificationCenter::create();
    // The desktop path is switched off, as no private bus is set up here; the notices are looked
    // at in the column alone.
    center->setSystemNotificationsEnabled(false);
    for (const char* title : {"one", "two", "three"}) {
        Notification::ViewModel::UserNotificationData data;
        data.title = QString::fromLatin1(title);
        data.pin = true;
        center->showNotification(std::move(data));
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/notification/View"));
    QQmlComponent component(&engine);
    // The delegate copies the title into objectName, which is how the test later tells the notices
    // apart.
    component.setData("import QtQuick 2.15\nimport corvane.notification 1.0\n"
                      "UserNotificationCenter {\n"
                      " delegate: Component { Rectangle { property var viewModel; objectName: viewModel ? viewModel.title : ''; height: 40 } }\n"
                      "}",
                      QUrl(QStringLiteral("qrc:/scene.qml")));
    QScopedPointer<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    // This sets the visual parent only. The scoped pointer still owns the root, and the engine,
    // declared earlier, outlives both.
    qobject_cast<QQuickItem*>(root.data())->setParentItem(window.contentItem());
    window.show();

    // Walks the visual tree for the delegate loaders and returns the titles of the visible ones.
    // Hidden loaders are skipped, so three notices can give two titles. The list is sorted, so
    // expectations are alphabetical and say nothing about the order in the column.
    auto shown = [&] {
        QStringList titles;
        QList<QQuickItem*> loaders;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("notificationDelegate")) loaders << item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(window.contentItem());
        for (QQuickItem* loader : loaders) {
            auto* item = loader->property("item").value<QQuickItem*>();
            if (item && loader->property("visible").toBool()) titles << item->objectName();
        }
        titles.sort();
        return titles;
    };
    EXPECT_EQ(root->property("count").toInt(), 3);
    ASSERT_TRUE(settle([&] { return shown() == QStringList({"three", "two"}); })) << shown().join(',').toStdString();

    auto* model = center->userNotificationList();
    // Row 0 is the newest notice, "three": closing it has to leave "one" and "two", so the oldest
    // moves into the freed place.
    auto* newest = model->data(model->index(0), Base::NotifyListModel::ObjectRole).value<QObject*>();
    QMetaObject::invokeMethod(newest, "close");
    ASSERT_TRUE(settle([&] { return model->rowCount() == 2; })) << "the fade ends in closeTriggered";
    ASSERT_TRUE(settle([&] { return shown() == QStringList({"one", "two"}); })) << shown().join(',').toStdString();
}
