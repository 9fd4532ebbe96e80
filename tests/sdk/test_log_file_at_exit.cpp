// The SDK's log file through the process's exit: a line that a thread nobody waits for is still
// writing after every library's statics have gone reaches the file whole.
#include "KrLogFile.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>

extern "C" int __cxa_atexit(void (*)(void*), void*, void*);

using namespace corvane;
namespace t = tralume::test;

namespace {

// Pipes between the exiting process and its writing thread: plain descriptors, which no
// static's end takes away.
int begun[2] = {-1, -1};   // the thread has started its line
int go_on[2] = {-1, -1};   // exit has passed every library's statics
int ended[2] = {-1, -1};   // the thread has finished its line
bool armed = false;

// Waits for a byte on `fd`; the bound only stops a hang.
bool wait_byte(int fd) {
    pollfd entry{fd, POLLIN, 0};
    char byte;
    return ::poll(&entry, 1, 60000) == 1 && ::read(fd, &byte, 1) == 1;
}

bool send_byte(int fd) { return ::write(fd, "x", 1) == 1; }

// At exit every library's statics go in its own turn, the program's first: an exit function
// registered in the program's turn, for no library, is called after all of them.
void after_the_statics(void*) {
    if (!send_byte(go_on[1]) || !wait_byte(ended[0])) std::_Exit(3);
}

__attribute__((destructor)) void register_after_the_statics() {
    if (armed && __cxa_atexit(after_the_statics, nullptr, nullptr) != 0) std::_Exit(3);
}

// In the exiting process: a thread begins a line, the process exits, the line ends.
[[noreturn]] void exit_with_a_line_held(const std::string& dir) {
    if (::pipe(begun) != 0 || ::pipe(go_on) != 0 || ::pipe(ended) != 0) std::_Exit(2);
    open_log_file(dir);
    if (log_file_path().empty()) std::_Exit(2);
    std::thread([] {
        std::ostream& line = info_log << "begun";
        if (!send_byte(begun[1]) || !wait_byte(go_on[0])) std::_Exit(3);
        line << ", ended after the statics" << std::endl;
        send_byte(ended[1]);
    }).detach();
    if (!wait_byte(begun[0])) std::_Exit(3);
    armed = true;
    std::exit(0);
}

std::string only_log_file(const std::string& dir) {
    std::string found;
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.rfind("corvane_", 0) == 0) found = found.empty() ? dir + "/" + name : "several";
    }
    ::closedir(listing);
    return found;
}

}  // namespace

TEST(LogFileAtExit, ALineHeldThroughExitReachesTheFile) {
    const std::string dir = t::temp_dir("log_at_exit");
    EXPECT_EXIT(exit_with_a_line_held(dir), testing::ExitedWithCode(0), "");
    const std::string path = only_log_file(dir);
    ASSERT_NE(path.find("/corvane_"), std::string::npos) << path;
    const std::string text = t::read_file(path);
    EXPECT_NE(text.find("[info]"), std::string::npos) << text;
    EXPECT_NE(text.find("]begun, ended after the statics\n"), std::string::npos) << text;
}
