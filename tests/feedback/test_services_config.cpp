// The services configuration: where it is looked for, what it holds, and empty values when
// the file is missing.
#include "ServicesConfig.h"
#include "feedback_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Feedback::ServicesConfig;

// Two answers of path() are checked in turn: with the variable unset it is the program's own
// folder plus "services.ini", and while a test configuration object is alive it is that object's
// file.
TEST(ServicesConfig, PathBesideTheProgramUnlessNamed) {
    // A value inherited from the shell or the build would otherwise decide the path and fail the
    // next check.
    qunsetenv("TRALUME_SERVICES_CONFIG");
    EXPECT_EQ(ServicesConfig::path(), QDir(QCoreApplication::applicationDirPath()).filePath("services.ini"));
    tralume::test::services_config config(QString{});
    EXPECT_EQ(ServicesConfig::path(), config.path());
}

// All fifteen values differ, so two keys swapped in the loader would show. Site and Store differ
// only in their scheme, http against https.
TEST(ServicesConfig, ReadsEveryValueWhole) {
    // UploadUrl is the hard value: it has a second "=" after the one that ends its key, and an
    // unquoted comma, which QSettings' INI format reads as a list separator.
    tralume::test::services_config config(QStringLiteral(
        "[Analytics]\nCorvaneCollector=http://127.0.0.1:8018/collect\nGoogleCollector=http://g.test/collect\n"
        "TrackingId=UA-1-2\n"
        "[Links]\nSite=http://site.test\nStore=https://site.test\nDownload=https://dl.test\n"
        "Feedback=http://fb.test\nSupportAddress=help@site.test\nFacebook=https://f.test/p\n"
        "Twitter=https://t.test/p\nYouTube=https://y.test/c\nReddit=https://r.test/r\nInstagram=https://i.test/p\n"
        "[Crash]\nUploadUrl=https://crash.test/api/7/minidump/?sentry_key=a,b\nSettingsUrl=https://dl.test/c.json\n"));
    // Called without a path, load() has to find the file through the configuration object above,
    // which therefore stays in scope to the end of the test.
    const ServicesConfig c = ServicesConfig::load();
    EXPECT_EQ(c.corvaneCollector, QStringLiteral("http://127.0.0.1:8018/collect"));
    EXPECT_EQ(c.googleCollector, QStringLiteral("http://g.test/collect"));
    EXPECT_EQ(c.trackingId, QStringLiteral("UA-1-2"));
    EXPECT_EQ(c.site, QStringLiteral("http://site.test"));
    EXPECT_EQ(c.store, QStringLiteral("https://site.test"));
    EXPECT_EQ(c.download, QStringLiteral("https://dl.test"));
    EXPECT_EQ(c.feedback, QStringLiteral("http://fb.test"));
    EXPECT_EQ(c.supportAddress, QStringLiteral("help@site.test"));
    EXPECT_EQ(c.facebook, QStringLiteral("https://f.test/p"));
    EXPECT_EQ(c.twitter, QStringLiteral("https://t.test/p"));
    EXPECT_EQ(c.youtube, QStringLiteral("https://y.test/c"));
    EXPECT_EQ(c.reddit, QStringLiteral("https://r.test/r"));
    EXPECT_EQ(c.instagram, QStringLiteral("https://i.test/p"));
    // A comma does not split an address.
    EXPECT_EQ(c.crashUploadUrl, QStringLiteral("https://crash.test/api/7/minidump/?sentry_key=a,b"));
    EXPECT_EQ(c.crashSettingsUrl, QStringLiteral("https://dl.test/c.json"));
}

// The shipped example is loaded from the source tree, so filling in a real value there for one of
// the checked fields fails this test. Absent files must give empty fields, not an error the caller
// has to handle.
TEST(ServicesConfig, MissingOrShippedExampleLeavesEverythingEmpty) {
    const QString example = QStringLiteral(TRALUME_SOURCE_DIR "/feedback/services.ini.example");
    for (const QString& file : {QStringLiteral("/nonexistent/services.ini"), example, QString()}) {
        SCOPED_TRACE(file.toStdString());
        const ServicesConfig c = ServicesConfig::load(file);
        // The fields looked at come from all three sections: Analytics here, then Links and Crash
        // on the next line.
        EXPECT_TRUE(c.corvaneCollector.isEmpty() && c.googleCollector.isEmpty() && c.trackingId.isEmpty());
        EXPECT_TRUE(c.site.isEmpty() && c.supportAddress.isEmpty() && c.crashUploadUrl.isEmpty());
    }
}

}  // namespace

namespace {

// Every service asks for the configuration; the file is read once per location, so a change
// made while the program runs is not seen, while another location is read anew.
TEST(ServicesConfig, ReadOncePerLocation) {
    // The first load() below has to come before the file is rewritten, as it is the read whose
    // result is kept.
    tralume::test::services_config config(QStringLiteral("[Analytics]\nTrackingId=UA-1\n"));
    EXPECT_EQ(ServicesConfig::load().trackingId, QStringLiteral("UA-1"));
    {
        // The inner block closes the file at its end, which flushes the new text to disk. Without
        // that, UA-1 could come back merely because the write was still buffered.
        QFile file(config.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The new text also differs in length, so a cache that compared file sizes would notice it
        // even if the time stamp had not moved.
        file.write("[Analytics]\nTrackingId=UA-2 written later, at another length\n");
    }
    EXPECT_EQ(ServicesConfig::load().trackingId, QStringLiteral("UA-1"));
    // A second object names a second file while the first still exists, so the location changes
    // and load() must return UA-3 rather than the kept UA-1.
    tralume::test::services_config other(QStringLiteral("[Analytics]\nTrackingId=UA-3\n"));
    EXPECT_EQ(ServicesConfig::load().trackingId, QStringLiteral("UA-3"));
}

}  // namespace
