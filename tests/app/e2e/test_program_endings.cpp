// How the whole program ends: refusing the agreement beside the program with Escape ends it with
// 0, SIGTERM in the middle of a conversion ends it with 0 without a question, Quit ends it with
// the update dialog open (after the question while a conversion is unfinished) and the next
// start shows its window, "Quit Now" after a change of language and the install of an update
// ask the question while a file converts, an update check answered as SIGTERM or a Quit comes
// opens no box and the end saves the list, and a crash leaves a report in the crash folder.
#include "media_fixtures.h"
#include "program_session.h"
#include "python_http_server.h"
#include "qstring_print.h"
#include "tls_peers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace tralume::test;

namespace {

program_session session;


class ProgramEndings : public program_test {
protected:
    ProgramEndings() : program_test(session) {}
};

TEST_F(ProgramEndings, EscapeOnTheAgreementBesideTheProgramEndsItWithZero) {
    // The agreement is looked for beside the program: a copy of the driver in a folder with one.
    const QString folder = work.filePath("program");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString driver = folder + "/tralume";
    ASSERT_TRUE(QFile::copy(PROGRAM_DRIVER, driver));
    {
        QFile eula(folder + "/eula.txt");
        ASSERT_TRUE(eula.open(QIODevice::WriteOnly));
        eula.write("You agree to test this program.\n");
    }
    setenv("TRALUME_DRIVER_ROUTINE", "agreement", 1);
    const std::string report = work.filePath("driver.txt").toStdString();
    driver_report(report);
    EXPECT_EQ(run_program({driver.toStdString()}), 0);
    EXPECT_NE(read_file(report).find("AGREEMENT over"), std::string::npos) << read_file(report);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume");
    EXPECT_FALSE(settings.value("Agreement/eula_v1").toBool()) << "refused, so asked again next time";
}

TEST_F(ProgramEndings, SigtermDuringAConversionEndsWithZeroWithoutAsking) {
    const std::string clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
    ASSERT_FALSE(clip.empty());
    setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
    const std::string output = work.filePath("driver.txt").toStdString();
    driver_report(output);
    running_program driver({PROGRAM_DRIVER, clip}, work.filePath("program.log").toStdString());
    ASSERT_TRUE(driver.started());
    ASSERT_TRUE(wait_for([&] { return read_file(output).find("CONVERTING") != std::string::npos || !driver.running(); }))
        << read_file(output);
    ASSERT_TRUE(driver.running()) << read_file(output);
    driver.signal(SIGTERM);
    // A question would keep it running: the guard ends the wait then.
    EXPECT_TRUE(wait_for([&] { return !driver.running(); }, end_limit));
    EXPECT_EQ(driver.wait(std::chrono::seconds(1)), 0);
}

TEST_F(ProgramEndings, QuitWithTheUpdateDialogOpenEndsTheProgramAndTheNextStartShowsItsWindow) {
    struct Case {
        const char* name;
        bool menu;        // File > Quit with the mouse and the keys, else Ctrl+Q
        bool converting;  // a conversion unfinished (paused): the question comes first
    };
    const Case cases[] = {
        {"Ctrl+Q", false, false},
        {"File > Quit", true, false},
        {"Ctrl+Q with a conversion unfinished", false, true},
    };
    const std::string clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
    ASSERT_FALSE(clip.empty());
    const std::string appcast = work.filePath("appcast.xml").toStdString();
    write_file(appcast, newer_version_appcast());
    ASSERT_EQ(read_file(appcast), newer_version_appcast());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::number(&c - cases);
        const std::string report = work.filePath(name + ".txt").toStdString();
        const std::string log = work.filePath(name + ".log").toStdString();
        driver_report(report);
        std::vector<std::string> argv{TRALUME_PROGRAM, "-a", appcast};
        if (c.converting) {
            setenv("TRALUME_DRIVER_ROUTINE", "convert-one", 1);
            setenv("TRALUME_DRIVER_HOLD", "1", 1);
            setenv("TRALUME_DRIVER_QUIT", "asked", 1);
            argv = {PROGRAM_DRIVER, "-a", appcast, clip};
        }
        running_program program(argv, log);
        // Programs started afterwards run without the driver's routine.
        forget_driver_variables();
        ASSERT_TRUE(program.started());
        QRect offer;
        ASSERT_TRUE(wait_for([&] { return display.frame("Software Update", &offer) || !program.running(); }))
            << "no update dialog";
        ASSERT_TRUE(program.running()) << read_file(log);
        if (c.converting) {
            ASSERT_TRUE(wait_for([&] { return read_file(report).find("PAUSED") != std::string::npos || !program.running(); }))
                << read_file(report);
        }
        QRect main;
        ASSERT_TRUE(wait_for([&] { return display.frame("Tralume", &main); })) << "no window named Tralume";
        // Into the main window: a key in the update dialog (Escape) would hide it.
        const std::string keys =
            "search --onlyvisible --name '^Tralume$' windowfocus --sync " +
            std::string(c.menu ? "mousemove --window %1 15 10 click 1 sleep 0.7 key --delay 300 Down Down sleep 0.3 "
                                 "key Return"
                               : "key ctrl+q");
        // Keys that a window not yet ready missed are sent again; a program that is only slow to
        // end is waited for, not asked again.
        ASSERT_TRUE(display.frame("Software Update", &offer)) << "the update dialog went before Quit";
        EXPECT_TRUE(wait_for([&] {
            display.tool("xdotool " + keys);
            return wait_for([&] { return !program.running(); }, std::chrono::seconds(15));
        }, end_limit))
            << "still running after Quit\n" << display.tool("xwininfo -root -tree");
        // Late already, if still running: ended at once.
        EXPECT_EQ(program.wait(std::chrono::seconds(1)), 0);
        if (c.converting)
            EXPECT_NE(read_file(report).find("QUESTION Are you sure that you want to quit?"), std::string::npos)
                << read_file(report);

        // The next start finds no instance to hand over to: it shows its own window.
        running_program next({TRALUME_PROGRAM}, work.filePath(name + "-next.log").toStdString());
        ASSERT_TRUE(next.started());
        QRect shown;
        EXPECT_TRUE(wait_for([&] { return display.frame("Tralume", &shown) || !next.running(); }));
        EXPECT_TRUE(next.running()) << "handed over and left";
        next.signal(SIGTERM);
        EXPECT_EQ(next.wait(end_limit), 0);
    }
}

// "Quit Now" after a change of language and "Install and Relaunch" of a downloaded update, while
// a file converts (held paused), ask the question File > Quit asks: Cancel keeps the program, the
// file and, for the update, the prepared install, which waits for the end; Quit ends the program,
// and an update's new program is then started to install it.
TEST_F(ProgramEndings, QuitNowAndInstallAndRelaunchAskTheQuestionWhileAFileConverts) {
    struct Case {
        const char* name;
        const char* way;        // TRALUME_DRIVER_WAY
        const char* languages;  // chosen in turn, for "language"
        const char* answers;    // to each question, in order
        // Each question as the driver reads it: title and buttons, in the language of the moment.
        std::vector<const char*> questions;
    };
    const Case cases[] = {
        {"Quit Now in German, Cancel, then in Italian, Quit", "language", "Deutsch|Italiano", "cancel,quit",
         {"Möchten Sie das Programm wirklich beenden?|Beenden|Abbrechen", "Vuoi davvero uscire?|Esci|Annulla"}},
        {"Install and Relaunch, Quit", "update", "", "quit", {"Are you sure that you want to quit?|Quit|Cancel"}},
        {"Install and Relaunch, Cancel, then File > Quit, Quit", "update", "", "cancel,quit",
         {"Are you sure that you want to quit?|Quit|Cancel", "Are you sure that you want to quit?|Quit|Cancel"}},
    };
    const std::string clip = make_clip("ten minutes.mkv", "-f lavfi -i sine=frequency=330:duration=600 -c:a flac");
    ASSERT_FALSE(clip.empty());
    // The driver offers the languages of the translations beside it, as the program does, and an
    // update installs over its folder.
    const QString folder = work.filePath("program");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string driver = (folder + "/tralume").toStdString();
    ASSERT_TRUE(QFile::copy(PROGRAM_DRIVER, QString::fromStdString(driver)));
    ASSERT_TRUE(QFile::link(TRALUME_TRANSLATION_DIR, folder + "/translation"));

    // The update: a new program that writes down how it was started, in a zip served over TLS.
    const QString marker = work.filePath("started.txt");
    const QString staging = work.filePath("staging/tralume");
    ASSERT_TRUE(QDir().mkpath(staging));
    {
        QFile program(staging + "/tralume");
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(marker)
                          .toUtf8());
    }
    const std::string archive = work.filePath("update.zip").toStdString();
    ASSERT_EQ(run_program({"bsdtar", "-a", "-cf", archive, "-C", work.filePath("staging").toStdString(), "tralume"}),
              0);
    QFile packed(QString::fromStdString(archive));
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const std::string md5 = QCryptographicHash::hash(packed.readAll(), QCryptographicHash::Md5).toHex().toStdString();
    const test_certificates& certs = certificates();
    ASSERT_TRUE(certs.ok);
    python_http_server server("ARCHIVE = '" + archive + "'\n" + R"PY(
class Handler(BaseHandler):
    def do_GET(self):
        with open(ARCHIVE, "rb") as f:
            self.send(200, f.read())
)PY",
                              certs.localhost_cert, certs.localhost_key);
    ASSERT_FALSE(server.port().empty());
    trust_test_ca();
    const std::string appcast = work.filePath("appcast.xml").toStdString();
    {
        QFile file(QString::fromStdString(appcast));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(newer_version_appcast(server.https_url("/update.zip"), md5).c_str());
    }
    // One run: a failed step ends its run, not the others.
    const auto run = [&](const Case& c, const QString& name) {
        const std::string report = work.filePath(name + ".txt").toStdString();
        const std::string log = work.filePath(name + ".log").toStdString();
        // The driver's lines that start with `key`, without it.
        const auto lines = [&](const QString& key) {
            QStringList found;
            for (const QString& line : QString::fromStdString(read_file(report)).split('\n'))
                if (line.startsWith(key)) found << line.mid(key.size());
            return found;
        };
        QFile::remove(marker);
        // Each run starts in the system's language: the one an earlier run chose is stored.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "tralume.net", "Tralume").remove("locale");
        driver_report(report);
        setenv("TRALUME_DRIVER_ROUTINE", "ask", 1);
        setenv("TRALUME_DRIVER_WAY", c.way, 1);
        setenv("TRALUME_DRIVER_ANSWERS", c.answers, 1);
        setenv("TRALUME_DRIVER_LANGUAGES", c.languages, 1);
        setenv("TRALUME_DRIVER_SHOT", work.filePath(name + ".png").toLocal8Bit().constData(), 1);
        const bool update = std::string(c.way) == "update";
        // Only the update's run is offered one.
        running_program program(update ? std::vector<std::string>{driver, "-a", appcast, clip}
                                       : std::vector<std::string>{driver, clip},
                                log);
        // Programs started afterwards run without the driver's routine.
        forget_driver_variables();
        ASSERT_TRUE(program.started());
        const int questions = static_cast<int>(c.questions.size());
        for (int asked = 0; asked < questions; ++asked) {
            SCOPED_TRACE("question " + std::to_string(asked + 1));
            // What comes right before the question: the language's message, the install
            // offered, or the answer to the first question.
            const QString before = !update ? QStringLiteral("MESSAGE ")
                                   : asked == 0 ? QStringLiteral("READY Install and Relaunch")
                                                : QStringLiteral("KEPT ");
            ASSERT_TRUE(wait_for([&] { return lines(before).size() > (update ? 0 : asked) || !program.running(); }))
                << read_file(report) << read_file(log);
            // The question follows at once, and the program waits for its answer.
            EXPECT_TRUE(wait_for([&] { return lines("QUESTION ").size() > asked || !program.running(); }, end_limit));
            ASSERT_EQ(lines("QUESTION ").size(), asked + 1) << "no question\n" << read_file(report);
            EXPECT_EQ(lines("QUESTION ").at(asked), QString::fromUtf8(c.questions[asked]));
            if (asked + 1 == questions) break;
            // Cancel: the program, the held file and a prepared install stay; nothing is started.
            ASSERT_TRUE(wait_for([&] { return lines("KEPT ").size() > asked || !program.running(); }, end_limit))
                << read_file(report);
            EXPECT_TRUE(program.running());
            // Paused, its partial file there; the update installing at the end, with nothing left
            // to check for and no update window.
            const QString kept = lines("KEPT ").at(asked);
            EXPECT_EQ(kept.section(' ', 0, 1), "3 1");
            if (update) EXPECT_EQ(kept.section(' ', 2), "6 0 0");
            EXPECT_FALSE(QFileInfo::exists(marker)) << "the install did not wait";
        }
        EXPECT_TRUE(wait_for([&] { return !program.running(); }, end_limit)) << read_file(report);
        EXPECT_EQ(program.wait(std::chrono::seconds(1)), 0) << read_file(log);
        if (update) {
            // The new program, started from the unpacked update to install over the driver's
            // folder.
            EXPECT_TRUE(wait_for([&] { return QFileInfo::exists(marker); }, end_limit)) << read_file(log);
            QFile started(marker);
            EXPECT_TRUE(started.open(QIODevice::ReadOnly));
            EXPECT_EQ(started.readAll().trimmed().toStdString(), "--suinstall=" + folder.toStdString());
        } else {
            EXPECT_FALSE(QFileInfo::exists(marker));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c, QString::number(&c - cases));
    }
}

// The update host holds each check until the file named for its path with ".go" exists, then
// answers with a document that is not well-formed: the check fails, and its box would say so.
const char* const kHeldAppcast = R"PY(
import os
class Handler(BaseHandler):
    def do_GET(self):
        announce("HELD", self.path)
        while not os.path.exists(GATES + self.path + ".go"):
            time.sleep(0.0005)
        self.send(200, b"<rss><channel><item>")
)PY";

// The check's answer comes from 4 ms before to 3 ms after SIGTERM, or up to 3 ms after a Quit has
// been taken, over and over, so that the failure reaches the program at each step of its end: no
// window opens once the end has begun (the driver tells), the program ends with 0 within the
// bound and writes its list on the way out. A box opened during the end would hold it until
// someone closed it, the list unwritten; one opened for an answer taken before the signal is
// the program's right, and must not hold the end either. The end comes by SIGTERM, or by the
// user's Quit allowed by the window (as its question's Quit does), which ends the loop without
// closing the window first.
TEST_F(ProgramEndings, AnUpdateAnswerAsTheProgramEndsOpensNothing) {
    using Clock = std::chrono::steady_clock;
    struct Way {
        const char* name;
        bool quit;  // else SIGTERM
        int runs;   // each offset of the answer as often
    };
    const Way ways[] = {{"SIGTERM", false, 24}, {"Quit", true, 16}};
    const std::string song = make_clip("restored song.mp3", "-f lavfi -i sine=frequency=440:duration=2");
    ASSERT_FALSE(song.empty());
    const test_certificates& certs = certificates();
    ASSERT_TRUE(certs.ok);
    python_http_server server("GATES = '" + work.path().toStdString() + "'\n" + kHeldAppcast, certs.localhost_cert,
                              certs.localhost_key);
    ASSERT_FALSE(server.port().empty());
    trust_test_ca();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        for (int run = 0; run < way.runs && !HasFailure(); ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const QString name = QStringLiteral("appcast-%1-%2.xml").arg(way.name).arg(run);
            // Written afresh in the store's own form: the program writes it in its own.
            const QString store = work.filePath(name + ".items");
            const restored_items restored(store, "restored song", song);
            ASSERT_TRUE(restored.written());
            const std::string log = work.filePath(name + ".log").toStdString();
            const std::string quit = work.filePath(name + ".quit").toStdString();
            const std::string report = work.filePath(name + ".txt").toStdString();
            driver_report(report);
            setenv("TRALUME_DRIVER_ROUTINE", "check", 1);
            if (way.quit) setenv("TRALUME_DRIVER_GO", quit.c_str(), 1);
            running_program program({PROGRAM_DRIVER, "--appcast", server.https_url("/" + name.toStdString())}, log);
            forget_driver_variables();
            ASSERT_TRUE(program.started());
            // Asked once the main window is up, and with it the answer to the end.
            ASSERT_FALSE(server.wait_line("HELD /" + name.toStdString()).empty()) << read_file(log);
            ASSERT_TRUE(program.running()) << read_file(log);

            // The end asked for after the answer. A signal ends the program at once; a Quit only
            // once the program has read the request in its loop, where an answer come first would
            // rightly open its box: the answer then comes only after the program has quit.
            const std::chrono::milliseconds after(way.quit ? -(run % 4) : run % 8 - 3);
            const auto answer = [&] { write_file(work.filePath(name + ".go").toStdString(), ""); };
            const auto end = [&] {
                if (!way.quit) {
                    program.signal(SIGTERM);
                    return;
                }
                write_file(quit, "");
                const auto limit = Clock::now() + end_limit;
                while (read_file(report).find("QUIT") == std::string::npos && program.running() &&
                       Clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            if (after.count() < 0 || way.quit) {
                end();
                std::this_thread::sleep_for(-after);
                answer();
            } else {
                answer();
                std::this_thread::sleep_for(after);
                end();
            }
            const auto asked = Clock::now();
            // A box that opened during the end fails the run at once: it holds the end. One that
            // opened before (a signal that came after the answer had been taken) is the
            // program's right, and goes with the end.
            const auto opened_in_the_end = [&] {
                for (const QString& line : QString::fromStdString(read_file(report)).split('\n'))
                    if (line.startsWith("OPENED ") && line.endsWith(" 1")) return true;
                return false;
            };
            EXPECT_TRUE(wait_for([&] { return opened_in_the_end() || !program.running(); }, end_limit));
            EXPECT_FALSE(opened_in_the_end()) << "a window opened during the end\n"
                                              << read_file(report) << read_file(log);
            std::cout << way.name << ": answer " << -after.count() << " ms after the end: ended "
                      << std::chrono::duration<double>(Clock::now() - asked).count() << " s after it" << std::endl;
            EXPECT_EQ(program.wait(std::chrono::seconds(1)), 0) << read_file(log);
            const std::string saved = read_file(store.toStdString());
            EXPECT_NE(saved.find("\n    <Item"), std::string::npos) << "the list was not written\n" << saved;
            EXPECT_NE(saved.find("restored song"), std::string::npos) << saved;
        }
    }
}

TEST_F(ProgramEndings, ACrashLeavesAReportInTheCrashFolder) {
    running_program program({TRALUME_PROGRAM}, work.filePath("program.log").toStdString());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(wait_for([&] { return display.tool("xwininfo -root -tree").find("\"Tralume\"") != std::string::npos; }))
        << "no window named Tralume";
    const int before = session.crash_reports().size();
    program.signal(SIGSEGV);
    EXPECT_TRUE(wait_for([&] { return !program.running(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(wait_for([&] { return session.crash_reports().size() > before; }, std::chrono::seconds(60)))
        << session.crash_reports().join(' ').toStdString();
}

}  // namespace
