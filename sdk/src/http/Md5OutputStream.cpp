/*
 * Feeds each write into a running MD5 state, then hands the same bytes to the inner stream if
 * there is one. The factories build either a stream that compares the digest with 16 expected
 * bytes or one that returns the digest. The state takes no lock here, so writes must come one at a
 * time and in data order.
 */
#include "Md5OutputStream.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace corvane {

namespace {

// md5_append takes a signed count; larger writes go in slices.
void appendAll(md5_state& md5, std::uint64_t length, const char* data) {
    while (length > 0) {
        // The digest does not depend on where the data is cut. With a 32-bit int, 5,000,000,000
        // bytes go in as two slices of 2,147,483,647 and one of 705,032,706.
        const auto slice = static_cast<int>(std::min<std::uint64_t>(length, std::numeric_limits<int>::max()));
        md5_append(&md5, reinterpret_cast<const unsigned char*>(data), slice);
        data += slice;
        length -= static_cast<std::uint64_t>(slice);
    }
}

}  // namespace

boost::shared_ptr<CheckedOutputStream> CheckedOutputStream::createMd5CheckStream(
    const boost::shared_ptr<OutputStream>& inner, const std::string& expectedHex) {
    const std::vector<unsigned char> bytes = HexToBytes(expectedHex);
    // Exactly 32 hex digits pass. Odd length or a non-hex character has already thrown inside
    // HexToBytes, with that function's own message.
    if (bytes.size() != 16)
        throw std::invalid_argument("CheckedOutputStream::createMd5CheckStream: invalid hex string");
    unsigned char expected[16];
    std::copy(bytes.begin(), bytes.end(), expected);
    return createMd5CheckStream(inner, expected);
}

boost::shared_ptr<CheckedOutputStream> CheckedOutputStream::createMd5CheckStream(
    const boost::shared_ptr<OutputStream>& inner, const unsigned char (&expected)[16]) {
    return boost::make_shared<CheckedOutputStreamMD5>(inner, expected);
}

boost::shared_ptr<HashOutputStream> HashOutputStream::createMd5HashStream(const boost::shared_ptr<OutputStream>& inner) {
    return boost::make_shared<Md5HashOutputStream>(inner);
}

CheckedOutputStreamMD5::CheckedOutputStreamMD5(boost::shared_ptr<OutputStream> inner,
                                               const unsigned char (&expected)[16])
    : inner(std::move(inner)) {
    std::memcpy(this->expected, expected, sizeof(this->expected));
    md5_init(&md5);
}

std::uint64_t CheckedOutputStreamMD5::write(std::uint64_t length, const char* data) {
    appendAll(md5, length, data);
    return inner ? inner->write(length, data) : length;
}

void CheckedOutputStreamMD5::close() {
    if (inner)
        inner->close();
}

void CheckedOutputStreamMD5::flush() {
    if (inner)
        inner->flush();
}

bool CheckedOutputStreamMD5::check() {
    unsigned char digest[16];
    // This finishes the member state itself, unlike Md5HashOutputStream::hash, so all writes must
    // come before it.
    md5_finish(&md5, digest);
    return std::memcmp(digest, expected, sizeof(digest)) == 0;
}

Md5HashOutputStream::Md5HashOutputStream(boost::shared_ptr<OutputStream> inner) : inner(std::move(inner)) {
    md5_init(&md5);
}

std::uint64_t Md5HashOutputStream::write(std::uint64_t length, const char* data) {
    appendAll(md5, length, data);
    return inner ? inner->write(length, data) : length;
}

void Md5HashOutputStream::close() {
    if (inner)
        inner->close();
}

void Md5HashOutputStream::flush() {
    if (inner)
        inner->flush();
}

std::vector<unsigned char> Md5HashOutputStream::hash() {
    // md5_finish alters the state it is given. Thanks to the copy, two calls with no write between
    // them return the same 16 bytes.
    md5_state copy = md5;
    unsigned char digest[16];
    md5_finish(&copy, digest);
    return std::vector<unsigned char>(digest, digest + 16);
}

}  // namespace corvane
