#include "KrJobQueue.h"

#include "KrThreadPool.h"

#include <algorithm>
#include <utility>

namespace corvane {

job_queue::job_queue(thread_pool& pool) : pool_(pool) {}

job_queue::~job_queue() {
    // Dropped outside the lock: a job may do a good deal as it goes.
    std::list<entry> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left.swap(line_);
    }
}

job_queue::place job_queue::next_place() { return next_++; }

void job_queue::post(place where, bool begun, boost::function<void()> task) {
    // Made before the lock: from here on nothing that queues the job can fail.
    std::list<entry> node;
    node.push_back(entry{begun, where, std::move(task)});
    std::lock_guard<std::mutex> lock(mutex_);
    // Posted under the lock, and a turn never runs inside the post: no turn can look for this
    // job before it is in line, and a turn that cannot be posted leaves nothing behind.
    pool_.post([this] { run_next(); });
    const auto after = std::find_if(line_.begin(), line_.end(), [&](const entry& e) {
        return e.begun != begun ? begun : e.where > where;
    });
    line_.splice(after, node);
}

std::size_t job_queue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.size();
}

void job_queue::run_next() {
    std::list<entry> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each job in line has a turn of its own still to come: the line is never empty here.
        if (line_.empty()) return;
        taken.splice(taken.end(), line_, line_.begin());
    }
    taken.front().task();
}

}  // namespace corvane
