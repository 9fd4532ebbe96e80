#pragma once
// What /proc tells of processes and threads, read so that one that ends while it is read counts as
// gone: its folder may still be listed when its files no longer read (a read then fails with
// ESRCH, which a file stream throws as an exception or cuts short as if the file had ended), so
// every reading here is whole or none.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tralume::test::proc {

// The rest of the open file `file`; false (and `text` empty) when it cannot be read to its end.
inline bool read_open(int file, std::string& text) {
    text.clear();
    char buffer[4096];
    ssize_t n;
    for (;;) {
        n = ::read(file, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    if (n != 0) text.clear();
    return n == 0;
}

// The whole of the file at `path`; false (and `text` empty) when it cannot be read to its end.
inline bool read(const std::string& path, std::string& text) {
    text.clear();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool whole = read_open(file, text);
    close(file);
    return whole;
}

// The file `name` of process `pid` ("stat", "status", "cmdline", "task/<id>/comm").
inline bool read(pid_t pid, const std::string& name, std::string& text) {
    return read("/proc/" + std::to_string(pid) + "/" + name, text);
}

// The numbers listed in `folder`: the processes in /proc, a process's threads in its "task".
inline std::vector<pid_t> numbered(const std::string& folder) {
    std::vector<pid_t> ids;
    DIR* listing = opendir(folder.c_str());
    if (!listing) return ids;
    while (const dirent* entry = readdir(listing)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
    }
    closedir(listing);
    return ids;
}

inline std::vector<pid_t> processes() { return numbered("/proc"); }

// The threads of process `pid`.
inline std::vector<pid_t> threads(pid_t pid) { return numbered("/proc/" + std::to_string(pid) + "/task"); }

// The fields of a "stat" file after the name in parentheses, from the state letter on (state,
// parent, process group, ...; the user and system times are the 12th and 13th); false when it
// is gone.
inline bool stat_fields(const std::string& path, std::vector<std::string>& fields) {
    fields.clear();
    std::string text;
    if (!read(path, text)) return false;
    // The name between the parentheses may hold anything, parentheses too.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return !fields.empty();
}

// The name a thread or process goes by ("comm" under `folder`, without its line end); false
// when it is gone.
inline bool name_in(const std::string& folder, std::string& name) {
    if (!read(folder + "/comm", name)) return false;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return true;
}

// True when a thread of `pid` waits in a read of the file with this device and inode (a FIFO that
// gives nothing more): a state to wait for before a step that must find the read blocked.
inline bool reads_in(pid_t pid, dev_t device, ino_t inode) {
    const std::string process = "/proc/" + std::to_string(pid);
    for (const pid_t thread : threads(pid)) {
        // The call a thread waits in, as its number and arguments ("running" while it runs);
        // a read's first argument is the descriptor it reads.
        std::string call;
        if (!read(process + "/task/" + std::to_string(thread) + "/syscall", call)) continue;
        std::istringstream fields(call);
        long number = -1;
        std::string descriptor;
        if (!(fields >> number >> descriptor) || number != SYS_read) continue;
        struct stat file;
        const std::string link = process + "/fd/" + std::to_string(std::strtol(descriptor.c_str(), nullptr, 16));
        if (::stat(link.c_str(), &file) == 0 && file.st_dev == device && file.st_ino == inode) return true;
    }
    return false;
}

// The same for the file at `path` now.
inline bool reads_in(pid_t pid, const std::string& path) {
    struct stat file;
    return ::stat(path.c_str(), &file) == 0 && reads_in(pid, file.st_dev, file.st_ino);
}

}  // namespace tralume::test::proc
