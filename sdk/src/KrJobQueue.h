#pragma once
// The line of jobs waiting for a worker of one pool. A job that has begun (paused on the way
// and resumed since) goes before every job that has not: it holds open files and a half-made
// output, and whoever asked for it sees it as going on. Within each kind, jobs go in the order
// they were first posted, so a pause and resume while waiting keeps a job's place. The pool itself
// stays a plain FIFO of tasks: every job queued here posts one turn to it, and a turn runs
// whichever job is first in line when a worker takes it. So the pool still runs no more jobs
// at once than it has workers, and its busy count covers them as before.
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

namespace corvane {

class thread_pool;

class job_queue : private boost::noncopyable {
public:
    // A job's place in line: taken when it is first posted and kept through its pauses.
    using place = std::uint64_t;

    // The pool must outlive the queue and be stopped before the queue goes: its turns run
    // jobs out of this queue.
    explicit job_queue(thread_pool& pool);
    // Jobs still waiting (their pool stopped before they had their turn) are dropped unrun.
    ~job_queue();

    // The place of a job posted now: after every one taken before.
    place next_place();

    // Queues `task` at `where`, among the begun jobs or the fresh ones, and posts one turn to
    // the pool. Throws, having queued nothing, when the task or the turn cannot be made.
    void post(place where, bool begun, boost::function<void()> task);

    // Jobs in line that no worker has taken yet.
    std::size_t waiting() const;

private:
    struct entry {
        bool begun;
        place where;
        boost::function<void()> task;
    };

    // Run by a turn on a worker: takes the first job in line and runs it.
    void run_next();

    thread_pool& pool_;
    std::atomic<place> next_{0};
    mutable std::mutex mutex_;
    // Begun jobs first, then fresh ones; each kind by place.
    std::list<entry> line_;
};

}  // namespace corvane
