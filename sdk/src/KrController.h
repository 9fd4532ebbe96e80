#pragma once
// Handle of one running SDK job. Requests (cancel, pause, resume) are flags that the job
// polls at its own pace; the job's running flag travels back and can be waited on.
// Nothing here stops or suspends a thread: a paused job that gives its thread up leaves a
// wake-up call, which the next cancel or resume makes.
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane {

class Controller {
public:
    // Where a job stands after a pause or resume request, decided under the lock that took the
    // request, so that whoever shows the job can follow the answer without asking again.
    // Repeating a request gives the same answer and asks nothing more.
    enum class standing {
        ended,       // finished or cancelled: the request changed nothing
        converting,  // runs, or will when its turn comes; a pause it had not taken is withdrawn
        pausing,     // runs and pauses at its next check, answering Paused
        paused,      // waits in its pause, or will pause as soon as it starts
        resuming,    // waits in its pause and goes on at its next check, answering Resumed
    };

    // State shared by the handle and the job; create with boost::make_shared.
    class Impl : private boost::noncopyable {
    public:
        Impl() = default;
        // Wakes every waiter, as set_finished does.
        ~Impl();

        // Caller side. A cancel never throws: a failure of what it calls is logged.
        void cancel();
        void cancel_and_wait();
        // Asks the job to pause; a resume it has not taken yet is withdrawn instead.
        standing pause();
        // Withdraws a pause the job has not taken yet, else asks a paused job to go on. A job
        // that is not paused is asked nothing, so that no request is left for a later pause.
        standing resume();
        void wait();
        // Waits until the job is not running or `deadline` passes; true when not running.
        bool wait_until(std::chrono::steady_clock::time_point deadline);

        // Job side. Taking the pause request marks the job paused until it takes a resume.
        bool is_cancelled();
        bool take_pause_request();
        bool take_resume_request();
        // For a job that has taken a pause and no resume yet: false when a cancel or resume is
        // already waiting (the job goes on now); else keeps `wake` and returns true, and the
        // next cancel or resume calls it once, on the requesting thread, outside the lock.
        bool wait_for_request(boost::function<void()> wake);
        // Keeps `call` for the next cancel, which calls it once, on the cancelling thread, outside
        // the lock; false (nothing kept) when the job is cancelled already. A call kept before
        // is replaced.
        bool set_cancel_call(boost::function<void()> call);
        void clear_cancel_call();
        void set_running();
        void set_finished();

        bool is_finished();
        // Not started yet: still waiting for its turn.
        bool is_queued();

    private:
        bool ended_or_cancelled() const;
        // The wake-up call left by the job, if any, taken out under the lock.
        boost::function<void()> take_wake();

        std::mutex mutex;
        std::condition_variable running_changed;
        bool cancelled = false;
        bool pause_requested = false;
        bool resume_requested = false;
        bool running = false;
        bool started = false;
        bool paused = false;  // between taking a pause request and taking the resume
        boost::function<void()> wake;
        boost::function<void()> cancel_call;
    };

    explicit Controller(boost::shared_ptr<Impl> impl);

    // These need a controller made over an Impl; an empty one throws invalid_pointer.
    void cancel();
    standing pause();
    standing resume();
    void cancel_and_wait();
    void wait();
    // True when the job is not running at the end; false on timeout. A timeout of zero or
    // less only looks.
    bool wait_for(std::chrono::microseconds timeout);
    // Cancels and waits on a detached thread of its own, then calls `done` (if any) there.
    void stop_async(boost::function<void()> done);

    // False for a controller without an Impl.
    bool is_cancelled() const;
    // True while the job waits for its turn: it answers no request until it starts.
    bool is_queued() const;

private:
    Impl& checked() const;

    boost::shared_ptr<Impl> impl;
};

}  // namespace corvane
