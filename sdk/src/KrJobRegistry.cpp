#include "KrJobRegistry.h"

#include "KrThreadPool.h"

#include <boost/log/trivial.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace corvane {
namespace {

struct registry {
    std::mutex mutex;
    bool ending = false;
    // A wait gave up on the jobs now registered: they are held in calls no cancel reaches.
    bool gave_up = false;
    std::condition_variable ended;
    std::vector<boost::shared_ptr<Controller::Impl>> jobs;
    // What each job does, beside it in `jobs`.
    std::vector<std::string> what;
};

// Lives until the very end of the process: jobs may end during static destruction.
registry& jobs() {
    static registry* instance = new registry;
    return *instance;
}

}  // namespace

job_ticket::job_ticket(boost::shared_ptr<Controller::Impl> controller, std::string what)
    : controller_(std::move(controller)) {
    registry& r = jobs();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.jobs.push_back(controller_);
    r.what.push_back(std::move(what));
}

job_ticket::~job_ticket() {
    registry& r = jobs();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (std::size_t i = 0; i < r.jobs.size(); ++i) {
            if (r.jobs[i] == controller_) {
                r.jobs.erase(r.jobs.begin() + static_cast<std::ptrdiff_t>(i));
                r.what.erase(r.what.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (r.jobs.empty()) r.gave_up = false;
    }
    r.ended.notify_all();
}

bool cancel_all_jobs(std::chrono::milliseconds timeout) {
    registry& r = jobs();
    std::vector<boost::shared_ptr<Controller::Impl>> cancelling;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.ending = true;
        cancelling = r.jobs;
    }
    // Outside the lock: a cancel wakes a parked job, and the wake-up may hold the job's last
    // reference, so the job can end (and its ticket leave the list, under this lock) right here.
    for (const auto& job : cancelling) job->cancel();
    cancelling.clear();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.gave_up) timeout = std::chrono::milliseconds(0);
    const bool all = r.ended.wait_for(lock, timeout, [&r] { return r.jobs.empty(); });
    if (!all) r.gave_up = true;
    return all;
}

namespace {

// What exit() was given, kept by on_exit handlers that run before the pools' statics go.
std::atomic<int> exit_status{EXIT_FAILURE};

void record_exit_status(int status, void*) { exit_status.store(status); }

// Nothing that a held job may touch is destroyed: no exit handler runs.
[[noreturn]] void end_process_now(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

void end_now_if_jobs_remain(int status) {
    if (registered_job_count() != 0) end_process_now(status);
}

void keep_exit_status() {
    // glibc runs on_exit and atexit handlers in the reverse order of their registration.
    if (::on_exit(record_exit_status, nullptr) != 0) BOOST_LOG_TRIVIAL(warning) << "The exit status cannot be kept";
}

pool_turn::pool_turn(boost::shared_ptr<Controller::Impl> controller, thread_pool& pool)
    : controller_(std::move(controller)), slot_(std::make_shared<slot>()) {
    const auto worker = boost::this_thread::get_id();
    // Released only while the turn runs, under the slot's lock: never a worker that has gone
    // back for another task.
    controller_->set_cancel_call([turn = slot_, &pool, worker] {
        std::lock_guard<std::mutex> lock(turn->mutex);
        if (turn->running) pool.release_worker(worker);
    });
}

pool_turn::~pool_turn() {
    {
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->running = false;
    }
    controller_->clear_cancel_call();
}

bool program_ending() {
    registry& r = jobs();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.ending;
}

std::vector<std::string> unended_jobs() {
    registry& r = jobs();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> described;
    for (const std::string& what : r.what) {
        if (!what.empty()) described.push_back(what);
    }
    return described;
}

std::size_t registered_job_count() {
    registry& r = jobs();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.jobs.size();
}

cancel_jobs_at_exit::cancel_jobs_at_exit(thread_pool& pool) : pool_(pool) {
    jobs();
    // The jobs it waits for at exit may still log: made before this static, the logger and its
    // core are destroyed after it.
    boost::log::trivial::logger::get();
}

cancel_jobs_at_exit::~cancel_jobs_at_exit() {
    // The program's own end has usually waited for the jobs already.
    if (!cancel_all_jobs(end_wait)) end_process_now(exit_status.load());
    // The jobs have ended: their workers come back at once.
    if (!pool_.stop_until(std::chrono::steady_clock::now() + end_wait)) end_process_now(exit_status.load());
}

}  // namespace corvane
