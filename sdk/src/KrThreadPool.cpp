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

// The pool whose worker runs on this thread, if any.
thread_local thread_pool* current_pool = nullptr;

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
    if (it == threads.end())
        return;
    if (!it->leave) {
        if (surplus == 0)
            return;
        --surplus;
    }
    boost::thread* thread = it->thread;
    group.remove_thread(thread);
    threads.erase(it);
    // Nobody joins a worker that left: release its thread object here.
    thread->detach();
    delete thread;
    lock.unlock();
    throw interrupt_exeption();
}

bool thread_pool::lend_worker() {
    boost::lock_guard<boost::mutex> lock(mutex);
    if (stopping)
        return false;
    // A worker given back that has not left yet stays instead of a new one.
    if (surplus > 0) {
        --surplus;
        return true;
    }
    const std::size_t before = threads.size();
    add_threads(1);
    return threads.size() > before;
}

void thread_pool::take_back_worker() {
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        ++surplus;
        if (stopping)
            return;
    }
    // A task that ends soon, so that a surplus worker leaves also while the queue is idle.
    post([] {});
}

thread_pool::worker_loan::worker_loan() {
    thread_pool* pool = current_pool;
    if (!pool)
        return;
    try {
        if (pool->lend_worker())
            pool_ = pool;
    } catch (const boost::thread_resource_error&) {
        // No thread to spare: the task keeps its worker, as without a loan.
    }
}

thread_pool::worker_loan::~worker_loan() {
    if (!pool_)
        return;
    try {
        pool_->take_back_worker();
    } catch (...) {
        // The empty task could not be queued: the surplus worker leaves after the next task
        // that ends instead.
    }
}

void thread_pool::resize(std::size_t count) {
    boost::lock_guard<boost::mutex> lock(mutex);
    for (entry& e : threads)
        e.leave = false;
    const std::size_t current = group.size();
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
    return threads.size() > surplus ? threads.size() - surplus : 0;
}

void thread_pool::worker() {
    current_pool = this;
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
