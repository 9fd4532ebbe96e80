/*
 * Turns a fatal signal into a text report on disk, then lets the signal end the process.
 * InstallCrashCatcher copies the folder name and the annotation lines into static buffers and arms
 * onCrash, so the handler needs no allocation for them. writeReport fills a temporary file with
 * header, annotations, frame addresses and memory map, and renames it last. A changed folder or
 * annotation reaches later reports only through another InstallCrashCatcher call.
 */
#include "CrashCatcher.h"

#include "CrashReportDatabase.h"

#include "KrFileOpen.h"

#include <boost/stacktrace/safe_dump_to.hpp>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace crashpad {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepared before any crash; the handler only reads them.
char g_folder[4096];
char g_annotations[16384];
std::size_t g_annotationsLength = 0;
// A stack overflow also arrives as SIGSEGV, and then the normal stack has no room left for a
// handler.
alignas(16) char g_alternateStack[1 << 16];
using frame_t = const void*;
frame_t g_frames[128];
char g_copyBuffer[4096];
volatile sig_atomic_t g_inHandler = 0;

// A small append-only text buffer on the handler's stack.
struct Line {
    char text[256];
    std::size_t length = 0;
    // Text beyond the 256 bytes is dropped silently, and no terminating zero is written; a caller
    // that needs either has to look at `length`.
    void add(const char* s) {
        while (*s && length < sizeof(text)) text[length++] = *s++;
    }
    // Digits come out lowest first and are copied back in reverse. The do-while makes 0 print as
    // "0", and 24 places are enough for 64 bits in the bases used here: 20 digits in decimal, 16
    // in hex.
    void addNumber(std::uint64_t value, unsigned base = 10) {
        char digits[24];
        int n = 0;
        do {
            const unsigned d = value % base;
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value && n < 24);
        while (n && length < sizeof(text)) text[length++] = digits[--n];
    }
};

// write() may take only part of the data, so the loop goes on from where it stopped. A failure
// ends it quietly, as the handler has no one to tell.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeLine(int fd, const Line& line) { writeAll(fd, line.text, line.length); }

void writeReport(int signal) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const pid_t pid = getpid();

    // The name is seconds, process id and signal: a SIGSEGV (11) in process 4321 at second
    // 1700000000 gives 1700000000-4321-11. With the seconds first, sorting by name sorts by time.
    Line base;
    base.add(g_folder);
    base.add("/");
    base.addNumber(static_cast<std::uint64_t>(now.tv_sec));
    base.add("-");
    base.addNumber(static_cast<std::uint64_t>(pid));
    base.add("-");
    base.addNumber(static_cast<std::uint64_t>(signal));
    Line temporary = base;
    temporary.add(".tmp");
    Line finished = base;
    finished.add(CrashReportDatabase::kReportSuffix);
    // Line cuts off what does not fit, so a full buffer may hold a shortened path. Giving up here
    // also leaves room for the zero that the file calls need.
    if (temporary.length >= sizeof(temporary.text) || finished.length >= sizeof(finished.text)) return;
    temporary.text[temporary.length] = '\0';
    finished.text[finished.length] = '\0';

    const int fd = corvane::kr_create_exclusive(temporary.text, 0600);
    if (fd < 0) return;
    Line header;
    header.add("signal=");
    header.addNumber(static_cast<std::uint64_t>(signal));
    header.add("\npid=");
    header.addNumber(static_cast<std::uint64_t>(pid));
    header.add("\ntime=");
    header.addNumber(static_cast<std::uint64_t>(now.tv_sec));
    header.add("\n");
    writeLine(fd, header);
    writeAll(fd, g_annotations, g_annotationsLength);

    const std::size_t count = boost::stacktrace::safe_dump_to(0, g_frames, sizeof(g_frames));
    Line frames;
    frames.add("frames=");
    frames.addNumber(count);
    frames.add("\n");
    writeLine(fd, frames);
    for (std::size_t i = 0; i < count; ++i) {
        Line frame;
        frame.add("0x");
        frame.addNumber(reinterpret_cast<std::uintptr_t>(g_frames[i]), 16);
        frame.add("\n");
        writeLine(fd, frame);
    }

    // The memory layout turns the frame addresses into module offsets when the report is read.
    writeAll(fd, "maps:\n", 6);
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        ssize_t n;
        while ((n = read(maps, g_copyBuffer, sizeof(g_copyBuffer))) > 0) writeAll(fd, g_copyBuffer, static_cast<std::size_t>(n));
        close(maps);
    }
    close(fd);
    // Only a whole report carries the suffix the uploader looks for.
    rename(temporary.text, finished.text);
}

void onCrash(int signal, siginfo_t*, void*) {
    // A different fatal signal can arrive while the report is being written. It then skips the
    // report and goes straight to the default action, which prevents endless recursion.
    if (!g_inHandler) {
        g_inHandler = 1;
        writeReport(signal);
    }
    // The default action, as if nothing had caught the signal: the process dies by it once
    // the handler returns (it is blocked while the handler runs).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

}  // namespace

bool IsWellFormedAnnotation(const std::string& key, const std::string& value) {
    return !key.empty() && key.find_first_of("=\r\n") == std::string::npos &&
           value.find_first_of("\r\n") == std::string::npos;
}

bool InstallCrashCatcher(const std::string& pendingFolder, const std::map<std::string, std::string>& annotations) {
    std::string text;
    for (const auto& [key, value] : annotations)
        if (IsWellFormedAnnotation(key, value)) text += "annotation=" + key + "=" + value + "\n";
    // The folder needs a byte for its terminating zero, so 4095 characters fit and 4096 do not;
    // the annotations carry a separate length and may fill their buffer. Returning here leaves an
    // earlier installation armed and unchanged.
    if (pendingFolder.size() >= sizeof(g_folder) || text.size() > sizeof(g_annotations)) return false;

    // Not yet armed while the prepared data change.
    for (int signal : kSignals) {
        struct sigaction none {};
        none.sa_handler = SIG_DFL;
        sigemptyset(&none.sa_mask);
        sigaction(signal, &none, nullptr);
    }
    memcpy(g_folder, pendingFolder.c_str(), pendingFolder.size() + 1);
    memcpy(g_annotations, text.data(), text.size());
    g_annotationsLength = text.size();

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof(g_alternateStack);
    if (sigaltstack(&stack, nullptr) != 0) return false;

    for (int signal : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = &onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace crashpad
