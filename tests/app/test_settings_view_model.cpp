// The converter's preferences: what a first start stores, what stored values give, and what each change announces and writes.
#include "SettingsViewModel.h"

#include "gui/ListModelWithIndex.h"
#include "softwareupdate/Manager.h"

#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "isolated_home.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

using ViewModel::Settings;

namespace {

tralume::test::isolated_home home;

// A real update manager without a feed: it never checks.
class SettingsTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the manager already exists when the organization
    // and application names are set.
    SettingsTest()
        : dispatcher(QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 20)),
          manager(QSharedPointer<SoftwareUpdate::Manager>::create(QStringLiteral("tralume"), QStringLiteral("Tralume"),
                                                                  QStringLiteral("1.0"), QString(), context,
                                                                  dispatcher)) {
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
        // A default-made QSettings picks its store by the two names set above, so the clearing has
        // to follow them. Empty settings are what makes each test a first start.
        QSettings().clear();
    }
    ~SettingsTest() override { QSettings().clear(); }

    // Each call opens a new QSettings on the same store. Instances within one process see each
    // other's changes at once, so this reads what the view model has just written.
    static QVariant stored(const char* key) { return QSettings().value(key); }
    static void store(const char* key, const QVariant& value) { QSettings().setValue(key, value); }
    static QString music() { return QStandardPaths::writableLocation(QStandardPaths::MusicLocation); }

    // The order of these three is needed: the dispatcher is created from the context and the
    // manager from both, and members are initialized in the order they are declared.
    corvane::http::HttpApplicationContext context;
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher;
    QSharedPointer<SoftwareUpdate::Manager> manager;
};

}  // namespace

TEST_F(SettingsTest, FirstStartStoresTheDefaults) {
    // Construction alone must write the defaults; nothing is set before the stored values are read
    // below.
    Settings settings(manager);
    EXPECT_EQ(settings.path(), music() + "/Tralume");
    EXPECT_FALSE(QFileInfo::exists(settings.path())) << "made before a conversion needs it";
    EXPECT_EQ(stored("Settings/path").toString(), settings.path());

    EXPECT_EQ(settings.formatList()->list(), (QStringList{"MP3", "M4A", "OGG"}));
    // The position in this list is the number that gets stored and also the value of the Quality
    // enumerator: Original is 0, High 1, Medium 2, Low 3.
    EXPECT_EQ(settings.qualityList()->list(),
              (QStringList{"Original", "High \u00b7 320 kbps", "Medium \u00b7 256 kbps", "Low \u00b7 128 kbps"}));
    EXPECT_EQ(settings.formatList()->value().toString(), "MP3");
    EXPECT_EQ(settings.qualityList()->value().toString(), "Original");
    EXPECT_EQ(settings.format(), Settings::MP3Format);
    EXPECT_EQ(settings.quality(), Settings::OriginalQuality);
    // What is stored is the index as text, "0", and not the label "MP3", which keeps the setting
    // independent of the language.
    EXPECT_EQ(stored("Settings/format"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(stored("Settings/quality"), QVariant(QStringLiteral("0")));
    EXPECT_FALSE(settings.betaAccessEnabled());
}

TEST_F(SettingsTest, TheOldOutputPathBecomesThePath) {
    // Only the old key is set, so the view model has to find the path there and copy it to
    // Settings/path.
    store("Download/outputPath", "/srv/audio");
    Settings settings(manager);
    EXPECT_EQ(settings.path(), "/srv/audio");
    EXPECT_EQ(stored("Settings/path").toString(), "/srv/audio");

    // Once stored under its own key, that key wins.
    store("Settings/path", "/home/u/out");
    // A fresh view model stands for the next start.
    EXPECT_EQ(Settings(manager).path(), "/home/u/out");
}

TEST_F(SettingsTest, StoredIndexesChooseOrLeaveNothingChosen) {
    // Formats run from 0 to 2 and qualities from 0 to 3. A number outside its range, such as
    // quality "7" or "-3", leaves the list at index -1 while the getter falls back to the first
    // enumerator. Text that is no number counts as 0, so there the first option is really chosen.
    const struct {
        QVariant format, quality;
        int formatIndex, qualityIndex;
        Settings::Format expectedFormat;
        Settings::Quality expectedQuality;
    } cases[] = {
        {"2", "3", 2, 3, Settings::OGGFormat, Settings::LowQuality},
        {"1", "7", 1, -1, Settings::M4AFormat, Settings::OriginalQuality},
        {"5", "-3", -1, -1, Settings::MP3Format, Settings::OriginalQuality},
        {"mp3", "", 0, 0, Settings::MP3Format, Settings::OriginalQuality},  // not numbers: 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toString().toStdString() + " / " + c.quality.toString().toStdString());
        // Both keys are written anew for each row before the view model is made, so a row does not
        // depend on the one before it.
        store("Settings/format", c.format);
        store("Settings/quality", c.quality);
        Settings settings(manager);
        EXPECT_EQ(settings.formatList()->index(), c.formatIndex);
        EXPECT_EQ(settings.qualityList()->index(), c.qualityIndex);
        EXPECT_EQ(settings.format(), c.expectedFormat);
        // In the second row the list says -1 and quality() still says OriginalQuality: callers of
        // the getter get a valid enumerator even when the view shows no choice.
        EXPECT_EQ(settings.quality(), c.expectedQuality);
        // Nothing chosen: the stored value stays until the user picks an option.
        if (c.qualityIndex == -1) EXPECT_EQ(stored("Settings/quality"), c.quality);
    }
}

TEST_F(SettingsTest, ChoosingAnOptionAnnouncesAndStoresIt) {
    Settings settings(manager);
    // The spies are attached after construction, so only changes made by the test are counted.
    QSignalSpy formats(&settings, &Settings::formatChanged);
    QSignalSpy qualities(&settings, &Settings::qualityChanged);

    // The choice is made through the list model, not through a setter of Settings. Passing the
    // enumerator works because its value is the list position, here 2.
    settings.formatList()->setIndex(Settings::OGGFormat);
    EXPECT_EQ(formats.count(), 1);
    // The two lists must stay separate: choosing a format may not announce a quality.
    EXPECT_EQ(qualities.count(), 0);
    EXPECT_EQ(stored("Settings/format"), QVariant(QStringLiteral("2")));
    EXPECT_EQ(settings.format(), Settings::OGGFormat);

    settings.qualityList()->setIndex(Settings::MediumQuality);
    EXPECT_EQ(qualities.count(), 1);
    EXPECT_EQ(stored("Settings/quality"), QVariant(QStringLiteral("2")));

    // A new view model reads the choices back.
    Settings again(manager);
    EXPECT_EQ(again.format(), Settings::OGGFormat);
    EXPECT_EQ(again.quality(), Settings::MediumQuality);
}

TEST_F(SettingsTest, EveryPathWriteAnnouncesAndStores) {
    Settings settings(manager);
    QSignalSpy paths(&settings, &Settings::pathChanged);

    settings.setPath("/data/music");
    // The same path again still announces and stores, unlike the beta flag, where an unchanged
    // value does nothing. Hence a count of 2.
    settings.setPath("/data/music");
    EXPECT_EQ(paths.count(), 2);
    EXPECT_EQ(stored("Settings/path").toString(), "/data/music");

    // A null path means "back to the default". The default itself is written to the settings, not
    // an empty value.
    settings.setPath(QString());
    EXPECT_EQ(paths.count(), 3);
    EXPECT_EQ(settings.path(), music() + "/Tralume");
    EXPECT_EQ(stored("Settings/path").toString(), music() + "/Tralume");
}

TEST_F(SettingsTest, BetaAccessLivesInTheManager) {
    // Stored before the view model is made, because its constructor is what hands the value on to
    // the manager.
    store("Settings/betaAccessEnabled", true);
    // This spy has to exist before the view model, or it would miss the change made during
    // construction.
    QSignalSpy managerChanges(manager.data(), &SoftwareUpdate::Manager::betaAccessEnabledChanged);
    Settings settings(manager);
    QSignalSpy changes(&settings, &Settings::betaAccessEnabledChanged);
    EXPECT_TRUE(manager->betaAccessEnabled());
    EXPECT_TRUE(settings.betaAccessEnabled());
    EXPECT_EQ(managerChanges.count(), 1);

    // The current value again: no signal, no write.
    QSettings().remove("Settings/betaAccessEnabled");
    settings.setBetaAccessEnabled(true);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(QSettings().contains("Settings/betaAccessEnabled"));

    settings.setBetaAccessEnabled(false);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(manager->betaAccessEnabled());
    EXPECT_EQ(stored("Settings/betaAccessEnabled").toBool(), false);
    // Needed beside the check above: a missing key also reads as false, so only this one proves
    // that false was written.
    EXPECT_TRUE(QSettings().contains("Settings/betaAccessEnabled"));

    // The manager's own changes show through: there is no copy here.
    manager->setBetaAccessEnabled(true);
    EXPECT_TRUE(settings.betaAccessEnabled());
}

TEST_F(SettingsTest, OptionTextsAreTranslatedByTheirContextAndDisambiguation) {
    QTranslator german;
    // SETTINGS_QM is a macro that must be defined for the build as the path of the catalogue.
    // Without the catalogue the texts below could not match, so the test stops here.
    ASSERT_TRUE(german.load(QStringLiteral(SETTINGS_QM)));
    // The translator must be in place before the view model is made, since the option texts are
    // translated during construction.
    QCoreApplication::installTranslator(&german);
    Settings settings(manager);
    // Taken out before the checks: the lists keep the texts they were built with, and later tests
    // get the untranslated ones even if a check fails.
    QCoreApplication::removeTranslator(&german);

    EXPECT_EQ(settings.formatList()->list(), (QStringList{"MP3", "M4A", "OGG Vorbis"}));
    // The first and last options come out in German and the two between them as their source text,
    // so each option is looked up by itself.
    EXPECT_EQ(settings.qualityList()->list(), (QStringList{"Wie das Original", "High \u00b7 320 kbps",
                                                           "Medium \u00b7 256 kbps", "Niedrig \u00b7 128 kbit/s"}));
}
