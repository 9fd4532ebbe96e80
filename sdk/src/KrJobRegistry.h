#pragma once
// Every SDK job that is queued, paused or running, so that the end of the program can cancel
// them all: the job pools are statics whose destructors join their workers, and a paused job
// would keep a worker (and so the process) waiting for a resume that never comes.
#include "KrController.h"

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <utility>

namespace corvane {

class thread_pool;

// Held by a job's task from posting to its end (run or dropped unrun); while one lives, the
// job counts as not yet ended.
class job_ticket {
public:
    explicit job_ticket(boost::shared_ptr<Controller::Impl> controller);
    ~job_ticket();
    job_ticket(const job_ticket&) = delete;
    job_ticket& operator=(const job_ticket&) = delete;

private:
    boost::shared_ptr<Controller::Impl> controller_;
};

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

// Cancels every registered job and waits until each has ended (a queued one starts, sees the
// cancel and reports Cancelled; a paused one leaves its pause). Returns false when jobs were
// still left after `timeout`. Called by the job pools' destruction and by the program's end;
// never from a job's own thread.
bool cancel_all_jobs(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True once cancel_all_jobs has run: the program is ending, and a job that starts now reports
// Cancelled without touching anything else (logging and other statics may be gone already).
bool program_ending();

// Jobs registered and not yet ended.
std::size_t registered_job_count();

// A static placed after a job pool in the same function: destroyed first at exit, it cancels
// the jobs while the pool's workers can still run them to their end, then stops the pool, so
// that none of its threads runs on while other statics are destroyed.
class cancel_jobs_at_exit {
public:
    explicit cancel_jobs_at_exit(thread_pool& pool);
    ~cancel_jobs_at_exit();

private:
    thread_pool& pool_;
};

}  // namespace corvane
