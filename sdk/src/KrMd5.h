#pragma once
// Incremental MD5 digest (RFC 1321) over a plain state record owned by the caller.
// To read a digest while hashing goes on, finish a copy of the record.
#include <cstdint>

namespace corvane {

struct md5_state {
    std::uint32_t count[2];  // bits appended so far, low word first
    std::uint32_t abcd[4];   // chaining values A, B, C, D
    unsigned char buf[64];   // the block being filled
};

// Starts a digest.
void md5_init(md5_state* state);
// Adds `count` bytes; a count of 0 or less does nothing.
void md5_append(md5_state* state, const unsigned char* data, int count);
// Pads, closes and writes the 16-byte digest; the record must be initialised again before
// reuse.
void md5_finish(md5_state* state, unsigned char digest[16]);
// The block transform of one 64-byte block into A, B, C, D.
void md5_process(md5_state* state, const unsigned char* block);

}  // namespace corvane
