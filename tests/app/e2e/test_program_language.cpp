// The interface language of the whole program: the Preferences offer the languages of the
// translation files beside the program; choosing one stores it, asks for a restart, and the next
// start speaks it.
#include "media_fixtures.h"
#include "program_session.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;

// The driver's line that starts with `key`, without the key; empty when there is none.
QString reported(const std::string& report, const QString& key) {
    const QRegularExpression line(QStringLiteral("^%1 (.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(QString::fromStdString(report)).captured(1);
}

// Every line of the report is one of the driver's (a key in capitals, then its text): the
// program's log, written from a thread of its own, has a channel of its own.
::testing::AssertionResult only_driver_lines(const std::string& report) {
    static const QRegularExpression key(QStringLiteral("^[A-Z]+ "));
    for (const QString& line : QString::fromStdString(report).split('\n', Qt::SkipEmptyParts))
        if (!key.match(line).hasMatch())
            return ::testing::AssertionFailure() << "not the driver's: " << line.toStdString();
    return ::testing::AssertionSuccess();
}

TEST(ProgramLanguage, ChoosingDeutschStoresItAsksForARestartAndTheNextStartIsGerman) {
    ASSERT_NE(session.notifications(), nullptr);
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    unsetenv("TRALUME_SERVICES_CONFIG");
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");

    // The driver looks for its translations beside itself, as the program does.
    QTemporaryDir work;
    const QString folder = work.filePath("program");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString driver = folder + "/tralume";
    ASSERT_TRUE(QFile::copy(PROGRAM_DRIVER, driver));
    ASSERT_TRUE(QFile::link(TRALUME_TRANSLATION_DIR, folder + "/translation"));
    setenv("TRALUME_DRIVER_ROUTINE", "language", 1);

    setenv("TRALUME_DRIVER_LANGUAGE", "Deutsch", 1);
    const std::string first = work.filePath("first.txt").toStdString();
    driver_report(first);
    EXPECT_EQ(run_program({driver.toStdString()}), 0)
        << read_file(first);
    std::string report = read_file(first);
    EXPECT_TRUE(only_driver_lines(report));
    const QStringList languages = reported(report, "LANGUAGES").section(' ', 0, -2).split('|');
    ASSERT_FALSE(languages.isEmpty()) << report;
    EXPECT_EQ(languages.first(), "System") << report;
    // The list follows the folder's order; its entries are the seven languages of the files.
    QStringList named = languages.mid(1);
    named.sort();
    EXPECT_EQ(named, QString::fromUtf8("Deutsch English Español Français Italiano Português Русский").split(' '))
        << report;
    EXPECT_EQ(reported(report, "QT"), "Back") << report;
    EXPECT_EQ(reported(report, "TEXT"),
              "Add Video|Click \"Add Video\" or drop video files here and the conversion will start instantly.")
        << report;
    // The message is made after the change, by the new language's translators.
    EXPECT_EQ(reported(report, "MESSAGE"),
              QString::fromUtf8("Die Sprache wird nach dem Neustart des Programms geändert.|"
                                "Bitte beenden Sie das Programm und öffnen Sie es erneut.|Jetzt beenden|Schließen"))
        << report;

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume");
    EXPECT_EQ(settings.value("locale").toString(), "de");

    // The next start, with the same system language and no option, is German.
    unsetenv("TRALUME_DRIVER_LANGUAGE");
    const std::string second = work.filePath("second.txt").toStdString();
    driver_report(second);
    EXPECT_EQ(run_program({driver.toStdString()}), 0)
        << read_file(second);
    report = read_file(second);
    EXPECT_TRUE(only_driver_lines(report));
    EXPECT_EQ(reported(report, "TEXT"),
              QString::fromUtf8("Video hinzufügen|Klicken Sie auf „Video hinzufügen“ oder ziehen Sie Videodateien "
                                "hierher – die Konvertierung beginnt sofort."))
        << report;
    EXPECT_EQ(reported(report, "QT"), QString::fromUtf8("Zurück")) << "Qt's own dialogs follow\n" << report;
    const QString list = reported(report, "LANGUAGES");
    const QStringList secondLanguages = list.section(' ', 0, -2).split('|');
    ASSERT_FALSE(secondLanguages.isEmpty()) << report;
    EXPECT_EQ(secondLanguages.first(), "Systemsprache") << report;
    EXPECT_EQ(secondLanguages.value(list.section(' ', -1).toInt()), "Deutsch") << report;
    unsetenv("TRALUME_DRIVER_ROUTINE");
}

}  // namespace
