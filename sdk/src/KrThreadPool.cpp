#include "KrThreadPool.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <iostream>
#include <string>

namespace corvane {

namespace {

// One report per failure on one line: the diagnostic text spans several lines.
std::string one_line(std::string text) {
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

boost::mutex& leave_hook_mutex() {
    static auto* mutex = new boost::mutex;
    return *mutex;
}

boost::function<void()>& leave_hook() {
    static auto* hook = new boost::function<void()>;
    return *hook;
}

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

thread_pool::thread_pool(std::size_t threads, boost::function<void(boost::exception_ptr)> on_error)
    : work(std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          io.get_executor())),
      on_error(std::move(on_error)) {
    boost::lock_guard<boost::mutex> lock(mutex);
    add_threads(threads);
}

thread_pool::~thread_pool() { stop(); }

void thread_pool::add_threads(std::size_t n) {
    if (stopping || n == 0)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        boost::thread* thread = group.create_thread([this] { worker(); });
        threads.push_back(entry{thread, false});
    }
}

void thread_pool::begin_task() {
    boost::lock_guard<boost::mutex> lock(mutex);
    ++busy;
}

void thread_pool::abandon_task() {
    boost::lock_guard<boost::mutex> lock(mutex);
    --busy;
}

void thread_pool::end_task() {
    boost::unique_lock<boost::mutex> lock(mutex);
    --busy;
    if (stopping)
        return;
    const auto self = boost::this_thread::get_id();
    const auto it = std::find_if(threads.begin(), threads.end(),
                                 [&](const entry& e) { return e.thread->get_id() == self; });
    if (it == threads.end() || !it->leave)
        return;
    // The thread stays in the group: stop joins it, or resize reaps it once it has ended.
    retired.push_back(it->thread);
    threads.erase(it);
    lock.unlock();
    call_leave_hook();
    throw interrupt_exeption();
}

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
    for (entry& e : threads)
        e.leave = false;
    const std::size_t current = threads.size();
    if (current < count) {
        add_threads(count - current);
    } else if (count < current) {
        std::size_t surplus = current - count;
        for (auto it = threads.begin(); it != threads.end() && surplus > 0; ++it, --surplus)
            it->leave = true;
    }
}

void thread_pool::stop() {
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        if (stopping)
            return;
        stopping = true;
        // Under the lock, so that whoever sees `stopping` knows no new task will start.
        work.reset();
        io.stop();
    }
    group.join_all();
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
    return threads.size();
}

void thread_pool::set_leave_hook_for_tests(boost::function<void()> hook) {
    boost::lock_guard<boost::mutex> lock(leave_hook_mutex());
    leave_hook() = std::move(hook);
}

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
            if (on_error)
                on_error(boost::current_exception());
        }
    }
}

}  // namespace corvane
