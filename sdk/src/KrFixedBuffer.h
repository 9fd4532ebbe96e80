#pragma once
// A reusable scratch block that grows to the largest size ever asked for and never shrinks,
// so that per-frame paths do no heap work once warmed up. The owner frees data().
#include <cstddef>
#include <cstdint>

namespace corvane {
namespace utils {

struct fixed_memory_buffer {
    unsigned char* data = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t size = 0;

    // At least size bytes, contents left as the previous user left them. std::bad_alloc
    // when growth fails; the old block then stays intact.
    unsigned char* get_buffer(std::uint64_t size);
    // Frees the block (for owners that prefer not to call free themselves).
    void release();
};

}  // namespace utils
}  // namespace corvane
