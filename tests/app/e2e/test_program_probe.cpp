// The program's end never waits for a reachability probe: with its probe address at a host on
// 127.0.0.1 that never answers (one that takes the request and says nothing, one that never
// takes the connection), Ctrl+Q and SIGTERM during a probe end the program at once.
#include "loopback_server.h"
#include "media_fixtures.h"
#include "program_session.h"
#include "unaccepting_host.h"

#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>

using namespace tralume::test;

namespace {

program_session session;

class ProgramProbe : public program_test {
protected:
    ProgramProbe() : program_test(session) {}
};

TEST_F(ProgramProbe, QuitAndSigtermDuringAProbeOfASilentHostEndTheProgramAtOnce) {
    struct Case {
        const char* name;
        bool key;      // Ctrl+Q on the main window, else SIGTERM
        bool accepts;  // the host takes the connection and the request, else it never takes it
    };
    const Case cases[] = {
        {"Ctrl+Q, the host takes the request and says nothing", true, true},
        {"SIGTERM, the host never takes the connection", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loopback_server silent;
        silent.answer(scripted_answer{{}, false});
        unaccepting_host unaccepting;
        ASSERT_NE(unaccepting.port(), 0);
        const std::string probe = c.accepts ? "http://127.0.0.1:" + silent.port_text() + "/" : unaccepting.url();
        const QString name = QString::number(&c - cases);
        QFile config(work.filePath(name + ".ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(("[Network]\nProbeUrl=" + probe + "\n").c_str());
        config.close();
        setenv("TRALUME_SERVICES_CONFIG", config.fileName().toLocal8Bit().constData(), 1);
        const std::string log = work.filePath(name + ".log").toStdString();

        running_program program({TRALUME_PROGRAM}, log);
        ASSERT_TRUE(program.started());
        unsetenv("TRALUME_SERVICES_CONFIG");
        // The first probe comes a minute after the start.
        const bool probing = wait_for([&] {
            return (c.accepts ? silent.request_count() > 0 : unaccepting.waiting_connects() > 0) || !program.running();
        });
        ASSERT_TRUE(probing && program.running()) << "no probe while running\n" << read_file(log);
        QRect main;
        ASSERT_TRUE(display.frame("Tralume", &main)) << "no window named Tralume";

        const auto asked = std::chrono::steady_clock::now();
        if (c.key)
            display.quit_by_keyboard();
        else
            program.signal(SIGTERM);
        // The limit only stops a hang; the probe's own time-out is ten seconds.
        const int status = program.wait(std::chrono::seconds(60));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        std::cout << c.name << ": ended " << ms << " ms after it was asked" << std::endl;
        EXPECT_LT(ms, 3000) << read_file(log);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
