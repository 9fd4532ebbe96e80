#pragma once
// The byte sink every download writes into: the transport never knows where a body ends up.
// Wrapping streams hold the next one by shared pointer and forward to it, so a body can be
// hashed, counted and decoded on its way to memory or a file.
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {

class OutputStream {
public:
    virtual ~OutputStream();
    // Returns how many of the `length` bytes were taken.
    virtual std::uint64_t write(std::uint64_t length, const char* data) = 0;
    virtual void close() = 0;
    virtual void flush() = 0;
};

// Everything written so far compared with an expected digest.
class CheckedOutputStream : public OutputStream {
public:
    virtual bool check() = 0;

    // `expectedHex` must name 16 bytes; throws std::invalid_argument otherwise.
    static boost::shared_ptr<CheckedOutputStream> createMd5CheckStream(const boost::shared_ptr<OutputStream>& inner,
                                                                       const std::string& expectedHex);
    static boost::shared_ptr<CheckedOutputStream> createMd5CheckStream(const boost::shared_ptr<OutputStream>& inner,
                                                                       const unsigned char (&expected)[16]);
};

// The digest of everything written so far, readable at any time.
class HashOutputStream : public OutputStream {
public:
    virtual std::vector<unsigned char> hash() = 0;

    static boost::shared_ptr<HashOutputStream> createMd5HashStream(const boost::shared_ptr<OutputStream>& inner);
};

// Collects a body in a string stream its creator reads back. Takes every byte it is given.
class StringOutputStream : public OutputStream {
public:
    explicit StringOutputStream(boost::shared_ptr<std::stringstream> stream);

    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    void flush() override;

private:
    boost::shared_ptr<std::stringstream> stream;
};

// Text of hexadecimal digit pairs as bytes; an odd length or a non-hex character throws
// std::invalid_argument "HexToBytes: invalid hex string".
std::vector<unsigned char> HexToBytes(const std::string& text);

}  // namespace corvane
