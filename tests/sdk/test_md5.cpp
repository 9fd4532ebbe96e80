/*
 * Checks the incremental MD5 functions against known digests and against OpenSSL. Most digests
 * come from md5_in_pieces, which keeps the required order of init, appends and finish while
 * varying how the data is cut up. The last two tests work on the state record itself, comparing it
 * byte by byte and copying it halfway through a message.
 */
#include "KrMd5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// The high half of each byte comes first: 0xd4 gives "d4".
std::string hex(const unsigned char digest[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Appends `data` in pieces of `piece` bytes (the whole at once when 0).
std::string md5_in_pieces(const std::string& data, std::size_t piece) {
    md5_state state;
    md5_init(&state);
    // For empty data piece stays 0, which is harmless because the loop below is then never
    // entered.
    if (piece == 0)
        piece = data.size();
    // The last piece may be shorter: 65 bytes in pieces of 64 go in as 64 and 1.
    for (std::size_t at = 0; at < data.size(); at += piece)
        md5_append(&state, bytes(data) + at, static_cast<int>(std::min(piece, data.size() - at)));
    unsigned char digest[16];
    md5_finish(&state, digest);
    return hex(digest);
}

std::string openssl_md5(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr), 1);
    EXPECT_EQ(length, 16u);
    return hex(digest);
}

TEST(Md5, Rfc1321TestSuite) {
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : suite)
        EXPECT_EQ(md5_in_pieces(message, 0), digest) << '"' << message << '"';
}

TEST(Md5, PiecesGiveTheSameDigestAsOpenSsl) {
    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 random(1321);
    // Lengths around the block and padding boundaries, and a larger one.
    for (const std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 100003u}) {
        // MD5 padding takes at least one byte plus an eight-byte length: 55 bytes still fit one
        // 64-byte block (55 + 1 + 8), 56 need a second.
        std::string data(length, '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        const std::string expected = openssl_md5(data);
        for (const std::size_t piece : {0u, 1u, 63u, 64u, 65u})
            EXPECT_EQ(md5_in_pieces(data, piece), expected) << length << " bytes in pieces of " << piece;
    }
}

TEST(Md5, EmptyAndNegativeAppendsChangeNothing) {
    md5_state state;
    md5_init(&state);
    md5_append(&state, bytes("abc"), 3);
    md5_state before;
    // Copied as raw bytes so that padding inside the record, if there is some, matches too in the
    // memcmp below.
    std::memcpy(&before, &state, sizeof state);
    md5_append(&state, bytes("xyz"), 0);
    md5_append(&state, bytes("xyz"), -5);
    // A null pointer is allowed as long as the length is 0.
    md5_append(&state, nullptr, 0);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
}

TEST(Md5, FinishingACopyLeavesTheRecordGoing) {
    const std::string head(100, 'h'), tail(37, 't');
    md5_state state;
    md5_init(&state);
    md5_append(&state, bytes(head), static_cast<int>(head.size()));
    // After 100 bytes one block of 64 is done and 36 bytes wait in the record, so a plain copy has
    // to carry those along. Finishing changes the copy only.
    md5_state copy = state;
    unsigned char digest[16];
    md5_finish(&copy, digest);
    EXPECT_EQ(hex(digest), openssl_md5(head));
    md5_append(&state, bytes(tail), static_cast<int>(tail.size()));
    md5_finish(&state, digest);
    EXPECT_EQ(hex(digest), openssl_md5(head + tail));
}

}  // namespace
