// The whole program beside a folder whose calls hang for good (a network mount whose server went away, held by a FUSE mount that ignores interrupts, as a hard NFS mount does): adding a file, removing a converting row, Delete with its file and Remove All with Delete Files each leave the window answering, and SIGTERM then ends the program within a few seconds with 0; an end (Ctrl+Q, SIGTERM) while the restore of the last run's list is held in a look at a file there does too, and the list it leaves holds the stored items and this run's, which the next start shows.
#include "converted_items_file.h"
#include "held_mount.h"
#include "media_fixtures.h"
#include "program_session.h"
#include "qstring_print.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace tralume::test;
using Clock = std::chrono::steady_clock;

namespace {

program_session session;

// The end waits for a job held in a call 1.5 s at most, then ends the process; the rest of the end
// takes it to about 2.3 s under the sanitizers beside busy processes. An end that waited for the
// held call goes on until the mount is released.
constexpr std::chrono::milliseconds end_bound{4000};
// What the window's thread may spend in one command: it never waits for the folder.
constexpr long command_bound_ms = 1000;

std::string three_seconds(const std::string& title) {
    return make_clip(title + ".mkv", "-f lavfi -i sine=frequency=550:duration=3 -c:a flac");
}
// Still converting whenever the test acts.
std::string two_hours() {
    return make_clip("long2h.flac", "-f lavfi -i sine=frequency=330:sample_rate=8000:duration=7200 -c:a flac");
}

// The rest of the last report line that starts with `word`; empty when there is none yet.
std::string reported(const std::string& report, const std::string& word) {
    const std::string text = read_file(report);
    std::string found;
    std::size_t at = 0;
    while ((at = text.find(word + " ", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            found = text.substr(at + word.size() + 1, end - at - word.size() - 1);
        }
        at += word.size();
    }
    return found;
}

// The number of lines of the report that start with `line`.
int lines_starting(const std::string& report, const std::string& line) {
    const std::string text = read_file(report);
    int count = 0;
    for (std::size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size())
        if (at == 0 || text[at - 1] == '\n') ++count;
    return count;
}

// Lets the mount's calls go when a case leaves early, before its program is ended: a program held
// in a call that ignores interrupts cannot end, nor be reaped, until then.
struct release_on_leave {
    held_mount& mount;
    ~release_on_leave() { mount.release(); }
};

class ProgramHeldFolder : public program_test {
protected:
    ProgramHeldFolder() : program_test(session) {}

    // Ends the program with SIGTERM while its calls are held: its main thread has ended within the
    // bound; once the mount is back, the process is gone with 0.
    void end_by_signal(running_program& driver, held_mount& mount, const std::string& log) {
        const Clock::time_point asked = Clock::now();
        driver.signal(SIGTERM);
        expect_ended(driver, mount, log, asked);
    }
    void expect_ended(running_program& driver, held_mount& mount, const std::string& log, Clock::time_point asked) {
        const bool ended = wait_for([&] { return main_thread_ended(driver.pid()); }, std::chrono::seconds(end_limit));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        std::cout << "ended " << took.count() << " ms after it was asked" << std::endl;
        EXPECT_TRUE(ended) << read_file(log);
        EXPECT_LT(took.count(), end_bound.count()) << "milliseconds from the end's start to the main thread's end\n"
                                                   << read_file(log);
        ASSERT_TRUE(mount.release());
        EXPECT_EQ(driver.wait(end_limit), 0) << read_file(log);
    }
};

// Each command is given once the folder's calls are held: the window's thread spends no time on
// it, answers the next command at once, and the rows left are what the user expects.
TEST_F(ProgramHeldFolder, TheWindowAnswersWhileTheOutputFolderHangs) {
    SKIP_WITHOUT_FUSE();
    struct Case {
        const char* name;
        std::vector<std::string> before;  // the clips converted (or converting) before the hold
        bool converting;                  // the first of them still converts at the hold
        std::string command;
        int rows;     // rows left
        int waiting;  // rows waiting to begin, counted as unfinished work
        std::string undone;  // what the end logs as left undone
    };
    const std::string folder = session.output_folder().toStdString();
    const Case cases[] = {
        {"adding a file", {}, false, "add " + three_seconds("added"), 1, 1, "making the output file of added in " + folder},
        {"removing a converting row", {two_hours()}, true, "remove long2h", 0, 0,
         "removing the partial file " + folder + "/long2h.mp3."},
        {"Delete with its file", {three_seconds("deleted")}, false, "delete deleted", 0, 0,
         "deleting " + folder + "/deleted.mp3"},
        {"Remove All with Delete Files", {three_seconds("first"), three_seconds("second")}, false, "clear-files", 0, 0,
         "deleting " + folder + "/second.mp3, " + folder + "/first.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(session.output_folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(session.output_folder()));
        temp_folder source;
        held_mount mount(source.path(), held_mount::interrupts::ignored, session.output_folder().toStdString());
        ASSERT_TRUE(mount.ok()) << mount.error();
        const std::string report = work.filePath(QString(c.name) + ".txt").toStdString();
        const std::string log = work.filePath(QString(c.name) + ".log").toStdString();
        const std::string commands = work.filePath(QString(c.name) + ".commands").toStdString();
        temp_folder::write(commands, "");
        const auto give = [&](const std::string& command) {
            std::FILE* file = std::fopen(commands.c_str(), "a");
            ASSERT_NE(file, nullptr);
            std::fprintf(file, "%s\n", command.c_str());
            std::fclose(file);
        };
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "commands", 1);
        setenv("TRALUME_DRIVER_COMMANDS", commands.c_str(), 1);
        running_program driver({PROGRAM_DRIVER}, log);
        const release_on_leave releasing{mount};
        ASSERT_TRUE(driver.started());

        for (const std::string& clip : c.before) give("add " + clip);
        // Converting: the long clip makes progress into the mount; converted: each row is done.
        const std::string ready = c.converting ? "STATE 2 " : "STATE 4 ";
        ASSERT_TRUE(wait_for([&] {
            return lines_starting(report, ready) >= (c.converting ? 1 : static_cast<int>(c.before.size())) ||
                   !driver.running();
        })) << read_file(report);
        // Its partial file is in the folder.
        if (c.converting)
            ASSERT_TRUE(wait_for([&] { return !QDir(QString::fromStdString(source.path())).entryList(QDir::Files).isEmpty(); }));
        ASSERT_TRUE(driver.running()) << read_file(log);

        ASSERT_TRUE(mount.hold());
        const int done = lines_starting(report, "DONE ");
        give(c.command);
        // A file added asks the folder for its output only once its picture's answer comes.
        if (c.command.rfind("add ", 0) == 0) ASSERT_TRUE(mount.wait_held(1)) << read_file(report) << read_file(log);
        ASSERT_TRUE(wait_for([&] { return lines_starting(report, "DONE ") > done || !driver.running(); },
                             std::chrono::seconds(60)))
            << "the window never answered\n" << read_file(report);
        give("ping");
        ASSERT_TRUE(wait_for([&] { return !reported(report, "PONG").empty() || !driver.running(); },
                             std::chrono::seconds(60)))
            << "the window never answered\n" << read_file(report);
        const std::string doneLine = reported(report, "DONE");
        long spent = -1;
        int rows = -1;
        std::sscanf(doneLine.c_str(), "%*s %ld %d", &spent, &rows);
        EXPECT_GE(spent, 0) << doneLine;
        EXPECT_LT(spent, command_bound_ms) << doneLine;
        EXPECT_EQ(rows, c.rows) << doneLine;
        // Rows, conversion count, and whether the quit asks first.
        const std::string waiting = std::to_string(c.waiting);
        EXPECT_EQ(reported(report, "PONG"), std::to_string(c.rows) + " " + waiting + " " + waiting) << read_file(report);
        if (c.waiting > 0) EXPECT_EQ(lines_starting(report, "STATE 1 added|"), 1) << "waits to begin\n" << read_file(report);

        end_by_signal(driver, mount, log);
        // What the user asked for and did not happen is not dropped silently.
        EXPECT_NE(read_file(log).find("Left undone as the program ends, held by its file system: " + c.undone),
                  std::string::npos)
            << read_file(log);
    }
}

// The stored list names a file on the mount, held from the start, and one beside it; this run
// converts a file into its usual folder. Ctrl+Q or SIGTERM ends it within the bound, and the
// list it leaves holds this run's item and both stored ones, those not looked at as they were
// stored: the next start, with the mount back, shows all three.
TEST_F(ProgramHeldFolder, AnEndWhileTheRestoreIsHeldLosesNothing) {
    SKIP_WITHOUT_FUSE();
    const std::string clip = three_seconds("this run");
    for (const char* way : {"Ctrl+Q", "SIGTERM"}) {
        SCOPED_TRACE(way);
        QDir(session.output_folder()).removeRecursively();
        temp_folder source, beside;
        temp_folder::write(source / "held.mp3", "sound");
        temp_folder::write(beside / "local.mp3", "sound");
        held_mount mount(source.path(), held_mount::interrupts::ignored);
        ASSERT_TRUE(mount.ok()) << mount.error();
        const QString store = QString::fromStdString(session.home.data() + "/held-list.xml");
        const restored_items stored(store, {{QStringLiteral("Held"), mount / "held.mp3"},
                                            {QStringLiteral("Local"), beside / "local.mp3"}});
        ASSERT_TRUE(stored.written());
        ASSERT_TRUE(mount.hold());

        const std::string report = work.filePath(QString(way) + ".txt").toStdString();
        const std::string log = work.filePath(QString(way) + ".log").toStdString();
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
        unsetenv("TRALUME_DRIVER_QUIT");
        {
            running_program driver({PROGRAM_DRIVER, clip}, log);
            const release_on_leave releasing{mount};
            ASSERT_TRUE(driver.started());
            ASSERT_TRUE(mount.wait_held(1));
            ASSERT_TRUE(wait_for([&] { return !reported(report, "ENDED").empty() || !driver.running(); }))
                << read_file(report);
            ASSERT_EQ(reported(report, "ENDED").substr(0, 2), "4 ") << read_file(report) << read_file(log);
            ASSERT_GE(mount.held_calls(), 1) << "the restore's look is held still";
            const Clock::time_point asked = Clock::now();
            if (std::string(way) == "SIGTERM")
                driver.signal(SIGTERM);
            else
                display.quit_by_keyboard();
            expect_ended(driver, mount, log, asked);
        }
        EXPECT_EQ(stored_titles(store), (QStringList{"this run", "Held", "Local"}));

        // The next start, the mount back.
        const std::string rows = work.filePath(QString(way) + " rows.txt").toStdString();
        driver_report(rows);
        setenv("TRALUME_DRIVER_ROUTINE", "rows", 1);
        running_program next({PROGRAM_DRIVER}, log + ".next");
        ASSERT_EQ(next.wait(end_limit + std::chrono::seconds(60)), 0) << read_file(log + ".next");
        const std::string text = read_file(rows);
        EXPECT_EQ(lines_starting(rows, "ROW 4 "), 3) << text;
        EXPECT_LT(text.find("held.mp3"), text.find("local.mp3")) << text;
        EXPECT_LT(text.find("this run"), text.find("held.mp3")) << text;
    }
}

}  // namespace
