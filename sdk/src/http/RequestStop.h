#pragma once
// Ends a synchronous request from another thread: the request running under it ends at once with
// operation_aborted, and one that starts after `stop` ends before it connects. A synchronous
// request blocks its thread for as long as its peer (or its name server) makes it; whoever must
// join that thread stops it first.
#include <boost/noncopyable.hpp>

#include <functional>
#include <mutex>
#include <utility>

namespace corvane {
namespace http {

class RequestStop : private boost::noncopyable {
public:
    // From any thread; once stopped, always stopped.
    void stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stopped_ = true;
        if (cancelRunning) cancelRunning();
    }

    bool stopped() const {
        std::lock_guard<std::mutex> lock(mutex);
        return stopped_;
    }

    // Held by a request while it runs: `cancel` (which may be called from any thread) is called
    // once by a stop that comes meanwhile. Refused (false) once stopped.
    class Running {
    public:
        Running(RequestStop* stop, std::function<void()> cancel) : owner(stop) {
            if (!owner) return;
            std::lock_guard<std::mutex> lock(owner->mutex);
            refused = owner->stopped_;
            if (!refused) owner->cancelRunning = std::move(cancel);
        }
        // A stop on another thread is either done with `cancel` or never calls it.
        ~Running() {
            if (!owner) return;
            std::lock_guard<std::mutex> lock(owner->mutex);
            owner->cancelRunning = nullptr;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

        bool admitted() const { return !refused; }

    private:
        RequestStop* const owner;
        bool refused = false;
    };

private:
    mutable std::mutex mutex;
    bool stopped_ = false;
    std::function<void()> cancelRunning;
};

}  // namespace http
}  // namespace corvane
