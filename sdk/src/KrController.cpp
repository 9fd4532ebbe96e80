#include "KrController.h"

#include "KrErrors.h"

#include <boost/thread/thread.hpp>

namespace corvane {

Controller::Impl::~Impl() { set_finished(); }

void Controller::Impl::raise(bool& flag) {
    std::lock_guard<std::mutex> lock(mutex);
    flag = true;
}

bool Controller::Impl::take(bool& flag) {
    std::lock_guard<std::mutex> lock(mutex);
    const bool was = flag;
    flag = false;
    return was;
}

void Controller::Impl::cancel() { raise(cancelled); }

void Controller::Impl::cancel_and_wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cancelled = true;
    running_changed.wait(lock, [this] { return !running; });
}

void Controller::Impl::pause() { raise(pause_requested); }

void Controller::Impl::resume() {
    std::lock_guard<std::mutex> lock(mutex);
    // A job that has not seen the pause yet simply never stops.
    if (pause_requested)
        pause_requested = false;
    else
        resume_requested = true;
}

void Controller::Impl::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    running_changed.wait(lock, [this] { return !running; });
}

bool Controller::Impl::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return running_changed.wait_until(lock, deadline, [this] { return !running; });
}

bool Controller::Impl::is_cancelled() {
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
}

bool Controller::Impl::take_pause_request() { return take(pause_requested); }

bool Controller::Impl::take_resume_request() { return take(resume_requested); }

void Controller::Impl::set_running() {
    std::lock_guard<std::mutex> lock(mutex);
    running = true;
    started = true;
}

void Controller::Impl::set_finished() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    running_changed.notify_all();
}

bool Controller::Impl::is_queued() {
    std::lock_guard<std::mutex> lock(mutex);
    return !started;
}

bool Controller::Impl::is_finished() {
    std::lock_guard<std::mutex> lock(mutex);
    return !running;
}

Controller::Controller(boost::shared_ptr<Impl> impl) : impl(std::move(impl)) {}

Controller::Impl& Controller::checked() const {
    if (!impl)
        KR_THROW(errors::invalid_pointer());
    return *impl;
}

void Controller::cancel() { checked().cancel(); }
void Controller::pause() { checked().pause(); }
void Controller::resume() { checked().resume(); }
void Controller::cancel_and_wait() { checked().cancel_and_wait(); }
void Controller::wait() { checked().wait(); }

bool Controller::wait_for(std::chrono::microseconds timeout) {
    using clock = std::chrono::steady_clock;
    Impl& state = checked();
    const auto now = clock::now();
    clock::time_point deadline = now;
    if (timeout.count() > 0) {
        // Clamp a deadline beyond the clock's range to its maximum.
        const auto room = std::chrono::duration_cast<std::chrono::microseconds>(clock::time_point::max() - now);
        deadline = timeout >= room ? clock::time_point::max()
                                   : now + std::chrono::duration_cast<clock::duration>(timeout);
    }
    return state.wait_until(deadline);
}

void Controller::stop_async(boost::function<void()> done) {
    boost::shared_ptr<Impl> state = impl;
    checked();
    boost::thread worker([state, done] {
        state->cancel_and_wait();
        if (done)
            done();
    });
    worker.detach();
}

bool Controller::is_cancelled() const { return impl ? impl->is_cancelled() : false; }

bool Controller::is_queued() const { return impl ? impl->is_queued() : false; }

}  // namespace corvane
