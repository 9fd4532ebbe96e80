/*
 * Runs posted tasks on threads that each loop in io.run, with one mutex over the thread lists, the
 * busy count and the stop flags. A worker leaves when end_task throws interrupt_exeption, which
 * unwinds out of io.run and ends the loop in worker. Its thread pointer moves from `threads` to
 * `retired` first, so that either reap_retired or a stop can still join it. Stopping sets the flag
 * and halts the context under the mutex, then joins without it, since a finishing task needs the
 * mutex too.
 */
#include "KrThreadPool.h"

#include "KrTrivialLog.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <iostream>
#include <string>

namespace corvane {

namespace {

// One report per failure on one line: the diagnostic text spans several lines.
std::string one_line(std::string text) {
    // Trailing line ends go first, so that they leave no separator at the end: "a\nb\n" becomes "a
    // | b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += " | ";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Allocated once and never freed, so a worker still running while statics are destroyed finds it
// intact.
boost::mutex& leave_hook_mutex() {
    static auto* mutex = new boost::mutex;
    return *mutex;
}

boost::function<void()>& leave_hook() {
    static auto* hook = new boost::function<void()>;
    return *hook;
}

// Copies the hook under its lock and calls the copy outside it, so a hook that blocks does not
// hold up set_leave_hook_for_tests.
void call_leave_hook() {
    boost::function<void()> hook;
    {
        boost::lock_guard<boost::mutex> lock(leave_hook_mutex());
        hook = leave_hook();
    }
    if (hook)
        hook();
}

}  // namespace

// The work guard keeps io.run from returning while the queue is empty; without it idle workers
// would end at once. It needs `io`, which is declared, and so built, before it.
thread_pool::thread_pool(std::size_t threads, boost::function<void(boost::exception_ptr)> on_error)
    : work(std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          io.get_executor())),
      on_error(std::move(on_error)) {
    boost::lock_guard<boost::mutex> lock(mutex);
    add_threads(threads);
}

thread_pool::~thread_pool() { stop(); }

// The caller holds `mutex`. A new thread may run a task before its entry is listed, but end_task
// waits for the mutex and so finds the entry.
void thread_pool::add_threads(std::size_t n) {
    if (stopping || n == 0)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        boost::thread* thread = group.create_thread([this] { worker(); });
        threads.push_back(entry{thread, false, false});
    }
}

void thread_pool::begin_task() {
    boost::lock_guard<boost::mutex> lock(mutex);
    ++busy;
}

// The path of a task that threw: it lowers the count without looking at the marks, so a marked
// worker stays until a later task returns normally.
void thread_pool::abandon_task() {
    boost::lock_guard<boost::mutex> lock(mutex);
    --busy;
}

void thread_pool::end_task() {
    boost::unique_lock<boost::mutex> lock(mutex);
    --busy;
    // While stopping, the worker keeps its entry and returns normally; the stopped context then
    // ends its io.run.
    if (stopping)
        return;
    const auto self = boost::this_thread::get_id();
    const auto it = std::find_if(threads.begin(), threads.end(),
                                 [&](const entry& e) { return e.thread->get_id() == self; });
    if (it == threads.end() || !(it->leave || it->released))
        return;
    // The workers that left before this one have ended by now, or are about to.
    reap_retired();
    // The thread stays in the group until it is joined: by the next post or release once it
    // has ended, or by stop.
    retired.push_back(it->thread);
    threads.erase(it);
    // Unlocked before the hook runs: the hook may block, and a post or a stop needs the mutex
    // meanwhile.
    lock.unlock();
    call_leave_hook();
    // task_wrapper calls end_task outside its try block, so this exception does not reach
    // abandon_task and `busy` is lowered once.
    throw interrupt_exeption();
}

void thread_pool::reap() {
    boost::lock_guard<boost::mutex> lock(mutex);
    if (!stopping)
        reap_retired();
}

// The caller holds `mutex`, so the join waits zero milliseconds: a thread that has not ended stays
// listed for a later pass. remove_thread only takes the pointer out of the group, hence the
// delete.
void thread_pool::reap_retired() {
    for (auto it = retired.begin(); it != retired.end();) {
        boost::thread* thread = *it;
        if (!thread->try_join_for(boost::chrono::milliseconds(0))) {
            ++it;
            continue;
        }
        group.remove_thread(thread);
        delete thread;
        it = retired.erase(it);
    }
}

void thread_pool::resize(std::size_t count) {
    boost::lock_guard<boost::mutex> lock(mutex);
    if (!stopping)
        reap_retired();
    // Marked workers still hold places, so clearing comes first. From 5 workers, resize(3) marks
    // the two oldest; a resize(4) before they leave clears both marks and sets one again.
    for (entry& e : threads)
        e.leave = false;
    const std::size_t current = places();
    if (current < count) {
        add_threads(count - current);
    } else if (count < current) {
        std::size_t surplus = current - count;
        for (auto it = threads.begin(); it != threads.end() && surplus > 0; ++it) {
            if (it->released)
                continue;
            it->leave = true;
            --surplus;
        }
    }
}

bool thread_pool::release_worker(boost::thread::id worker) {
    try {
        boost::lock_guard<boost::mutex> lock(mutex);
        if (!stopping)
            reap_retired();
        const auto it = std::find_if(threads.begin(), threads.end(), [&](const entry& e) {
            return !e.released && e.thread->get_id() == worker;
        });
        if (it == threads.end())
            return false;
        // A worker marked to leave gives up a place that was going anyway. The new worker comes
        // first: when none can be started, this one keeps its place.
        if (!it->leave)
            add_threads(1);
        // `it` is still valid after add_threads, because appending to a std::list moves no
        // element. The entry stays listed until end_task sees this flag.
        it->released = true;
        it->leave = false;
        return true;
    } catch (...) {
        // A cancel calls this, from destructors too: the failure is told, never thrown.
        try {
            // Building the message may throw as well, hence the try of its own.
            media::log_failure("A worker held by a cancelled task keeps its place: no new worker can be started: " +
                               one_line(boost::current_exception_diagnostic_information(true)));
        } catch (...) {
        }
        return false;
    }
}

// The caller holds `mutex`. Four entries of which one is released give three places.
std::size_t thread_pool::places() const {
    return static_cast<std::size_t>(
        std::count_if(threads.begin(), threads.end(), [](const entry& e) { return !e.released; }));
}

std::list<boost::thread*> thread_pool::unjoined() const {
    std::list<boost::thread*> left;
    for (const entry& e : threads)
        left.push_back(e.thread);
    left.insert(left.end(), retired.begin(), retired.end());
    return left;
}

// Still true on a repeated call until `joined` is set, so a stop after a bounded one that gave up
// joins the rest.
bool thread_pool::begin_stop() {
    if (stopping && joined)
        return false;
    stopping = true;
    // Under the lock, so that whoever sees `stopping` knows no new task will start.
    work.reset();
    // Dropping the guard alone would let the workers empty the queue first; this makes them return
    // after their current task.
    io.stop();
    return true;
}

void thread_pool::stop() {
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        if (!begin_stop())
            return;
    }
    // Joined without the mutex: a worker in end_task waits for it, and holding it here would
    // deadlock.
    group.join_all();
    boost::lock_guard<boost::mutex> lock(mutex);
    joined = true;
}

bool thread_pool::stop_until(std::chrono::steady_clock::time_point deadline) {
    std::list<boost::thread*> left;
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        if (!begin_stop())
            return true;
        // Once stopping, no thread is added or deleted: the pointers stay valid.
        left = unjoined();
    }
    // Carries the deadline over to Boost's clock as time left. A past deadline gives a negative
    // rest, so only threads that have already ended are joined.
    const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    const auto limit = boost::chrono::steady_clock::now() + boost::chrono::nanoseconds(remaining.count());
    // One limit serves the whole list: with 2 s left, a first join taking 1.5 s leaves 0.5 s for
    // the others.
    for (boost::thread* thread : left) {
        // Joined by an earlier bounded stop: nothing to wait for.
        if (thread->joinable() && !thread->try_join_until(limit))
            return false;
    }
    boost::lock_guard<boost::mutex> lock(mutex);
    joined = true;
    return true;
}

std::size_t thread_pool::busy_tasks() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return busy;
}

bool thread_pool::stopped() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return stopping;
}

std::size_t thread_pool::thread_count() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return places();
}

// A stop joins the retired threads without emptying `retired`, so `joined` decides the answer
// afterwards.
std::size_t thread_pool::unjoined_workers() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return joined ? 0 : retired.size();
}

void thread_pool::set_leave_hook_for_tests(boost::function<void()> hook) {
    boost::lock_guard<boost::mutex> lock(leave_hook_mutex());
    leave_hook() = std::move(hook);
}

// An exception from a task ends io.run but does not stop the context, so the loop can simply call
// it again.
void thread_pool::worker() {
    for (;;) {
        try {
            boost::system::error_code error;
            io.run(error);
            if (!error)
                return;  // the context was stopped
            throw boost::system::system_error(error);
        } catch (const interrupt_exeption&) {
            return;
        } catch (...) {
            std::cerr << one_line("Unexpected exception in working thread: " +
                                  boost::diagnostic_information(boost::current_exception(), true))
                      << std::endl;
            // Runs on the failing worker without the mutex, so several workers may be in the
            // handler at once.
            if (on_error)
                on_error(boost::current_exception());
        }
    }
}

}  // namespace corvane
