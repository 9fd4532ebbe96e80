// An update's install run ended in the middle of its copy, by SIGTERM, SIGINT, SIGHUP or the
// display's end (a logout), leaves the installed program whole, however long putting it back
// takes: its folder is the old version exactly and the run ends with 1, a failed install. Only a
// copy that stands still is given up. An install left alone still installs the whole new version
// and ends with 0.
#include "UnsettledWork.h"
#include "folder_snapshot.h"
#include "program_session.h"
#include "stalled_fifo.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tralume::test;
namespace fs = std::filesystem;

namespace {

program_session session;

void put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    temp_folder::write(path, bytes);
}

// A file of several of the copy's pieces.
std::string large_file(char seed) {
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed + i % 29);
    return bytes;
}

class ProgramInstallEnd : public program_test {
protected:
    ProgramInstallEnd() : program_test(session) {}

    // How a run is ended: by a signal, or by the end of its display.
    enum Way { Signal, DisplayKilled };
    static void end(running_program& run, const virtual_display& screen, Way way, int number = SIGTERM) {
        if (way == Signal) run.signal(number);
        else screen.end_server(SIGKILL);
    }

    // The new version as unpacked: the program, large files replacing the installed ones and a
    // folder of its own; `through` names a file that is a FIFO instead.
    void unpack(const std::string& folder, const std::string& through = {}) {
        fs::create_directories(folder);
        fs::copy_file(TRALUME_PROGRAM, folder + "/tralume");
        for (const char seed : {'a', 'b', 'c', 'd'}) {
            const std::string name = std::string("big_") + seed + ".bin";
            if (name != through) put(folder + "/" + name, large_file(seed));
        }
        put(folder + "/lib/new.so", "a new library");
        put(folder + "/lib/platform.so", "the new platform library");
    }
    // The installed old version, with a file the user added.
    static void install_old(const std::string& folder) {
        put(folder + "/tralume", "the old program");
        for (const char seed : {'a', 'b', 'c', 'd'}) put(folder + "/big_" + seed + ".bin", std::string("old ") + seed);
        put(folder + "/lib/platform.so", "the old platform library");
        put(folder + "/keep.txt", "the user's own");
    }
};

TEST_F(ProgramInstallEnd, AnEndDuringTheCopyLeavesTheOldVersionWhole) {
    const temp_folder staging;
    const std::string unpacked = staging / "unpacked";
    unpack(unpacked, "big_c.bin");
    const struct {
        const char* name;
        Way way;
        int number;  // the signal
    } cases[] = {
        {"SIGTERM", Signal, SIGTERM},
        {"SIGINT", Signal, SIGINT},
        {"SIGHUP", Signal, SIGHUP},
        {"the display killed", DisplayKilled, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string installed = staging / (std::string("installed-") + std::to_string(&c - cases));
        install_old(installed);
        const auto old_version = folder_snapshot(installed);
        // Its own display, so that the display's end ends this run alone.
        virtual_display screen;
        ASSERT_TRUE(screen.ok()) << "Xvfb did not start";
        screen.use();
        const int reports = session.crash_reports().size();
        const endless_fifo fifo(unpacked + "/big_c.bin");
        const std::string log = work.filePath(QString::number(&c - cases) + ".log").toStdString();
        running_program run({unpacked + "/tralume", "--suinstall=" + installed, "--sunolaunch=true"}, log);
        ASSERT_TRUE(run.started());
        // Well into the FIFO: the pieces before it are in the installed folder, and the copy is
        // in the middle of a file.
        ASSERT_TRUE(wait_for([&] { return fifo.given() > (1u << 20) || !run.running(); })) << temp_folder::read(log);
        ASSERT_TRUE(run.running()) << temp_folder::read(log);

        end(run, screen, c.way, c.number);
        EXPECT_EQ(run.wait(end_limit), 1) << temp_folder::read(log);
        EXPECT_EQ(folder_snapshot(installed), old_version);
        EXPECT_EQ(session.crash_reports().size(), reports) << session.crash_reports().join(' ').toStdString();
        EXPECT_EQ(temp_folder::read(log).find("Sanitizer"), std::string::npos) << temp_folder::read(log);
    }
}

// An end late in a copy whose renames are slow (a busy network share): putting back the
// hundreds of files already replaced takes seconds, far longer than any one step, and the end
// waits for all of it, whether a signal or the display's end began it.
TEST_F(ProgramInstallEnd, ALateEndWaitsUntilEveryFileIsBack) {
    // Putting back the files replaced when the end comes takes twice the time the end gives a
    // step that does not move.
    constexpr int files = 450, endAt = 400;
    const long renameMs = 2 * Gui::UnsettledWork::kStallMilliseconds / endAt;
    const temp_folder staging;
    const std::string unpacked = staging / "unpacked";
    fs::create_directories(unpacked);
    fs::copy_file(TRALUME_PROGRAM, unpacked + "/tralume");
    for (int i = 0; i < files; ++i) put(unpacked + "/lib/part" + std::to_string(i) + ".so", "new " + std::to_string(i));
    put(unpacked + "/lib/added.so", "a new library");
    const struct {
        const char* name;
        Way way;
    } cases[] = {{"SIGTERM", Signal}, {"the display killed", DisplayKilled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(&c - cases);
        const std::string installed = staging / ("installed-" + tag);
        put(installed + "/tralume", "the old program");
        for (int i = 0; i < files; ++i)
            put(installed + "/lib/part" + std::to_string(i) + ".so", "old " + std::to_string(i));
        put(installed + "/keep.txt", "the user's own");
        const auto old_version = folder_snapshot(installed);
        virtual_display screen;
        ASSERT_TRUE(screen.ok()) << "Xvfb did not start";
        screen.use();
        const std::string renames = staging / ("renames-" + tag), gate = staging / ("gate-" + tag);
        const std::string log = work.filePath(QStringLiteral("late-%1.log").arg(&c - cases)).toStdString();
        const std::vector<std::pair<const char*, std::string>> slow = {
            {"LD_PRELOAD", SLOW_RENAMES},
            {"TRALUME_SLOW_RENAMES_FOLDER", installed},
            {"TRALUME_SLOW_RENAMES_MS", std::to_string(renameMs)},
            {"TRALUME_SLOW_RENAMES_HOLD_AT", std::to_string(endAt)},
            {"TRALUME_SLOW_RENAMES_RECORD", renames},
            {"TRALUME_SLOW_RENAMES_GATE", gate},
        };
        for (const auto& [name, value] : slow) setenv(name, value.c_str(), 1);
        running_program run({unpacked + "/tralume", "--suinstall=" + installed, "--sunolaunch=true"}, log);
        for (const auto& variable : slow) unsetenv(variable.first);
        ASSERT_TRUE(run.started());
        // The copy has kept all but the last few files aside and is held in the rename of the next.
        ASSERT_TRUE(wait_for([&] {
            return temp_folder::read(renames).find("held") != std::string::npos || !run.running();
        })) << temp_folder::read(log);
        ASSERT_TRUE(run.running()) << temp_folder::read(log);

        end(run, screen, c.way);
        // Let go at once: a step held as long as the end gives one that does not move is given up.
        temp_folder::write(gate, "");
        EXPECT_EQ(run.wait(end_limit), 1) << temp_folder::read(log);
        EXPECT_EQ(folder_snapshot(installed), old_version) << temp_folder::read(log);
        if (c.way == Signal)
            EXPECT_NE(temp_folder::read(log).find("cut off by the program's end: the installed folder is as it was"),
                      std::string::npos)
                << temp_folder::read(log);
    }
}

// A copy held in a read that never returns (a file of a hung mount) makes no progress: the end
// gives up on it and the run ends with 1, saying so.
TEST_F(ProgramInstallEnd, AnEndGivesUpACopyThatStandsStill) {
    const temp_folder staging;
    const std::string unpacked = staging / "unpacked", installed = staging / "installed";
    unpack(unpacked, "big_b.bin");
    install_old(installed);
    const stalling_fifo fifo(unpacked + "/big_b.bin", large_file('b'), 1 << 20, [] { return true; });
    const std::string log = work.filePath("still.log").toStdString();
    running_program run({unpacked + "/tralume", "--suinstall=" + installed, "--sunolaunch=true"}, log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(wait_for([&] { return fifo.stalled() > 0 || !run.running(); })) << temp_folder::read(log);
    ASSERT_TRUE(run.running()) << temp_folder::read(log);

    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(end_limit), 1) << temp_folder::read(log);
    EXPECT_NE(temp_folder::read(log).find("The update's copy stopped moving"), std::string::npos)
        << temp_folder::read(log);
}

TEST_F(ProgramInstallEnd, AnInstallLeftAloneInstallsTheWholeNewVersion) {
    const temp_folder staging;
    const std::string unpacked = staging / "unpacked", installed = staging / "installed";
    unpack(unpacked);
    install_old(installed);
    // The new version's files over the old ones; the file only the old one has stays.
    std::map<std::string, std::string> new_version = folder_snapshot(installed);
    for (const auto& [name, bytes] : folder_snapshot(unpacked)) new_version[name] = bytes;

    const std::string log = work.filePath("alone.log").toStdString();
    running_program run({unpacked + "/tralume", "--suinstall=" + installed, "--sunolaunch=true"}, log);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.wait(), 0) << temp_folder::read(log);
    EXPECT_EQ(folder_snapshot(installed), new_version);
}

}  // namespace
