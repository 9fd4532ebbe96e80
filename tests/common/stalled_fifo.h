#pragma once
// Inputs that stall, as a file on a hung network mount does: FIFOs whose writer gives some data
// and then goes quiet without closing, so that a reader blocks in read().
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tralume::test {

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
        ::unlink(path_.c_str());
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            ADD_FAILURE() << "mkfifo " << path_ << ": " << std::strerror(errno);
            return;
        }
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

// A FIFO whose writer serves every reader the whole file and its end until `stall` says
// otherwise; from then on a reader gets the file's first `given` bytes and then nothing, the
// writer's end held open while it reads. A reader that leaves takes what it left unread with
// it: each reader begins at the file's first byte.
class stalling_fifo {
public:
    stalling_fifo(std::string path, std::string bytes, std::size_t given, std::function<bool()> stall)
        : path_(std::move(path)), bytes_(std::move(bytes)), given_(given), stall_(std::move(stall)) {
        ::unlink(path_.c_str());
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            ADD_FAILURE() << "mkfifo " << path_;
            return;
        }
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

private:
    void serve() {
        // A reader that leaves early makes a write fail with EPIPE, not end the test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            const bool stall = !stop_ && stall_();
            const std::size_t size = stall ? std::min(given_, bytes_.size()) : bytes_.size();
            std::size_t done = 0;
            while (!stop_ && done < size) {
                const ssize_t n = ::write(fd, bytes_.data() + done, size - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (stall && done == size) {
                // Held until the reader leaves: then the pipe and what it holds go.
                struct pollfd gone = {fd, 0, 0};
                bool counted = false;
                while (!stop_ && ::poll(&gone, 1, 100) >= 0 && !(gone.revents & (POLLERR | POLLHUP))) {
                    int unread = 0;
                    if (!counted && ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) {
                        counted = true;
                        ++stalled_;
                    }
                }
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
    std::thread writer_;
};

}  // namespace tralume::test
