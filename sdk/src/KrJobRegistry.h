#pragma once
// Every SDK job that is queued, paused or running, so that the end of the program can cancel
// them all: the job pools are statics whose destructors join their workers, and a paused job
// would keep a worker (and so the process) waiting for a resume that never comes.
#include "KrController.h"

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class thread_pool;

// Held by a job's task from posting to its end (run or dropped unrun); while one lives, the
// job counts as not yet ended. `what` says what the job does, for the log of a job the program's
// end leaves undone (a file to delete on a hung mount): already escaped for a log line.
class job_ticket {
public:
    explicit job_ticket(boost::shared_ptr<Controller::Impl> controller, std::string what = {});
    ~job_ticket();
    job_ticket(const job_ticket&) = delete;
    job_ticket& operator=(const job_ticket&) = delete;

private:
    boost::shared_ptr<Controller::Impl> controller_;
};

// What the jobs registered and not yet ended do, those that said so.
std::vector<std::string> unended_jobs();

// A pool task that keeps its job registered until it has run.
template <class Task>
struct registered_job {
    boost::shared_ptr<job_ticket> ticket;
    Task task;
    void operator()() {
        task();
        ticket.reset();
    }
};

template <class Task>
registered_job<Task> register_job(boost::shared_ptr<Controller::Impl> controller, Task task) {
    return registered_job<Task>{boost::shared_ptr<job_ticket>(new job_ticket(std::move(controller))),
                                std::move(task)};
}

// Held by a pool's worker while it runs a job's turn: a cancel of the job gives the worker's
// place to a new worker at once, so that the jobs after it never wait for this one to notice
// the cancel. A job blocked in a read that no cancel reaches (a hung network mount, a FIFO
// whose writer went quiet) so keeps no place in the pool; its worker leaves once it returns.
class pool_turn {
public:
    pool_turn(boost::shared_ptr<Controller::Impl> controller, thread_pool& pool);
    ~pool_turn();
    pool_turn(const pool_turn&) = delete;
    pool_turn& operator=(const pool_turn&) = delete;

private:
    struct slot {
        std::mutex mutex;
        bool running = true;
    };
    boost::shared_ptr<Controller::Impl> controller_;
    std::shared_ptr<slot> slot_;
};

// Cancels every registered job and waits until each has ended (a queued one starts, sees the
// cancel and reports Cancelled; a paused one leaves its pause). Returns false when jobs were
// still left after `timeout`; once a wait has given up on them, a later one does not wait for
// the same jobs again. Called by the job pools' destruction and by the program's end; never
// from a job's own thread.
bool cancel_all_jobs(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// How long the end of a program waits for its cancelled jobs: a cancelled job ends within
// milliseconds unless it is held in a read (a hung mount, a quiet FIFO), which it never leaves.
constexpr std::chrono::milliseconds end_wait{1500};

// For the end of a program whose jobs were cancelled: a job still registered is held in a call
// that no cancel reaches, and the end must neither wait for it nor destroy what it may still
// touch. The process then ends here, with `status`, its standard streams flushed. Returns when
// no job is left.
void end_now_if_jobs_remain(int status);

// Called once a job pool's statics exist, after them: at exit the status the process ends with
// is kept before they go, so that an end cut short by a job that does not return (see
// cancel_jobs_at_exit) ends with that same status.
void keep_exit_status();

// True once cancel_all_jobs has run: the program is ending, and a job that starts now reports
// Cancelled without touching anything else (logging and other statics may be gone already).
bool program_ending();

// Jobs registered and not yet ended.
std::size_t registered_job_count();

// A static placed after a job pool in the same function: destroyed first at exit, it cancels
// the jobs while the pool's workers can still run them to their end, then stops the pool, so
// that none of its threads runs on while other statics are destroyed. Both steps are bounded:
// a job or worker that does not come back in time (held in a read) ends the process at once,
// with the exit's status, before anything it may touch is destroyed.
class cancel_jobs_at_exit {
public:
    explicit cancel_jobs_at_exit(thread_pool& pool);
    ~cancel_jobs_at_exit();

private:
    thread_pool& pool_;
};

}  // namespace corvane
