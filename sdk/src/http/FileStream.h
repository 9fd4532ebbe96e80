#pragma once
// Bodies written to a file: from scratch, or continuing an earlier download at a given
// offset; the lazy form creates the file only when the first byte arrives, so a download
// that delivers nothing leaves nothing behind.
#include "OutputStream.h"

#include <cstdio>

namespace corvane {

class FileStream : public OutputStream {
public:
    // Offset 0 creates or empties the file (and its folders); another offset sets the size of
    // the existing file to exactly `offset` and appends from there. Throws
    // errors::invalid_operation naming "boost::filesystem::resize_file" or "kr_fopen".
    FileStream(const std::string& path, std::uint64_t offset);

    // Short when the file is closed or fwrite failed.
    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    // Throws errors::invalid_operation naming "fflush" when buffered bytes cannot be written
    // (a full disk): a body must not end as success with bytes missing.
    void flush() override;

private:
    std::string path;
    boost::shared_ptr<FILE> file;
};

class FileStreamLazy : public OutputStream {
public:
    FileStreamLazy(std::string path, std::uint64_t offset);
    // Closes the file even when another holder keeps the FileStream.
    ~FileStreamLazy() override;

    // The first call makes the FileStream; its exception leaves the call and the next write
    // tries again.
    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    void flush() override;

private:
    std::string path;
    std::uint64_t offset;
    boost::shared_ptr<FileStream> file;
};

}  // namespace corvane
