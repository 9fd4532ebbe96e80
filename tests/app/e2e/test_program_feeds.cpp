// The program's feeds given as local files on its command line: the message feed's message
// shows as a pinned notice about 30 s after the start and a newer version in the appcast opens
// the update dialog about 10 s after it.
#include "media_fixtures.h"
#include "program_session.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

program_session session;


const char* const kMessages =
    "<messages><message><id>welcome-1</id><title>Hello from the feed</title>"
    "<content>Read this first</content></message></messages>";

void write(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The seconds of the driver's report line that starts with `prefix`; -1 when there is none.
double reported_at(const std::string& report, const std::string& prefix) {
    const QRegularExpression line(QStringLiteral("^%1 ([0-9.]+)").arg(QString::fromStdString(prefix)),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromStdString(report));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

TEST(ProgramFeeds, LocalFeedsBringAPinnedNoticeAndTheUpdateDialog) {
    ASSERT_NE(session.notifications(), nullptr);
    virtual_display display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    display.use();
    unsetenv("TRALUME_SERVICES_CONFIG");
    setenv("TRALUME_DRIVER_ROUTINE", "feeds", 1);

    // Relative paths in a folder whose name has a space and a letter beyond ASCII: the program
    // makes them absolute file URLs itself.
    QTemporaryDir top;
    const QString folder = top.filePath(QStringLiteral("feeds \u00e4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDir work(folder);
    write(work.filePath("messages.xml"), kMessages);
    write(work.filePath("appcast.xml"), newer_version_appcast());
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    const int code = run_program({"sh", "-c", "cd \"$0\" && exec \"$1\" --messages messages.xml -a appcast.xml",
                                  folder.toStdString(), PROGRAM_DRIVER});
    EXPECT_EQ(code, 0);
    const std::string lines = read_file(report);
    // Neither comes early; a loaded machine may make both late.
    const double pinned = reported_at(lines, "PINNED");
    const double update = reported_at(lines, "UPDATE");
    EXPECT_GE(pinned, 29) << lines;
    EXPECT_GE(update, 9) << lines;
    EXPECT_NE(lines.find("PINNED " + QString::number(pinned, 'f', 1).toStdString() + " Hello from the feed"),
              std::string::npos)
        << lines;
    // Without a window manager the window never holds the keyboard focus: the program counts as
    // in the background and hands the notice to the desktop as well.
    EXPECT_TRUE(session.notifications()->summaries().contains("Hello from the feed"))
        << session.notifications()->summaries().join('|').toStdString();
}

}  // namespace
