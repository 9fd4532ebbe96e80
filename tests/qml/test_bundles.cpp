// The eleven resource bundles: their registration, the merged "/image" root, the modules' import paths and versions, and every image a document names.
#include "GuiQmlTypes.h"
#include "qstring_print.h"
#include "NotificationQmlTypes.h"

#include "qml_scene.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QScopedPointer>
#include <QSet>

#include <gtest/gtest.h>

// Declares the pair of functions that Qt's resource compiler generates for a bundle, with the
// bundle's name pasted onto the end. The last semicolon is part of the macro, so its uses have
// none.
#define DECLARE_BUNDLE(name) \
    int qInitResources_##name(); \
    int qCleanupResources_##name();
// These stand outside any namespace because the generated functions are global. Declared inside
// the unnamed namespace below, they would be different functions and fail to link.
DECLARE_BUNDLE(appImages)
DECLARE_BUNDLE(audio)
DECLARE_BUNDLE(qml)
DECLARE_BUNDLE(pelorinbase)
DECLARE_BUNDLE(pelorinbaseGui)
DECLARE_BUNDLE(base)
DECLARE_BUNDLE(statusImages)
DECLARE_BUNDLE(gui)
DECLARE_BUNDLE(notification)
DECLARE_BUNDLE(images)
DECLARE_BUNDLE(brisel)

using namespace tralume::test;

namespace {

// Every file of the compiled-in resources, as ":/..." paths.
QStringList resourceFiles() {
    QStringList files;
    // Walks the whole resource tree, which can also hold files that Qt's own libraries bring
    // along, so callers filter by suffix or folder.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // Sorted so that failures are reported in the same order on each run.
    files.sort();
    return files;
}

}  // namespace

TEST(QmlBundles, EveryBundleRegistersAndReturnsOne) {
    // Each bundle is taken away and registered again: one of its files is gone in between
    // and opens through its qrc path afterwards.
    struct Bundle {
        const char* name;
        int (*init)();
        int (*cleanup)();
        // Has to be a path that no other bundle carries, or it would still exist after this
        // bundle's removal.
        const char* file;
    };
    const Bundle bundles[] = {
        {"appImages", qInitResources_appImages, qCleanupResources_appImages, ":/image/application-logo.png"},
        {"audio", qInitResources_audio, qCleanupResources_audio, ":/audio/alert.wav"},
        {"qml", qInitResources_qml, qCleanupResources_qml, ":/qml/Main.qml"},
        {"pelorinbase", qInitResources_pelorinbase, qCleanupResources_pelorinbase,
         ":/pelorinbase/Qml/corvane/pelorin/MediaItemControl.qml"},
        {"pelorinbaseGui", qInitResources_pelorinbaseGui, qCleanupResources_pelorinbaseGui,
         ":/pelorinbase/Qml/corvane/pelorin/gui/Palette.qml"},
        {"base", qInitResources_base, qCleanupResources_base, ":/base/qml/corvane/base/string.js"},
        {"statusImages", qInitResources_statusImages, qCleanupResources_statusImages, ":/image/status-facebook.png"},
        {"gui", qInitResources_gui, qCleanupResources_gui, ":/gui/qml/corvane/gui/About.qml"},
        {"notification", qInitResources_notification, qCleanupResources_notification,
         ":/notification/View/corvane/notification/UserNotificationCenter.qml"},
        {"images", qInitResources_images, qCleanupResources_images, ":/image/arrow-down.png"},
        {"brisel", qInitResources_brisel, qCleanupResources_brisel, ":/Brisel/Qml/corvane/gui/brisel/Checkbox.qml"},
    };
    for (const Bundle& bundle : bundles) {
        SCOPED_TRACE(bundle.name);
        const QString path = QString::fromLatin1(bundle.file);
        // Registration belongs to the whole process, so the init() that follows also puts the
        // bundle back for the tests that run later.
        bundle.cleanup();
        EXPECT_FALSE(QFile::exists(path)) << bundle.file << " is another bundle's";
        EXPECT_EQ(bundle.init(), 1);
        QFile file(path);
        // Opening and reading goes further than asking for existence: an entry with no content
        // would fail below.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << bundle.file;
        EXPECT_FALSE(file.readAll().isEmpty()) << bundle.file;
    }
}

TEST(QmlBundles, FilesOfTheBundlesAreThereFromLoad) {
    // No explicit registration: the static objects did it when the program loaded.
    for (const char* path : {":/audio/alert.wav", ":/base/qml/corvane/base/qmldir", ":/gui/qml/corvane/gui/qmldir",
                             ":/gui/qml/corvane/gui/About.qml", ":/notification/View/corvane/notification/qmldir",
                             ":/Brisel/Qml/corvane/gui/brisel/qmldir", ":/pelorinbase/Qml/corvane/pelorin/qmldir",
                             ":/pelorinbase/Qml/corvane/pelorin/gui/qmldir", ":/image/application-icon.ico"}) {
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
    }
    QFile alert(QStringLiteral(":/audio/alert.wav"));
    ASSERT_TRUE(alert.open(QIODevice::ReadOnly));
    // A WAV file is a RIFF container, so its first four bytes spell that name. The rest of the
    // twelve bytes isn't compared.
    EXPECT_TRUE(alert.read(12).startsWith("RIFF"));
}

TEST(QmlBundles, ImageRootOfThreeBundlesMerges) {
    // Qt joins the trees of separately registered bundles, so files from different bundles can be
    // opened under the same folder.
    for (const char* path : {":/image/plus.png", ":/image/application-logo.png", ":/image/status-globe.png"}) {
        QImageReader reader{QString::fromLatin1(path)};
        // read() decodes the picture, so damaged data fails here even when the file exists.
        EXPECT_FALSE(reader.read().isNull()) << path << ": " << reader.errorString().toStdString();
    }
    // size() asks for the dimensions without decoding the whole picture. The @2x file has twice
    // the pixels in both directions, 256 for 128.
    EXPECT_EQ(QImageReader(QStringLiteral(":/image/application-logo.png")).size(), QSize(128, 128));
    EXPECT_EQ(QImageReader(QStringLiteral(":/image/application-logo@2x.png")).size(), QSize(256, 256));
    EXPECT_FALSE(QImage(QStringLiteral(":/image/application-icon.ico")).isNull()) << "read by Qt's ico plugin";
    QImageReader spinner(QStringLiteral(":/image/spinner.gif"));
    // A single frame counts as 1, and a format without animation support gives 0, so both fail.
    EXPECT_GT(spinner.imageCount(), 1) << "an animated GIF";
}

TEST(QmlBundles, SecondRegistrationOfABundleLeavesOne) {
    const QString qmldir = QStringLiteral(":/gui/qml/corvane/gui/qmldir");
    ASSERT_TRUE(QFile::exists(qmldir));
    // The bundle is already registered from load, and registering the same data again succeeds
    // without adding a second entry. The count goes from one to one here, to none with the removal
    // and back to one at the end.
    EXPECT_EQ(qInitResources_gui(), 1);
    EXPECT_EQ(qCleanupResources_gui(), 1);
    EXPECT_FALSE(QFile::exists(qmldir)) << "one removal takes the one registration away";
    // Puts the bundle back, as later tests in the same process import from it.
    EXPECT_EQ(qInitResources_gui(), 1);
    EXPECT_TRUE(QFile::exists(qmldir));
}

TEST(QmlBundles, EveryImageThatADocumentNamesIsThereAndDecodes) {
    // The group leaves out the scheme, so "qrc:/image/plus.png" is captured as "/image/plus.png",
    // and the colon put in front below makes it a path that QFile can open. Only names written out
    // in full are found; one joined together at run time doesn't match.
    const QRegularExpression named(QStringLiteral("qrc:(/image/[A-Za-z0-9_@.\\-]+\\.(?:png|gif|svg|ico))"));
    // A set, so a picture named by several documents is decoded and reported once.
    QSet<QString> images;
    int documents = 0;
    for (const QString& file : resourceFiles()) {
        if (!file.endsWith(QLatin1String(".qml")) && !file.endsWith(QLatin1String(".js"))) continue;
        ++documents;
        QFile document(file);
        ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(document.readAll());
        auto it = named.globalMatch(text);
        while (it.hasNext()) images.insert(QLatin1Char(':') + it.next().captured(1));
    }
    // Guards against a scan that passes because it found little or nothing to check.
    EXPECT_GE(documents, 30);
    EXPECT_FALSE(images.isEmpty());
    for (const QString& image : images) {
        QImageReader reader(image);
        EXPECT_FALSE(reader.read().isNull()) << image.toStdString() << ": " << reader.errorString().toStdString();
    }
}

TEST(QmlBundles, EveryPictureOfTheBundlesDecodesAndHasItsTwin) {
    int pictures = 0;
    for (const QString& file : resourceFiles()) {
        if (!file.startsWith(QLatin1String(":/image/"))) continue;
        ++pictures;
        QImageReader reader(file);
        EXPECT_FALSE(reader.read().isNull()) << file.toStdString() << ": " << reader.errorString().toStdString();
        // Only png and gif files need a twin, and a twin isn't asked for one of its own.
        if ((file.endsWith(QLatin1String(".png")) || file.endsWith(QLatin1String(".gif"))) &&
            !file.contains(QLatin1String("@2x"))) {
            QString twin = file;
            twin.insert(twin.lastIndexOf(QLatin1Char('.')), QLatin1String("@2x"));
            // Ends the test at the first missing twin, since there would be no size to compare.
            ASSERT_TRUE(QFile::exists(twin)) << twin.toStdString();
            const QSize one = QImageReader(file).size();
            // Both sides have to double exactly: 128 by 128 asks for 256 by 256.
            EXPECT_EQ(QImageReader(twin).size(), one * 2) << twin.toStdString();
        }
    }
    EXPECT_GT(pictures, 0);
}

// Type registration is global and done once for the suite, while import paths belong to an engine.
// Each test therefore gets a new engine and has the paths added in SetUp.
class QmlModules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Gui::registerGuiQmlTypesStartup();
        Notification::registerNotificationQmlTypes();
    }
    void SetUp() override { addBundleImportPaths(engine); }
    QQmlEngine engine;
};

TEST_F(QmlModules, IconButtonVersionFollowsTheImport) {
    struct Case {
        const char* version;
        const char* typePrefix;
    };
    for (const Case& c : {Case{"1.1", "IconButton11_QMLTYPE"}, Case{"1.0", "IconButton_QMLTYPE"}}) {
        QString errors;
        // The scoped pointer deletes the object at the end of each round, before the fixture's
        // engine goes.
        QScopedPointer<QObject> object(createQml(
            engine, QByteArray("import QtQuick 2.15\nimport corvane.gui ") + c.version + " as Gui\nGui.IconButton {}",
            &errors));
        ASSERT_TRUE(object) << errors.toStdString();
        // The underscore is part of the prefix, so "IconButton_QMLTYPE" does not match the name of
        // the 1.1 type, "IconButton11_QMLTYPE".
        EXPECT_TRUE(QString::fromLatin1(object->metaObject()->className()).startsWith(QLatin1String(c.typePrefix)))
            << c.version << ": " << object->metaObject()->className();
    }
}

TEST_F(QmlModules, BaseAliasReachesRegisteredSingletonsAndScripts) {
    // Set up before the object is created, because a binding that throws only logs a warning and
    // leaves its property at the default, while the creation still succeeds.
    qml_warnings warnings;
    QString errors;
    QScopedPointer<QObject> object(createQml(engine,
                                             "import QtQuick 2.15\nimport corvane.base 1.0 as Base\n"
                                             "QtObject {\n"
                                             " property string platform: Base.Platform.platform()\n"
                                             " property string countdown: Base.Transform.countdownToString(65)\n"
                                             " property color merged: Base.Graphics.mergeColors(Qt.rgba(1, 0, 0, 1), Qt.rgba(0, 0, 1, 1), 1)\n"
                                             " property string count: Base.String.countToString(1234)\n"
                                             " property bool valid: Base.DateUtils.isValid(new Date(2020, 1, 1))\n"
                                             "}",
                                             &errors));
    ASSERT_TRUE(object) << errors.toStdString();
    // The name depends on the system the test runs on, so only its presence is checked.
    EXPECT_FALSE(object->property("platform").toString().isEmpty());
    // 65 seconds are one minute and five seconds, each padded to two digits.
    EXPECT_EQ(object->property("countdown").toString(), "01:05");
    // A factor of 1 gives the first colour alone, with nothing of the blue.
    EXPECT_EQ(object->property("merged").value<QColor>(), QColor(Qt::red));
    // 1234 is 1.234 thousand, shown with one decimal.
    EXPECT_EQ(object->property("count").toString(), "1.2k");
    EXPECT_TRUE(object->property("valid").toBool());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(QmlModules, ModulesWithDocumentsImportUnderTheirAliases) {
    qml_warnings warnings;
    QString errors;
    // An import that can't be resolved fails the whole document, so an empty Item is enough to
    // test them together. Two modules share the alias BriselGui, which QML allows.
    QScopedPointer<QObject> object(createQml(engine,
                                             "import QtQuick 2.15\n"
                                             "import corvane.base 1.0 as Base\n"
                                             "import corvane.gui 1.1 as Gui\n"
                                             "import corvane.notification 1.0 as Notification\n"
                                             "import corvane.gui.brisel 1.0 as BriselGui\n"
                                             "import corvane.gui.brisel.singletones 1.0 as BriselGui\n"
                                             "Item {}",
                                             &errors));
    EXPECT_TRUE(object) << errors.toStdString();
}
