#pragma once
// Inputs that stall, as a file on a hung network mount does: FIFOs whose writer gives some data
// and then goes quiet without closing, so that a reader blocks in read(); one that never ends, so
// that its reader is in the middle of it for as long as a test wants; and one that ends as a file
// does but cannot be read again from its start.
#include "proc_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tralume::test {

// A reader that leaves early makes a write of the calling thread fail with EPIPE, not end the
// test.
inline void block_sigpipe_here() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// A fresh FIFO at `path`, whatever was there before; false (and a failure of the test) when none
// can be made.
inline bool make_fifo(const std::string& path, mode_t mode = 0600) {
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), mode) == 0) return true;
    ADD_FAILURE() << "mkfifo " << path << ": " << std::strerror(errno);
    return false;
}

// How long a step of the GUI thread beside a read held by such an input may take before its test
// calls it hung (hang_guard.h): far above the moment the step takes, it only stops the hang a
// wait for the read would be.
constexpr std::chrono::seconds stalled_read_hang_limit{30};

// The writer gives what it was given and stays, until release() closes its end (a blocked reader
// then sees the end of the data).
class stalled_fifo {
public:
    // Makes the FIFO at `path`; `bytes` wait in it for the first reader (at most a pipe's buffer).
    explicit stalled_fifo(std::string path, const std::string& bytes = {}) : path_(std::move(path)) {
        if (!make_fifo(path_)) return;
        // Read and write: the open does not wait for a reader, and the FIFO always has a writer.
        writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (writer_ < 0) {
            ADD_FAILURE() << "open " << path_ << ": " << std::strerror(errno);
            return;
        }
        if (!bytes.empty() && ::write(writer_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "write " << path_ << ": " << std::strerror(errno);
    }
    ~stalled_fifo() {
        release();
        ::unlink(path_.c_str());
    }
    stalled_fifo(const stalled_fifo&) = delete;
    stalled_fifo& operator=(const stalled_fifo&) = delete;

    const std::string& path() const { return path_; }
    bool ready() const { return writer_ >= 0; }

    // Closes the writer's end: a blocked reader returns.
    void release() {
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
    }

private:
    std::string path_;
    int writer_ = -1;
};

// A FIFO that no writer opens, as a file on a mount that hangs before its first byte: a reader
// blocks in its open for good.
class writerless_fifo {
public:
    explicit writerless_fifo(std::string path) : path_(std::move(path)) {
        made_ = make_fifo(path_);
    }
    ~writerless_fifo() {
        if (!made_) return;
        // A reader still waiting in its open is let go before the name goes.
        has_reader();
        ::unlink(path_.c_str());
    }
    writerless_fifo(const writerless_fifo&) = delete;
    writerless_fifo& operator=(const writerless_fifo&) = delete;

    const std::string& path() const { return path_; }
    bool ready() const { return made_; }

    // True when a reader has the FIFO open or waits in its open: a writer that does not wait
    // then gets in. Such a reader is let go at once: it sees the end of the data.
    bool has_reader() const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENXIO) ADD_FAILURE() << "open " << path_ << ": " << std::strerror(errno);
            return false;
        }
        ::close(fd);
        return true;
    }

private:
    std::string path_;
    bool made_ = false;
};

// A FIFO whose writer serves every reader the whole file and its end until `stall` says
// otherwise; from then on a reader gets the file's first `given` bytes and then nothing, the
// writer's end held open while it reads. Each reader has a FIFO of its own (the name goes to a
// new one as a reader opens it): each begins at the file's first byte, and what it leaves
// unread goes with it.
class stalling_fifo {
public:
    stalling_fifo(std::string path, std::string bytes, std::size_t given, std::function<bool()> stall)
        : path_(std::move(path)), bytes_(std::move(bytes)), given_(given), stall_(std::move(stall)) {
        if (!make_fifo(path_)) return;
        writer_ = std::thread([this] { serve(); });
    }
    ~stalling_fifo() {
        stop_ = true;
        // A reader of our own lets the writer's open return.
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer_.joinable()) writer_.join();
        if (reader >= 0) ::close(reader);
        ::unlink(path_.c_str());
    }
    stalling_fifo(const stalling_fifo&) = delete;
    stalling_fifo& operator=(const stalling_fifo&) = delete;

    const std::string& path() const { return path_; }
    // Readers that have read all they were given and wait for more.
    int stalled() const { return stalled_; }
    // True when the reader held now is a thread of process `pid` that waits in a read. The path
    // names a fresh FIFO by then: the held one is found by its device and inode.
    bool stalled_read_waits(pid_t pid = ::getpid()) const {
        std::lock_guard<std::mutex> lock(held_mutex_);
        return held_ && proc::reads_in(pid, held_->st_dev, held_->st_ino);
    }
    // Readers that have opened the FIFO so far; one that reads anything was counted before.
    int readers() const { return readers_; }
    // Ends the stall of the reader held now, as a writer that goes away would: it sees the end of
    // the data. Readers that open the name after it are served as before.
    void cut() { cut_ = true; }

private:
    void serve() {
        block_sigpipe_here();
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            ++readers_;
            // The reader keeps this FIFO; the name goes to a new one at once, so that a reader
            // who comes while this one is served (or still reads what it was given) is served
            // from the first byte, never joins this one's stream.
            const std::string next = path_ + ".next";
            if (::mkfifo(next.c_str(), 0600) != 0 || ::rename(next.c_str(), path_.c_str()) != 0)
                ADD_FAILURE() << "a new FIFO at " << path_ << ": " << std::strerror(errno);
            const bool stall = !stop_ && stall_();
            const std::size_t size = stall ? std::min(given_, bytes_.size()) : bytes_.size();
            std::size_t done = 0;
            while (!stop_ && done < size) {
                const ssize_t n = ::write(fd, bytes_.data() + done, size - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (stall && done == size) {
                struct stat held;
                if (::fstat(fd, &held) == 0) {
                    std::lock_guard<std::mutex> lock(held_mutex_);
                    held_ = held;
                }
                // Held until the reader leaves: then the pipe and what it holds go.
                struct pollfd gone = {fd, 0, 0};
                bool counted = false;
                while (!stop_ && !cut_ && ::poll(&gone, 1, 100) >= 0 && !(gone.revents & (POLLERR | POLLHUP))) {
                    int unread = 0;
                    if (!counted && ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) {
                        counted = true;
                        ++stalled_;
                    }
                }
                cut_ = false;
                std::lock_guard<std::mutex> lock(held_mutex_);
                held_.reset();
            }
            ::close(fd);
        }
    }

    const std::string path_;
    const std::string bytes_;
    const std::size_t given_;
    const std::function<bool()> stall_;
    std::atomic<bool> stop_{false};
    std::atomic<int> stalled_{0};
    std::atomic<int> readers_{0};
    std::atomic<bool> cut_{false};
    mutable std::mutex held_mutex_;
    std::optional<struct stat> held_;  // the FIFO of the reader held now
    std::thread writer_;
};

// A FIFO at `path` and a thread that writes to it once a reader has opened it (until then an
// open for writing fails with ENXIO): `serve` gets the writer's end, open without blocking, and
// the stop flag, and the end is closed after it. Stopped, joined and removed with the object.
class fifo_writer {
public:
    using serve_fn = std::function<void(int fd, const std::atomic<bool>& stop)>;

    fifo_writer(std::string path, serve_fn serve) : path_(std::move(path)), serve_(std::move(serve)) {
        if (!make_fifo(path_, 0644)) return;
        thread_ = std::thread([this] { run(); });
    }
    ~fifo_writer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::unlink(path_.c_str());
    }
    fifo_writer(const fifo_writer&) = delete;
    fifo_writer& operator=(const fifo_writer&) = delete;

    const std::string& path() const { return path_; }

    // Writes `size` bytes as the reader takes them: all of them, or fewer when the reader has gone
    // or `stop` is set. A reader that stops reading holds the writer in its poll, not in a write it
    // cannot leave.
    static std::size_t write_as_read(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop) {
        std::size_t done = 0;
        while (!stop && done < size) {
            struct pollfd out = {fd, POLLOUT, 0};
            if (::poll(&out, 1, 50) < 0 && errno != EINTR) break;
            if (out.revents & (POLLERR | POLLHUP)) break;
            if (!(out.revents & POLLOUT)) continue;
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n < 0 && errno != EAGAIN) break;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    void run() {
        block_sigpipe_here();
        int fd = -1;
        while (!stop_ && fd < 0) {
            fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno != ENXIO) return;
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0) return;
        serve_(fd, stop_);
        ::close(fd);
    }

    const std::string path_;
    const serve_fn serve_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A FIFO that gives data for as long as it is read: a copy of it never ends by itself, and its
// reader is in the middle of it until the test ends it. A piece every few milliseconds: a reader
// that does not stop fills no disk before the test gives up on it, and one that looks for its
// stop between pieces waits that long at most.
class endless_fifo {
public:
    explicit endless_fifo(std::string path)
        : writer_(std::move(path), [this](int fd, const std::atomic<bool>& stop) {
              const std::string piece(64 << 10, 'f');
              while (!stop) {
                  const std::size_t n = fifo_writer::write_as_read(fd, piece.data(), piece.size(), stop);
                  given_ += n;
                  if (n < piece.size()) return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}

    // Bytes the reader has been given (a pipe's buffer of them may still wait in the pipe).
    std::size_t given() const { return given_; }

private:
    std::atomic<std::size_t> given_{0};
    fifo_writer writer_;
};

// A FIFO whose writer gives its first reader the whole file and then closes its end: the reader
// meets the file's end as in a regular file, but can neither seek back nor read it again.
class ending_fifo {
public:
    ending_fifo(std::string path, std::string bytes)
        : bytes_(std::move(bytes)), writer_(std::move(path), [this](int fd, const std::atomic<bool>& stop) {
              ended_ = fifo_writer::write_as_read(fd, bytes_.data(), bytes_.size(), stop) == bytes_.size();
          }) {}

    const std::string& path() const { return writer_.path(); }
    // The writer has given the whole file (and closes its end).
    bool ended() const { return ended_; }

private:
    const std::string bytes_;
    std::atomic<bool> ended_{false};
    fifo_writer writer_;
};

}  // namespace tralume::test
