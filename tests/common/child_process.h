#pragma once
// A program a test starts (a TLS server, a proxy): its standard output is read line by line
// so the test can wait for what the program announces, and it is stopped by its PID alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace tralume::test {

class child_process {
public:
    // Starts argv[0] (looked up in PATH) in `directory` (empty: the current one).
    explicit child_process(const std::vector<std::string>& argv, const std::string& directory = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<std::string> args = argv;
        if (!directory.empty()) {
            // posix_spawn has no portable chdir action: go through the shell's cd with the
            // program and its arguments passed as positional parameters, never parsed.
            args = {"sh", "-c", "cd \"$0\" && exec \"$@\"", directory};
            args.insert(args.end(), argv.begin(), argv.end());
        }
        std::vector<char*> raw;
        for (std::string& a : args) raw.push_back(a.data());
        raw.push_back(nullptr);
        if (posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~child_process() {
        stop();
        if (out_) fclose(out_);
    }
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of its output without the line end; empty at the end of its output.
    std::string read_line() {
        std::string line;
        if (!out_) return line;
        int c;
        while ((c = fgetc(out_)) != EOF && c != '\n') line += static_cast<char>(c);
        return line;
    }

    // The first line that starts with `prefix`, or empty when the output ends first.
    std::string wait_line(const std::string& prefix) {
        for (;;) {
            const std::string line = read_line();
            if (line.rfind(prefix, 0) == 0) return line;
            if (line.empty() && (!out_ || feof(out_))) return {};
        }
    }

    // Every line until the output ends (whoever shares the pipe has ended too).
    std::vector<std::string> rest() {
        std::vector<std::string> lines;
        while (out_ && !feof(out_)) {
            std::string line = read_line();
            if (!line.empty() || !feof(out_)) lines.push_back(line);
        }
        return lines;
    }

    // Waits for its end; the wait status.
    int wait_status() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // SIGTERM to this PID only, then reaps it.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// Runs a program to its end; its exit status (-1 when it could not start or was killed).
inline int run_program(const std::vector<std::string>& argv) {
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tralume::test
