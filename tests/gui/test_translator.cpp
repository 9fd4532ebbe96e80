// The translators over real compiled translation files: languages and modules found, load order, the stored choice, the default locale and the language list.
#include "helper_qprocess.h"
#include "GeoCountry.h"
#include "Translator.h"

#include "gui_test_support.h"
#include "trivial_log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>

#include <algorithm>
#include <map>

namespace {

// The system language of this program is German (Germany), set before the application object
// reads the environment.
const bool germanSystem = [] {
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    // Where LANGUAGE is set, Qt on Unix takes its first entry as the message language ahead of
    // LC_ALL, so an inherited list could make the system language something other than German.
    qunsetenv("LANGUAGE");
    return true;
}();

// Initialisers at namespace scope run in the order of their definitions within a source file, so
// this call has to stay below germanSystem.
guitest::GuiEnvironment* const environment = guitest::installEnvironment();

// translate() returns the source text when no installed translator knows it, so "Greeting" means
// that nothing is loaded, while the English file answers "Good day".
QString greeting() { return QCoreApplication::translate("tests", "Greeting"); }
// The English text is "Close (common)", so a fallback to English can be told from the untranslated
// "Close".
QString closeText() { return QCoreApplication::translate("common", "Close"); }

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Gives a test empty settings and no leftover translator, since both outlive a test: the settings
// in their file, the translator behind instance(). A test may delete the translator itself;
// TearDown then relies on instance() no longer returning it.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings settings;
        settings.clear();
        settings.sync();
    }
    void TearDown() override { delete Gui::Translator::instance(); }

    // Reads through a new QSettings. A missing key gives an invalid QVariant, which is not the
    // same as a stored empty string.
    static QVariant storedLocale() { return QSettings().value(QStringLiteral("locale")); }
};

TEST_F(TranslatorTest, FindsTheProgramsLanguagesAndEveryModuleInTheTranslationFolder) {
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("de_DE"));
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QString());
    EXPECT_EQ(translator->translationDir().absolutePath(),
              QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/translation")).absolutePath());
    const QStringList available = translator->availableLanguages();
    ASSERT_FALSE(available.isEmpty());
    EXPECT_EQ(available.first(), QString());
    EXPECT_EQ(sorted(available), (QStringList{QString(), "de", "en", "pt_br", "zh_tw"}));
    EXPECT_EQ(sorted(translator->modules()), (QStringList{"Tralume", "common"}));
}

TEST_F(TranslatorTest, AnAvailableCommandLineLanguageIsAppliedStoredAndLogged) {
    tralume::test::trivial_log_capture log;
    // The system locale is already German, so the default is set to C first; otherwise the check
    // of QLocale() below could pass even if createInstance left the default alone.
    QLocale::setDefault(QLocale::c());
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QStringLiteral("de"));
    EXPECT_EQ(translator->currentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(storedLocale(), QVariant(QStringLiteral("de")));
    EXPECT_EQ(greeting(), QStringLiteral("Guten Tag"));
    EXPECT_EQ(closeText(), QStringLiteral("Schließen"));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QLocale().country(), countryFromGeoId(false));
    const auto lines = log.lines();
    const auto logged = std::find_if(lines.begin(), lines.end(), [](const tralume::test::log_line& line) {
        return line.severity == 2 && line.message == "Using locale de";
    });
    ASSERT_NE(logged, lines.end());
    EXPECT_EQ(logged->channel, "app_Gui");

    // The stored choice stays in force on the next start without the option.
    Gui::Translator::createInstance(QStringLiteral("Tralume"), QString());
    EXPECT_EQ(Gui::Translator::instance()->currentLanguage(), QStringLiteral("de"));
}

TEST_F(TranslatorTest, NoStoredLanguageAppliesTheSystemsAndStoresTheEmptyCode) {
    tralume::test::trivial_log_capture log;
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QString());
    EXPECT_EQ(translator->currentLanguage(), QString());
    // A missing key and a stored empty string both give an empty toString(); isValid() tells them
    // apart.
    ASSERT_TRUE(storedLocale().isValid());
    EXPECT_EQ(storedLocale().toString(), QString());
    // de_DE has no file of its own: the two-letter form loads.
    EXPECT_EQ(greeting(), QStringLiteral("Guten Tag"));
    const auto infos = log.messages(2);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Using locale de_DE"), infos.end());
}

// Each module loads its file for the locale, else for the language, else its English one.
TEST_F(TranslatorTest, EachModuleLoadsItsLocaleThenLanguageThenEnglishFile) {
    struct Case {
        const char* code;
        const char* greeting;
        const char* close;
    };
    // German stands last so that its texts are the ones in force when the translator is deleted
    // after the loop.
    const Case cases[] = {
        {"zh_tw", "你好", "Close (common)"},       // the country's file, named in upper case
        {"pt_br", "Bom dia", "Close (common)"},   // common has no Portuguese file
        {"en", "Good day", "Close (common)"},
        {"de", "Guten Tag", "Schließen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The code passed here has to win over the one the previous pass stored; with an empty
        // code that stored language would apply again.
        Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), c.code);
        EXPECT_EQ(translator->currentLanguage(), QString::fromUtf8(c.code));
        EXPECT_EQ(greeting(), QString::fromUtf8(c.greeting));
        EXPECT_EQ(closeText(), QString::fromUtf8(c.close));
    }
    // The translators of a deleted translator leave the application with it.
    delete Gui::Translator::instance();
    EXPECT_EQ(greeting(), QStringLiteral("Greeting"));
}

TEST_F(TranslatorTest, AnUnavailableCodeFallsBackToEnglish) {
    QSettings().setValue(QStringLiteral("locale"), QStringLiteral("fr"));
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QString());
    EXPECT_EQ(translator->currentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(storedLocale(), QVariant(QStringLiteral("en")));
    EXPECT_EQ(greeting(), QStringLiteral("Good day"));

    // Connected after createInstance, so a signal sent while the translator is built is not
    // counted.
    QSignalSpy changed(translator, &Gui::BaseTranslator::languageChanged);
    translator->setCurrentLanguage(QStringLiteral("xx"));  // falls back to the current "en"
    EXPECT_EQ(changed.count(), 0);
    // With true as the second argument the signal comes even though "en" is already current.
    translator->setCurrentLanguage(QStringLiteral("en"), true);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TranslatorTest, TheLanguageListNamesEveryLanguageInItsOrderWithSystemFirst) {
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QStringLiteral("de"));
    const QStringList codes = translator->availableLanguages();
    const QStringList names = translator->languageList()->list();
    ASSERT_EQ(names.count(), codes.count());
    // Translated into the language just applied.
    EXPECT_EQ(names.at(0), QStringLiteral("Systemsprache"));
    // Brazilian Portuguese is listed with an empty name. A code absent from this map makes at()
    // throw, which fails the test, so a new language needs an entry here.
    const std::map<QString, QString> expected = {
        {"de", "Deutsch"}, {"en", "English"}, {"zh_tw", QStringLiteral("汉语")}, {"pt_br", QString()}};
    // Starts at 1 because entry 0 is the system language, whose empty code has no entry in the
    // map.
    for (int i = 1; i < codes.count(); ++i) EXPECT_EQ(names.at(i), expected.at(codes.at(i))) << codes.at(i).toStdString();
    EXPECT_EQ(translator->languageList()->index(), codes.indexOf(QStringLiteral("de")));
    EXPECT_EQ(translator->property("languageList").value<QObject*>(), translator->languageList());
}

TEST_F(TranslatorTest, ChoosingInTheListAppliesTheLanguageAndTheCurrentOneChangesNothing) {
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), QStringLiteral("en"));
    Gui::ListModelWithIndex* list = translator->languageList();
    QSignalSpy changed(translator, &Gui::BaseTranslator::languageChanged);

    list->setIndex(list->index());
    EXPECT_EQ(changed.count(), 0);

    // "System": the files of the system locale (de_DE, through its language) load.
    list->setIndex(0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(translator->currentLanguage(), QString());
    EXPECT_EQ(storedLocale(), QVariant(QString()));
    EXPECT_EQ(greeting(), QStringLiteral("Guten Tag"));

    // No selection changes nothing.
    list->setIndex(-1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(translator->currentLanguage(), QString());

    // The write path of QML.
    translator->setProperty("currentLanguage", QStringLiteral("zh_tw"));
    // The second signal: the first came from choosing "System", and neither the repeated index nor
    // -1 added one.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(greeting(), QStringLiteral("你好"));
    EXPECT_EQ(translator->property("emptyStr").toString(), QString());
}

// A second program whose files lie in its own folder, with no "translation" folder and no
// English file of the product.
class FlatFolderProgram : public TranslatorTest {
protected:
    // Runs the helper with a configuration folder of its own and returns the facts it prints, by
    // key. A null storedCode writes no settings file; an empty but non-null one would be stored as
    // an empty choice.
    std::map<QString, QString> run(const QString& code, const QString& storedCode = QString()) {
        const QString config = QString::fromStdString(tralume::test::temp_dir("translator_flat"));
        if (!storedCode.isNull()) {
            // The path repeats the organisation and application names the helper sets, which is
            // where its QSettings looks under XDG_CONFIG_HOME. The object ends with this block, so
            // the file is written before the helper starts.
            QSettings stored(config + QStringLiteral("/TralumeTests/TranslatorHelper.conf"), QSettings::IniFormat);
            stored.setValue(QStringLiteral("locale"), storedCode);
        }
        tralume::test::helper_qprocess process;
        // Starts from this process's environment so that the helper inherits the German locale set
        // at the top.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TRANSLATOR_HELPER), {code});
        EXPECT_TRUE(process.waitForFinished(tralume::test::helper_wait_ms));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        std::map<QString, QString> facts;
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // Splits at the first blank, so a value may hold blanks itself: "text Guten Tag" gives
            // "text" and "Guten Tag". "modules " gives an empty value, and the empty piece after
            // the last line break has no blank and is skipped.
            const int blank = line.indexOf(QLatin1Char(' '));
            if (blank > 0) facts[line.left(blank)] = line.mid(blank + 1);
        }
        return facts;
    }
};

TEST_F(FlatFolderProgram, SearchesTheProgramsOwnFolder) {
    auto facts = run(QStringLiteral("de"));
    EXPECT_EQ(facts["available"], QStringLiteral(",de"));
    EXPECT_EQ(facts["modules"], QString());  // no English file: no module to install
    EXPECT_EQ(facts["current"], QStringLiteral("de"));
    EXPECT_EQ(facts["stored"], QStringLiteral("de"));
    // "de" is accepted because its file is there, yet with no module to install the source text
    // stays.
    EXPECT_EQ(facts["text"], QStringLiteral("Greeting"));
}

TEST_F(FlatFolderProgram, AnUnavailableCodeWithoutEnglishFileLeavesEverythingAsItWas) {
    // Without a code the helper turns to the stored "fr"; with neither "fr" nor "en" available
    // there is nothing to fall back to.
    auto facts = run(QString(), QStringLiteral("fr"));
    EXPECT_EQ(facts["current"], QString());
    EXPECT_EQ(facts["stored"], QStringLiteral("fr"));
}

}  // namespace
