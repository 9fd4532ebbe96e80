// Link parameters: which ones are added for each option and language, where they go in the
// url (before a fragment, "?" or "&"), and the process-wide instance.
#include "UrlParams.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Feedback::UrlParams;

// Three codes are kept whole, whatever their case: pt-br, zh-cn and zh-tw. Others are cut to two
// characters, so "pt_BR" gives "pt" because its underscore does not match "pt-br". Letter case is
// passed through unchanged.
TEST(UrlParams, LanguageCodes) {
    struct Case {
        QString language;
        QString locale;
    } cases[] = {
        {"de", "de"},       {"pt-br", "pt-br"}, {"zh-cn", "zh-cn"}, {"zh-tw", "zh-tw"},
        {"ZH-TW", "ZH-TW"}, {"pt_BR", "pt"},    {"de_DE", "de"},    {"En", "En"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlParams(QStringLiteral("s"), c.language).locale(), c.locale);

    // An empty language falls back to the system's. QLocale writes names with an underscore, so
    // "de_DE" is expected as "de"; the expectation is computed so that the test holds on any
    // machine.
    const QString system = QLocale::system().name();
    const bool whole = QStringList{"pt-br", "zh-cn", "zh-tw"}.contains(system, Qt::CaseInsensitive);
    EXPECT_EQ(UrlParams(QStringLiteral("s"), QString()).locale(), whole ? system : system.left(2));
}

TEST(UrlParams, AddParams) {
    const UrlParams de(QStringLiteral("tralume"), QStringLiteral("de"));
    const UrlParams en(QStringLiteral("tralume"), QStringLiteral("en"));
    // "En" is here because leaving out the language for English is case-sensitive: "en" adds no
    // redirect-locale, "En" does.
    const UrlParams bigEn(QStringLiteral("tralume"), QStringLiteral("En"));
    // The row using this set expects linux, x64 and installer, so it depends on the platform of
    // the build and on a current folder without a "portable" entry.
    const auto all = UrlParams::Options(UrlParams::SourceOption | UrlParams::LocaleOption | UrlParams::OsOption |
                                        UrlParams::ArchitectureOption | UrlParams::PackageOption |
                                        UrlParams::DownloadOption);
    const UrlParams::Options standard(UrlParams::SourceOption | UrlParams::LocaleOption);
    // The rows refer to the three objects above instead of copying them, so those must outlive the
    // table. A key counts as present only as a whole name: "resource=1" does not stop source from
    // being added. The last row takes its expected text from a call without options, which pins
    // the default to source plus locale.
    struct Case {
        const char* name;
        const UrlParams& params;
        QString url;
        UrlParams::Options options;
        QString expected;
    } cases[] = {
        {"plain", de, "http://x/y", standard, "http://x/y?source=tralume&redirect-locale=de"},
        {"query", de, "http://x/y?a=1", standard, "http://x/y?a=1&source=tralume&redirect-locale=de"},
        {"source key present", de, "http://x/y?source=other", standard, "http://x/y?source=other&redirect-locale=de"},
        {"source key later", de, "http://x/y?a=1&source=o", standard, "http://x/y?a=1&source=o&redirect-locale=de"},
        {"resource is not source", de, "http://x/y?resource=1", standard,
         "http://x/y?resource=1&source=tralume&redirect-locale=de"},
        {"fragment", de, "http://x/y#top", standard, "http://x/y?source=tralume&redirect-locale=de#top"},
        {"query and fragment", de, "http://x/y?a=1#t?b", standard,
         "http://x/y?a=1&source=tralume&redirect-locale=de#t?b"},
        {"en", en, "http://x/y", standard, "http://x/y?source=tralume"},
        {"En", bigEn, "http://x/y", standard, "http://x/y?source=tralume&redirect-locale=En"},
        {"en alone", en, "http://x/y", UrlParams::LocaleOption, "http://x/y"},
        {"no options", de, "http://x/y?a", UrlParams::Options(), "http://x/y?a"},
        {"all", de, "http://x/y", all,
         "http://x/y?source=tralume&redirect-locale=de&os=linux&architecture=x64&package=installer&download=true"},
        {"default options", de, "http://x/y", standard, de.addParams(QStringLiteral("http://x/y"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.params.addParams(c.url, c.options), c.expected);
    }
}

// The current folder belongs to the whole process, so the old one is saved first and set again at
// the end, before the temporary folder is deleted.
TEST(UrlParams, PackageFollowsPortableEntryInCurrentFolder) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // One object serves both checks, and the folder "portable" is made between them. The answer
    // changes from installer to portable, so the entry must be looked up on each call, not
    // remembered from construction.
    const UrlParams params(QStringLiteral("s"), QStringLiteral("de"));
    EXPECT_EQ(params.addParams(QStringLiteral("u"), UrlParams::PackageOption), QStringLiteral("u?package=installer"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("portable")));
    EXPECT_EQ(params.addParams(QStringLiteral("u"), UrlParams::PackageOption), QStringLiteral("u?package=portable"));
    QDir::setCurrent(before);
}

// The instance is fetched again after each initialize(), and the second result must carry nothing
// of the first: source "two", and "fr_FR" cut to "fr".
TEST(UrlParams, InitializeReplacesTheInstance) {
    UrlParams::initialize(QStringLiteral("one"), QStringLiteral("de"));
    EXPECT_EQ(UrlParams::instance()->addParams(QStringLiteral("u")), QStringLiteral("u?source=one&redirect-locale=de"));
    UrlParams::initialize(QStringLiteral("two"), QStringLiteral("fr_FR"));
    EXPECT_EQ(UrlParams::instance()->addParams(QStringLiteral("u")), QStringLiteral("u?source=two&redirect-locale=fr"));
    QString viaMeta;
    // Calling by name works only while addParams is known to Qt's meta-object system. Just the url
    // is passed, so the form with default options must be callable this way too.
    ASSERT_TRUE(QMetaObject::invokeMethod(UrlParams::instance(), "addParams", Q_RETURN_ARG(QString, viaMeta),
                                          Q_ARG(QString, QStringLiteral("u"))));
    EXPECT_EQ(viaMeta, QStringLiteral("u?source=two&redirect-locale=fr"));
}

}  // namespace
