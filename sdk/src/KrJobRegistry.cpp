#include "KrJobRegistry.h"

#include "KrThreadPool.h"

#include <boost/log/trivial.hpp>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace corvane {
namespace {

struct registry {
    std::mutex mutex;
    bool ending = false;
    std::condition_variable ended;
    std::vector<boost::shared_ptr<Controller::Impl>> jobs;
};

// Lives until the very end of the process: jobs may end during static destruction.
registry& jobs() {
    static registry* instance = new registry;
    return *instance;
}

}  // namespace

job_ticket::job_ticket(boost::shared_ptr<Controller::Impl> controller) : controller_(std::move(controller)) {
    registry& r = jobs();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.jobs.push_back(controller_);
}

job_ticket::~job_ticket() {
    registry& r = jobs();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = r.jobs.begin(); it != r.jobs.end(); ++it) {
            if (*it == controller_) {
                r.jobs.erase(it);
                break;
            }
        }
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
    return r.ended.wait_for(lock, timeout, [&r] { return r.jobs.empty(); });
}

bool program_ending() {
    registry& r = jobs();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.ending;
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
    cancel_all_jobs();
    pool_.stop();
}

}  // namespace corvane
