#include "KrEncoderRegistry.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>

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
    static const unsigned count = boost::thread::hardware_concurrency();
    return count;
}

void set_processor_count_for_tests(unsigned count) { processor_count_override = count; }

}  // namespace media
}  // namespace corvane
