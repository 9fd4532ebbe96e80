/*
 * Grows a heap block on demand and hands it out again for smaller requests.
 */
#include "KrFixedBuffer.h"

#include <boost/throw_exception.hpp>

#include <cstdlib>
#include <limits>
#include <new>

namespace corvane {
namespace utils {

unsigned char* fixed_memory_buffer::get_buffer(std::uint64_t wanted) {
    if (capacity < wanted) {
        void* grown = wanted <= std::numeric_limits<std::size_t>::max()
                          ? std::realloc(data, static_cast<std::size_t>(wanted))
                          : nullptr;
        if (!grown) BOOST_THROW_EXCEPTION(std::bad_alloc());
        // Stored only after the null check, since a failed realloc leaves the old block allocated.
        data = static_cast<unsigned char*>(grown);
        capacity = wanted;
    }
    // Asking for 4096 and then 100 leaves capacity 4096, size 100.
    size = wanted;
    return data;
}

void fixed_memory_buffer::release() {
    std::free(data);
    data = nullptr;
    capacity = 0;
    size = 0;
}

}  // namespace utils
}  // namespace corvane
