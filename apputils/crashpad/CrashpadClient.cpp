#include "CrashpadClient.h"

#include "CrashCatcher.h"
#include "CrashReportDatabase.h"

#include "KrChildSignals.h"
#include "KrFileOpen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <thread>

extern char** environ;

namespace crashpad {
namespace {

// posix_spawn (not spawnp) reports a failed exec of the child as its own result.
pid_t spawn(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    // The handler outlives the program: it keeps none of the program's files or sockets.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Nor the program's signals: its end signals are blocked on every thread but their own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    pid_t pid = -1;
    int result = corvane::default_signals_for_spawn(&attributes) ? 0 : EINVAL;
    if (result == 0) result = posix_spawn(&pid, raw[0], &actions, &attributes, raw.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// The whole text under a fresh name of mode 0600 (never through a link planted there), then
// renamed over the file: the handler never reads half of it.
bool writePrivateFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    const int fd = corvane::kr_create_exclusive(temporary.c_str(), 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool CrashpadClient::StartHandler(const std::string& handler, const std::string& database,
                                  const std::string& metrics_dir, const std::string& url,
                                  const std::map<std::string, std::string>& annotations,
                                  const std::vector<std::string>& attachments,
                                  const std::vector<std::string>& arguments, bool restartable, bool) {
    // A bare name would be looked up nowhere; only an absolute path names one program.
    if (handler.empty() || handler.front() != '/' || !isExecutableFile(handler)) return false;

    std::string options;
    if (url.find_first_of("\r\n") == std::string::npos) options += "--url=" + url + "\n";
    for (const auto& [key, value] : annotations)
        if (IsWellFormedAnnotation(key, value)) options += "--annotation=" + key + "=" + value + "\n";
    // The options go into the database folder, made private here if it is new.
    const std::string optionsFile = database + "/" + kOptionsFile;
    if (!CrashReportDatabase::Initialize(database) || !writePrivateFile(optionsFile, options)) return false;

    std::vector<std::string> argv = {handler, "--database=" + database, "--metrics-dir=" + metrics_dir,
                                     "--options-file=" + optionsFile};
    for (const std::string& attachment : attachments) argv.push_back("--attachment=" + attachment);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back("--monitor-pid=" + std::to_string(getpid()));

    pid_t pid = spawn(argv);
    if (pid <= 0) return false;

    // Reaps the handler and, when restartable, starts it again while this process lives.
    std::thread([argv, pid, restartable]() mutable {
        for (int restarts = 0;; ++restarts) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (!restartable || restarts >= kMaxRestarts) return;
            pid = spawn(argv);
            if (pid <= 0) return;
        }
    }).detach();

    return InstallCrashCatcher(database + "/pending", annotations);
}

}  // namespace crashpad
