// Every document of every bundle builds in the real engine without its view model and without a single QML warning.
#include "GuiQmlTypes.h"
#include "MvvmQmlTypes.h"
#include "NotificationQmlTypes.h"
#include "Translator.h"
#include "UserNotificationCenter.h"

#include "ApplicationQmlTypes.h"
#include "qml_scene.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopedPointer>

#include <memory>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// The converter's taskbar and macOS extras need modules that Debian does not ship.
bool needsMissingModules(const QString& file) {
    return file.endsWith(QLatin1String("/WinExtras.qml")) || file.endsWith(QLatin1String("/MacExtras.qml"));
}

// A Controls 1 style is built by the control it styles (the control's own case covers it).
bool isControlStyle(const QString& file) { return file.endsWith(QLatin1String("Style.qml")); }

bool isSingleton(const QString& file) {
    QFile document(file);
    if (!document.open(QIODevice::ReadOnly)) return false;
    return document.readAll().contains("pragma Singleton");
}

// The document's required properties, each given as null: the view model is absent.
QVariantMap requiredAsNull(const QString& file) {
    QFile document(file);
    QVariantMap properties;
    if (!document.open(QIODevice::ReadOnly)) return properties;
    const QRegularExpression required(QStringLiteral("^\\s*required property \\S+ (\\w+)"),
                                      QRegularExpression::MultilineOption);
    auto it = required.globalMatch(QString::fromUtf8(document.readAll()));
    while (it.hasNext()) properties.insert(it.next().captured(1), QVariant::fromValue<QObject*>(nullptr));
    return properties;
}

QStringList documents() {
    QStringList files;
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!needsMissingModules(file) && !isControlStyle(file)) files << file;
    }
    files.sort();
    return files;
}

}  // namespace

TEST(DocumentsLoad, EveryDocumentBuildsWithoutWarnings) {
    Gui::registerGuiQmlTypesStartup();
    Notification::registerNotificationQmlTypes();
    Mvvm::registerMvvmQmlTypes();
    Tralume::registerQmlTypes();
    const QStringList files = documents();
    ASSERT_GE(files.size(), 28);
    // The singletons behind the language list and the notification centre, as the start-up makes them.
    const std::unique_ptr<Gui::Translator> translator{Gui::Translator::createInstance(QStringLiteral("tralume"), QString())};
    const auto centre = Notification::ViewModel::UserNotificationCenter::create();

    QQuickWindow window;
    window.resize(800, 600);
    window.show();
    QQmlEngine engine;
    addBundleImportPaths(engine);
    ASSERT_TRUE(installBriselTheme(engine));
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        qml_warnings warnings;
        const QUrl url(QStringLiteral("qrc") + file);
        QString errors;
        if (isSingleton(file)) {
            // A singleton is reached through its module, the way documents use it.
            const QString folder = file.section(QLatin1Char('/'), 0, -2);
            QString uri = folder;
            for (const QString& path : bundleImportPaths()) {
                const QString prefix = path.mid(4) + QLatin1Char('/');
                if (folder.startsWith(QLatin1Char(':') + prefix)) uri = folder.mid(prefix.size() + 1);
            }
            uri.replace(QLatin1Char('/'), QLatin1Char('.'));
            const QString name = file.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
            QScopedPointer<QObject> object(createQml(
                engine,
                QStringLiteral("import QtQml 2.15\nimport %1 1.0 as M\nQtObject { property var value: M.%2 }")
                    .arg(uri, name)
                    .toUtf8(),
                &errors));
            ASSERT_TRUE(object) << errors.toStdString();
            EXPECT_TRUE(object->property("value").value<QObject*>()) << "singleton " << name.toStdString();
        } else {
            QQmlComponent component(&engine, url);
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            QScopedPointer<QObject> object(component.createWithInitialProperties(requiredAsNull(file)));
            ASSERT_TRUE(object) << component.errorString().toStdString();
            if (auto* item = qobject_cast<QQuickItem*>(object.data())) item->setParentItem(window.contentItem());
            // What documents defer to the next turn of the event loop (Qt.callLater) runs too.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
}
