#pragma once
// C-heap allocators for writable packets: blocks come from malloc and go back to free, and an
// allocation that fails is an SDK error rather than a null pointer.
#include "KrErrors.h"

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace corvane {
namespace Allocator {

template <class T>
struct DefaultBufferAllocator {
    // A block of count elements; errors::bad_alloc when the heap refuses (or the byte count
    // overflows). A count of 0 still gives a block that can be freed.
    static T* AllocBuffer(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) KR_THROW(errors::bad_alloc());
        const std::size_t bytes = count ? count * sizeof(T) : 1;
        void* block = std::malloc(bytes);
        if (!block) KR_THROW(errors::bad_alloc());
        return static_cast<T*>(block);
    }

    // Frees the block and clears the caller's pointer; a null pointer is fine.
    static void FreeBuffer(T** buffer) {
        if (!buffer) return;
        std::free(*buffer);
        *buffer = nullptr;
    }
};

// Arrays of T over a buffer allocator of the DefaultBufferAllocator kind.
template <class T, template <class> class BufferAllocator>
struct DefaultArrayAllocator {
    using value_type = T;
    using buffer_allocator = BufferAllocator<T>;

    static T* allocate(std::size_t count) { return buffer_allocator::AllocBuffer(count); }
    static void release(T** buffer) { buffer_allocator::FreeBuffer(buffer); }
};

}  // namespace Allocator
}  // namespace corvane
