#include "CrashpadClient.h"

#include "CrashCatcher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    pid_t pid = -1;
    const int result = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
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

    std::vector<std::string> argv = {handler, "--database=" + database, "--metrics-dir=" + metrics_dir,
                                     "--url=" + url};
    for (const auto& [key, value] : annotations) argv.push_back("--annotation=" + key + "=" + value);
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
