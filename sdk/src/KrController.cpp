/*
 * Joins a running job to the threads that steer it through one set of flags under one mutex.
 * Callers ask for a cancel, pause or resume; the job picks the requests up with the take_ methods,
 * or leaves a wake call through wait_for_request and is called back. set_running and set_finished
 * mark the job's span, and the latter releases the waiting threads. Stored calls are moved out
 * under the lock and run after it is released, because they may come back into this object and the
 * mutex is not recursive.
 */
#include "KrController.h"

#include "KrErrors.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/thread/thread.hpp>

namespace corvane {
namespace {

// A cancel comes from destructors too: what it sets off is logged when it fails, never thrown.
void call_from_cancel(const boost::function<void()>& call) {
    if (!call) return;
    try {
        call();
    } catch (...) {
        // Building or writing the log text can throw as well, for instance when memory is short,
        // and that must not leave a destructor either.
        try {
            media::log_failure("A cancel could not reach its job: " +
                               log_escaped(boost::current_exception_diagnostic_information(true)));
        } catch (...) {
        }
    }
}

}  // namespace

Controller::Impl::~Impl() { set_finished(); }

// The caller holds the mutex. Testing started keeps a job that has not begun from counting as
// ended, so it can still be paused.
bool Controller::Impl::ended_or_cancelled() const { return cancelled || (started && !running); }

// The caller holds the mutex. The swap empties wake, so a stored call runs at most once even if a
// resume and a cancel compete for it.
boost::function<void()> Controller::Impl::take_wake() {
    boost::function<void()> taken;
    taken.swap(wake);
    return taken;
}

// The flag is set in the same locked step that takes both calls, so a call offered later is
// refused by set_cancel_call or wait_for_request. A second cancel finds nothing left to run.
void Controller::Impl::cancel() {
    boost::function<void()> call;
    boost::function<void()> on_cancel;
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        call = take_wake();
        on_cancel.swap(cancel_call);
    }
    call_from_cancel(on_cancel);
    call_from_cancel(call);
}

void Controller::Impl::cancel_and_wait() {
    cancel();
    wait();
}

Controller::standing Controller::Impl::pause() {
    std::lock_guard<std::mutex> lock(mutex);
    if (ended_or_cancelled()) return standing::ended;
    if (paused) {
        // Paused already: a pause sent twice needs one resume, and a resume not taken yet
        // is simply not made.
        resume_requested = false;
        return standing::paused;
    }
    pause_requested = true;
    // A job that has not started does no work, so it is reported as paused at once, though paused
    // itself is set when the job takes the request.
    return started ? standing::pausing : standing::paused;
}

Controller::standing Controller::Impl::resume() {
    boost::function<void()> call;
    standing answer = standing::converting;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended_or_cancelled()) return standing::ended;
        if (paused) {
            // paused stays set until the job takes the request, so a pause arriving before that
            // can still withdraw it.
            resume_requested = true;
            call = take_wake();
            answer = standing::resuming;
        } else {
            // A job that has not seen the pause yet simply never stops.
            pause_requested = false;
        }
    }
    // Runs unlocked, and unlike in cancel an exception from it reaches the caller.
    if (call) call();
    return answer;
}

// Must not be called by the job itself before set_finished, as it would then wait for its own end.
void Controller::Impl::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    running_changed.wait(lock, [this] { return !running; });
}

bool Controller::Impl::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    // The answer is the state, not the timeout: a job that ends right at the deadline still gives
    // true.
    return running_changed.wait_until(lock, deadline, [this] { return !running; });
}

bool Controller::Impl::is_cancelled() {
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
}

// Turns a request into the paused state in one locked step; true tells the job to stop working
// now.
bool Controller::Impl::take_pause_request() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!pause_requested) return false;
    pause_requested = false;
    resume_requested = false;
    paused = true;
    return true;
}

bool Controller::Impl::take_resume_request() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!resume_requested) return false;
    resume_requested = false;
    paused = false;
    return true;
}

// Testing and storing under one lock means a resume or cancel that came just before is not missed.
// On false the call is not kept, and the job must look at the requests itself.
bool Controller::Impl::wait_for_request(boost::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex);
    if (cancelled || resume_requested) return false;
    wake = std::move(call);
    return true;
}

// False means the cancel has already happened and this call will not run, so the caller has to act
// on it.
bool Controller::Impl::set_cancel_call(boost::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex);
    if (cancelled) return false;
    cancel_call = std::move(call);
    return true;
}

void Controller::Impl::clear_cancel_call() {
    // Declared outside the locked block so that what the call captured is destroyed after the
    // unlock; such a destructor may use this object. A call that cancel has already taken is not
    // waited for.
    boost::function<void()> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropped.swap(cancel_call);
    }
}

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
    // Notified after the unlock, so that woken threads do not run straight into a held mutex.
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

// A Controller may be empty. Commands and waits then throw here, while is_cancelled and is_queued
// answer false.
Controller::Impl& Controller::checked() const {
    if (!impl)
        KR_THROW(errors::invalid_pointer());
    return *impl;
}

void Controller::cancel() { checked().cancel(); }
Controller::standing Controller::pause() { return checked().pause(); }
Controller::standing Controller::resume() { return checked().resume(); }
void Controller::cancel_and_wait() { checked().cancel_and_wait(); }
void Controller::wait() { checked().wait(); }

bool Controller::wait_for(std::chrono::microseconds timeout) {
    using clock = std::chrono::steady_clock;
    Impl& state = checked();
    const auto now = clock::now();
    // A timeout of zero or less keeps the deadline at now, which makes the wait a plain check.
    clock::time_point deadline = now;
    if (timeout.count() > 0) {
        // Clamp a deadline beyond the clock's range to its maximum.
        const auto room = std::chrono::duration_cast<std::chrono::microseconds>(clock::time_point::max() - now);
        // Compared in microseconds before any conversion: on a nanosecond clock
        // microseconds::max() would be multiplied by 1000 and overflow.
        deadline = timeout >= room ? clock::time_point::max()
                                   : now + std::chrono::duration_cast<clock::duration>(timeout);
    }
    return state.wait_until(deadline);
}

void Controller::stop_async(boost::function<void()> done) {
    // The worker holds its own reference, so the state lives on if this Controller is destroyed
    // first. checked() throws in the caller's thread, before a worker exists.
    boost::shared_ptr<Impl> state = impl;
    checked();
    boost::thread worker([state, done] {
        state->cancel_and_wait();
        if (done)
            done();
    });
    // No one joins the worker; done, which runs on that thread after the job has ended, is the
    // sole notice of completion.
    worker.detach();
}

bool Controller::is_cancelled() const { return impl ? impl->is_cancelled() : false; }

bool Controller::is_queued() const { return impl ? impl->is_queued() : false; }

}  // namespace corvane
