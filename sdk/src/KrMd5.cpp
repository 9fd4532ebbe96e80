/*
 * Computes an MD5 digest piece by piece: md5_init sets the state, md5_append takes data in chunks
 * of whatever size, and md5_finish pads through md5_append and writes the result. Full blocks go
 * through md5_process at once, and only an incomplete tail waits in buf. No fill level is stored,
 * because the bit count already implies it.
 */
#include "KrMd5.h"

#include <cstring>

namespace corvane {

namespace {

constexpr std::uint32_t kInit[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// T[i] = floor(2^32 × |sin(i + 1)|).
constexpr std::uint32_t kT[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu, 0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};

// Rotation amounts, four per round.
constexpr int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay between 1 and 31, since a shift by 32 would be undefined; the table holds 4 to 23.
std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint32_t load_le(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void store_le(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

void md5_init(md5_state* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->abcd, kInit, sizeof kInit);
}

void md5_process(md5_state* state, const unsigned char* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load_le(block + 4 * i);

    std::uint32_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int k;
        // Each round reads all 16 words once in its own order: round 1 starts with k = 81 % 16 =
        // 1, then 86 % 16 = 6.
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        // Needs the old b, so it is computed before the four values shift along. Sums wrap modulo
        // 2^32 by design.
        const std::uint32_t next = b + rotl(a + f + x[k] + kT[i], kS[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state->abcd[0] += a;
    state->abcd[1] += b;
    state->abcd[2] += c;
    state->abcd[3] += d;
}

void md5_append(md5_state* state, const unsigned char* data, int count) {
    if (count <= 0)
        return;
    const unsigned char* p = data;
    auto left = static_cast<std::uint32_t>(count);
    // Bytes waiting in buf. This survives a wrap of the low word, because 2^32 bits is a whole
    // number of blocks.
    const std::uint32_t offset = (state->count[0] >> 3) & 63;
    const std::uint32_t bits = left << 3;

    // left << 3 loses the top three bits of left, so they are added to the high word here. A low
    // word smaller than what was just added has wrapped and carries one more.
    state->count[1] += left >> 29;
    state->count[0] += bits;
    if (state->count[0] < bits)
        ++state->count[1];

    if (offset > 0) {
        // With 60 bytes waiting and 10 arriving, copy is 4: the block is completed and processed,
        // and the other 6 bytes start the next one.
        const std::uint32_t copy = offset + left > 64 ? 64 - offset : left;
        std::memcpy(state->buf + offset, p, copy);
        if (offset + copy < 64)
            return;
        p += copy;
        left -= copy;
        md5_process(state, state->buf);
    }
    for (; left >= 64; p += 64, left -= 64)
        md5_process(state, p);
    if (left > 0)
        std::memcpy(state->buf, p, left);
}

void md5_finish(md5_state* state, unsigned char digest[16]) {
    static const unsigned char pad[64] = {0x80};
    unsigned char length[8];
    // The length must be saved before padding, as md5_append counts the padding too.
    store_le(state->count[0], length);
    store_le(state->count[1], length + 4);
    // Fill to 56 bytes mod 64, then the bit count completes the last block.
    md5_append(state, pad, static_cast<int>(((55 - (state->count[0] >> 3)) & 63) + 1));
    // A 3-byte message gets 53 padding bytes, 56 in all, and these 8 complete the block. A 56-byte
    // message gets 64 and ends at 128.
    md5_append(state, length, 8);
    for (int i = 0; i < 4; ++i)
        store_le(state->abcd[i], digest + 4 * i);
}

}  // namespace corvane
