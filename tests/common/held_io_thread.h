#pragma once
// A program's HTTP I/O thread held in a connection to a port of the test's until release(), and
// what the program's threads were at its exit (see held_io_thread.c). Made before the program
// starts: the programs started while it lives take its variables.
#include "bounded_wait.h"
#include "temp_folder.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tralume::test {

class held_io_thread {
public:
    explicit held_io_thread(unsigned short port) {
        setenv("TRALUME_HELD_CONNECT_PORT", std::to_string(port).c_str(), 1);
        setenv("TRALUME_HELD_CONNECT_RECORD", record_path().c_str(), 1);
        setenv("TRALUME_HELD_CONNECT_GATE", gate_path().c_str(), 1);
    }
    // A held connection goes on, so that no program waits for the library's own limit.
    ~held_io_thread() {
        release();
        for (const char* name : {"TRALUME_HELD_CONNECT_PORT", "TRALUME_HELD_CONNECT_RECORD", "TRALUME_HELD_CONNECT_GATE"})
            unsetenv(name);
    }
    held_io_thread(const held_io_thread&) = delete;
    held_io_thread& operator=(const held_io_thread&) = delete;

    // Waits until the I/O thread is held in a connection.
    ::testing::AssertionResult wait_held(std::chrono::seconds limit = wait_limit) const {
        return poll_until([&] { return !line("connect held").empty(); }, "a connection held on the I/O thread", limit);
    }

    // Lets the held connection, and every later one, go on.
    void release() const { temp_folder::write(gate_path(), "open"); }

    // What the program's exit told of its I/O thread: "http io alive", "no http io", "threads
    // unknown", or empty when the program told nothing (it held no connection, or did not exit).
    std::string at_exit() const {
        const std::string told = line("at exit: ");
        return told.empty() ? told : told.substr(9);
    }

private:
    // The first line of the record that starts with `start`.
    std::string line(const std::string& start) const {
        std::istringstream lines(temp_folder::read(record_path()));
        for (std::string text; std::getline(lines, text);)
            if (text.rfind(start, 0) == 0) return text;
        return {};
    }

    std::string record_path() const { return folder_ / "record.txt"; }
    std::string gate_path() const { return folder_ / "released"; }

    temp_folder folder_;
};

}  // namespace tralume::test
