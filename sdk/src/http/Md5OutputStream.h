#pragma once
// MD5 (RFC 1321) of everything that passes, computed on the way to an inner stream (which may
// be absent), so checking a download needs no second pass over its file.
#include "KrMd5.h"
#include "OutputStream.h"

namespace corvane {

class CheckedOutputStreamMD5 : public CheckedOutputStream {
public:
    CheckedOutputStreamMD5(boost::shared_ptr<OutputStream> inner, const unsigned char (&expected)[16]);

    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    void flush() override;
    // Ends the digest: call once.
    bool check() override;

private:
    boost::shared_ptr<OutputStream> inner;
    md5_state md5;
    unsigned char expected[16];
};

class Md5HashOutputStream : public HashOutputStream {
public:
    explicit Md5HashOutputStream(boost::shared_ptr<OutputStream> inner);

    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    void flush() override;
    // Finishes a copy: writing may go on afterwards.
    std::vector<unsigned char> hash() override;

private:
    boost::shared_ptr<OutputStream> inner;
    md5_state md5;
};

}  // namespace corvane
