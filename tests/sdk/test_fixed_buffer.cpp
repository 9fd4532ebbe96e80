/*
 * Checks a growable byte block that keeps its contents when it grows, reuses its memory for
 * smaller requests and survives a failed allocation unchanged. Pointers from get_buffer are
 * compared across calls to tell reuse from reallocation.
 */
#include "KrFixedBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// A failed growth must be reported, not abort the sanitizer build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

using corvane::utils::fixed_memory_buffer;

namespace {
// Frees the block with std::free when a test ends, also after a failed assertion, so data must
// come from the malloc family.
struct owned_buffer : fixed_memory_buffer {
    ~owned_buffer() { std::free(data); }
};
}  // namespace

TEST(FixedMemoryBuffer, GrowsExactlyAndNeverShrinks) {
    owned_buffer b;
    EXPECT_EQ(b.get_buffer(0), nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.size, 0u);

    unsigned char* first = b.get_buffer(16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.capacity, 16u);
    std::memcpy(first, "0123456789abcdef", 16);

    // Smaller and equal requests reuse the block untouched.
    EXPECT_EQ(b.get_buffer(4), first);
    EXPECT_EQ(b.size, 4u);
    EXPECT_EQ(b.capacity, 16u);
    EXPECT_EQ(b.get_buffer(16), first);
    EXPECT_EQ(std::memcmp(first, "0123456789abcdef", 16), 0);

    // One byte more grows to exactly that size and keeps the contents.
    unsigned char* grown = b.get_buffer(17);
    EXPECT_EQ(b.capacity, 17u);
    EXPECT_EQ(b.size, 17u);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
}

TEST(FixedMemoryBuffer, FailedGrowthKeepsTheOldBlock) {
    owned_buffer b;
    unsigned char* block = b.get_buffer(8);
    // Seven letters and the terminator fill the 8 bytes exactly, so the string comparison below
    // stays inside the block.
    std::memcpy(block, "keepme!", 8);
    EXPECT_THROW(b.get_buffer(std::uint64_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.capacity, 8u);
    EXPECT_EQ(b.size, 8u);
    EXPECT_STREQ(reinterpret_cast<char*>(b.data), "keepme!");
    // At the top of the range, any rounding up would wrap to a small size and seem to succeed.
    EXPECT_THROW(b.get_buffer(UINT64_MAX), std::bad_alloc);
    EXPECT_EQ(b.data, block);
}

TEST(FixedMemoryBuffer, ReleaseFreesAndResets) {
    fixed_memory_buffer b;
    b.get_buffer(32);
    b.release();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.size, 0u);
    // A second release must find nothing left to free.
    b.release();
}
