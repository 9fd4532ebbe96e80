// The organisation-wide folder record: one entry per version, listed per application, and the
// newest version whose folder still exists.
#include "ApplicationDirectories.h"
#include "feedback_test_support.h"
#include "isolated_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the per-user record of where each version of an application is installed. Entries come
// either from the registration of the running program or are written straight into the same
// settings store, and are then read back through the listing and the search for the latest
// version. Real folders in a temporary directory are created and removed between the searches to
// move the answer. The settings are cleared at the start of each test, because both tests share
// one store.
tralume::test::isolated_home home;

// Names the same organisation and file the registration is expected to use; with another name the
// entries written here would go unseen by the code under test.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TralumeTest"),
                     QStringLiteral("ApplicationDirectories"));
}

void record(const QString& application, const QString& version, const QString& directory) {
    // The settings object is a temporary, and its destruction at the end of the statement writes
    // the value out for the next reader. Version 1.9 of alpha lands under alpha/1.9/Directory.
    store().setValue(QStringLiteral("%1/%2/Directory").arg(application, version), directory);
}

TEST(ApplicationDirectories, RegisterWritesOneEntryPerVersionIntoItsOwnFile) {
    tralume::test::set_test_application(QStringLiteral("2.1"));
    tralume::test::clear_test_settings();
    Feedback::registerApplicationDirectory();
    // The second registration must overwrite the first, not add to it.
    Feedback::registerApplicationDirectory();
    const auto entries = Feedback::applicationDirectories(QStringLiteral("FeedbackTest"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].first, QStringLiteral("2.1"));
    EXPECT_EQ(entries[0].second, QCoreApplication::applicationDirPath());
    // A store of its own beside the application's settings.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(home.config()) +
                                  QStringLiteral("/TralumeTest/ApplicationDirectories.conf")));

    // Another folder for the same version replaces the first; other versions stay.
    record(QStringLiteral("FeedbackTest"), QStringLiteral("2.1"), QStringLiteral("/elsewhere"));
    record(QStringLiteral("FeedbackTest"), QStringLiteral("1.9"), QStringLiteral("/old"));
    Feedback::registerApplicationDirectory();
    const auto after = Feedback::applicationDirectories(QStringLiteral("FeedbackTest"));
    ASSERT_EQ(after.size(), 2);
    // The comparison fixes the order as well: 1.9 is listed before 2.1.
    EXPECT_EQ(after, (QList<Feedback::ApplicationDirectory>{{"1.9", "/old"},
                                                             {"2.1", QCoreApplication::applicationDirPath()}}));
}

TEST(ApplicationDirectories, LatestExistingVersion) {
    tralume::test::set_test_application();
    tralume::test::clear_test_settings();
    QTemporaryDir root;
    const QString v19 = root.filePath(QStringLiteral("v19"));
    const QString v21 = root.filePath(QStringLiteral("v21"));
    // Only a path so far. The folder is made later, so that version 10.0 starts out recorded but
    // missing.
    const QString v100 = root.filePath(QStringLiteral("v100"));
    QDir(root.path()).mkdir(QStringLiteral("v19"));
    QDir(root.path()).mkdir(QStringLiteral("v21"));
    record(QStringLiteral("alpha"), QStringLiteral("1.9"), v19);
    record(QStringLiteral("alpha"), QStringLiteral("2.1"), v21);
    // Versions compare as numbers: 10.0 would come first in text order.
    record(QStringLiteral("alpha"), QStringLiteral("10.0"), v100);
    // An empty directory would name the current folder, which always exists.
    record(QStringLiteral("alpha"), QStringLiteral("99.0"), QString());

    // Application names are matched with their case, so entries of alpha do not answer for Alpha.
    EXPECT_FALSE(Feedback::latestApplicationDirectory(QStringLiteral("Alpha")));
    EXPECT_TRUE(Feedback::applicationDirectories(QStringLiteral("Alpha")).isEmpty());

    // 99.0 is passed over for its empty directory and 10.0 for its missing folder, which leaves
    // 2.1 as the highest usable version.
    EXPECT_EQ(*Feedback::latestApplicationDirectory(QStringLiteral("alpha")),
              Feedback::ApplicationDirectory(QStringLiteral("2.1"), v21));
    // Creating the folder is enough to change the answer, so existence has to be looked up at each
    // call.
    QDir(root.path()).mkdir(QStringLiteral("v100"));
    EXPECT_EQ(*Feedback::latestApplicationDirectory(QStringLiteral("alpha")),
              Feedback::ApplicationDirectory(QStringLiteral("10.0"), v100));
    // With the two higher folders gone, the search must step down past both records to 1.9.
    QDir(v100).removeRecursively();
    QDir(v21).removeRecursively();
    EXPECT_EQ(*Feedback::latestApplicationDirectory(QStringLiteral("alpha")),
              Feedback::ApplicationDirectory(QStringLiteral("1.9"), v19));
    QDir(v19).removeRecursively();
    // The records are all still there; without an existing folder the result is empty.
    EXPECT_FALSE(Feedback::latestApplicationDirectory(QStringLiteral("alpha")));
}

}  // namespace
