#pragma once
// A pool of worker threads over one I/O context. Tasks never end a worker: an escaping
// exception is reported (stderr and the optional handler) and the worker goes on. The pool
// can grow at once and shrink lazily: a surplus worker leaves after its next task. A worker
// whose task may not come back soon (a cancelled job blocked in a read) can give its place to a
// new worker at once. Every thread the pool starts is joined by stop, a worker that left
// included: nothing the pool started runs on once it is stopped. A worker that left and has
// ended is joined earlier, at the next post or release, so that a long session keeps no ended
// thread (and its stack) about. The bounded stop, for the end of a program, gives up on a
// worker that does not come back in time.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <utility>

namespace corvane {

class thread_pool : private boost::noncopyable {
public:
    // Thrown from end_task to make a worker marked by resize leave.
    struct interrupt_exeption {};

    // What sits in the queue: counts the task as busy while it runs.
    template <class F>
    struct task_wrapper {
        thread_pool* pool;
        F function;

        void operator()() {
            pool->begin_task();
            try {
                function();
            } catch (...) {
                // The worker reports the exception; the task is no longer busy.
                pool->abandon_task();
                throw;
            }
            pool->end_task();
        }
    };

    // Zero threads is allowed: tasks then wait until resize adds workers.
    explicit thread_pool(std::size_t threads,
                         boost::function<void(boost::exception_ptr)> on_error = {});
    // Stops the pool and joins its workers; tasks not yet started are dropped unrun.
    // Must not run on one of the pool's own workers.
    ~thread_pool();

    // Queues f; one of the workers runs it later (never inside post). Tasks start in the
    // order they were posted.
    template <class F>
    void post(F f) {
        reap();
        boost::asio::post(io, task_wrapper<F>{this, std::move(f)});
    }

    void begin_task();
    // May throw interrupt_exeption on a worker that resize marked to leave.
    void end_task();

    // Target number of workers: more are started at once; surplus ones (oldest first) are
    // marked and leave after the next task they finish. Clears earlier marks.
    void resize(std::size_t threads);

    // Stops for good and joins every worker; idempotent (a stop after a bounded one that gave
    // up joins the workers it left). Must not run on a worker.
    void stop();
    // Stops for good and joins the workers until `deadline`: false when one was still running
    // then. Such a worker may still touch the pool: the pool must then not be destroyed, and the
    // caller ends the process instead (the end of a program) or waits with stop().
    bool stop_until(std::chrono::steady_clock::time_point deadline);

    // Gives the place of `worker`, busy with a task that may not return soon, to a new worker
    // at once; `worker` leaves once its task returns. False when `worker` holds no place in the
    // pool (it is not one of its workers, or was released before), and when no thread can be
    // started: then `worker` keeps its place, the failure is logged, and nothing is thrown (a
    // cancel, which calls this, runs in destructors). While stopping, no new worker starts.
    bool release_worker(boost::thread::id worker);

    // True once stop has begun; from then on no queued task starts.
    bool stopped() const;

    // Tasks started and not yet finished.
    std::size_t busy_tasks() const;
    // Workers the pool keeps: marked ones that have not left yet count, released ones and ones
    // that left do not.
    std::size_t thread_count() const;
    // Workers that left (their last task returned) and have not been joined yet.
    std::size_t unjoined_workers() const;

    // For tests only: called by a worker that resize marked, once it has left the pool's books
    // and before it leaves the queue, so that a test can hold it where the pool's destruction
    // would race it if the pool did not join it.
    static void set_leave_hook_for_tests(boost::function<void()> hook);

private:
    struct entry {
        boost::thread* thread;
        bool leave;
        bool released;  // its place went to another worker: it leaves after its task
    };

    void add_threads(std::size_t n);
    void abandon_task();
    void worker();
    // Joins the workers that left and have ended since, unless stopping (stop joins them).
    void reap();
    void reap_retired();
    std::size_t places() const;
    // Under `mutex`: stops the queue for good; false when every worker was joined already.
    bool begin_stop();
    // The threads still to join, under `mutex`.
    std::list<boost::thread*> unjoined() const;

    std::list<entry> threads;
    // Workers that left: still in `group`, so that stop joins them, until reaped.
    std::list<boost::thread*> retired;
    boost::asio::io_context io;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    boost::thread_group group;
    std::size_t busy = 0;
    mutable boost::mutex mutex;
    bool stopping = false;
    bool joined = false;  // every worker joined: a later stop has nothing to wait for
    boost::function<void(boost::exception_ptr)> on_error;
};

}  // namespace corvane
