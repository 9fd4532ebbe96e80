#include "KrEncoderRegistry.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cerrno>

#include <sched.h>

namespace corvane {
namespace media {
namespace {

// Double-checked creation: the pointer is read without the lock once it is set.
template <class Registry>
Registry& registry_instance(std::atomic<Registry*>& pointer, boost::mutex& mutex) {
    Registry* registry = pointer.load(std::memory_order_acquire);
    if (registry) return *registry;
    boost::unique_lock<boost::mutex> lock(mutex);
    registry = pointer.load(std::memory_order_relaxed);
    if (!registry) {
        registry = new Registry();
        pointer.store(registry, std::memory_order_release);
    }
    return *registry;
}

std::atomic<unsigned> processor_count_override{0};

// The processors this process may run on (taskset, a container's cpuset), 0 when the system
// cannot tell. A machine with more processors than the default set holds needs a larger set.
unsigned usable_processors() {
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int got = sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0) return static_cast<unsigned>(count);
        if (error != EINVAL) return 0;
    }
    return 0;
}

}  // namespace

audio_encoder_registry& audio_encoder_registry::instance() {
    static std::atomic<audio_encoder_registry*> pointer{nullptr};
    static boost::mutex mutex;
    return registry_instance(pointer, mutex);
}

video_encoder_registry& video_encoder_registry::instance() {
    static std::atomic<video_encoder_registry*> pointer{nullptr};
    static boost::mutex mutex;
    return registry_instance(pointer, mutex);
}

unsigned processor_count() {
    if (const unsigned forced = processor_count_override.load()) return forced;
    static const unsigned count = [] {
        if (const unsigned usable = usable_processors()) return usable;
        const unsigned all = boost::thread::hardware_concurrency();
        return all > 0 ? all : 1u;
    }();
    return count;
}

unsigned job_pool_size() {
    const unsigned processors = processor_count();
    return processors > 1 ? processors - 1 : 1u;
}

void set_processor_count_for_tests(unsigned count) { processor_count_override = count; }

}  // namespace media
}  // namespace corvane
