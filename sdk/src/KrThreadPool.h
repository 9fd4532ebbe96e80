#pragma once
// A pool of worker threads over one I/O context. Tasks never end a worker: an escaping
// exception is reported (stderr and the optional handler) and the worker goes on. The pool
// can grow at once and shrink lazily: a surplus worker leaves after its next task. A task
// that waits for long (a paused job) lends its worker for the while, so that the tasks
// queued behind it are not held back.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <cstddef>
#include <list>
#include <memory>
#include <utility>

namespace corvane {

class thread_pool : private boost::noncopyable {
public:
    // Thrown from end_task to make a worker marked by resize leave.
    struct interrupt_exeption {};

    // Held by a task of the pool while it waits for long: the pool runs one more worker
    // meanwhile. Once it is let go the pool goes back to its size: the next worker to finish
    // a task leaves (an empty task is queued for that). On a thread that is no pool's worker,
    // or when no thread can be started, nothing is lent and the task keeps its place.
    class worker_loan : private boost::noncopyable {
    public:
        worker_loan();
        ~worker_loan();

    private:
        thread_pool* pool_ = nullptr;
    };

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
        boost::asio::post(io, task_wrapper<F>{this, std::move(f)});
    }

    void begin_task();
    // May throw interrupt_exeption on a worker that resize marked to leave.
    void end_task();

    // Target number of workers: more are started at once; surplus ones (oldest first) are
    // marked and leave after the next task they finish. Clears earlier marks.
    void resize(std::size_t threads);

    // Stops for good and joins every worker; idempotent. Must not run on a worker.
    void stop();

    // True once stop has begun; from then on no queued task starts.
    bool stopped() const;

    // Tasks started and not yet finished.
    std::size_t busy_tasks() const;
    // Workers the pool keeps: marked ones that have not left yet count, workers given back
    // after a loan do not.
    std::size_t thread_count() const;

private:
    struct entry {
        boost::thread* thread;
        bool leave;
    };

    void add_threads(std::size_t n);
    void abandon_task();
    void worker();
    bool lend_worker();
    void take_back_worker();

    std::list<entry> threads;
    boost::asio::io_context io;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    boost::thread_group group;
    std::size_t busy = 0;
    // Workers lent and given back that have not left yet: so many leave after their next task.
    std::size_t surplus = 0;
    mutable boost::mutex mutex;
    bool stopping = false;
    boost::function<void(boost::exception_ptr)> on_error;
};

}  // namespace corvane
