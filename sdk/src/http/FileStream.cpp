/*
 * Writes bodies through C stdio. Failures to resize, open or flush are thrown with the failing
 * call and the path attached, while a failed write shows only in the returned count. The lazy form
 * keeps path and offset until its first write builds the real stream, and then forwards to it.
 */
#include "FileStream.h"

#include "KrErrors.h"
#include "KrFileOpen.h"

#include <boost/exception/errinfo_api_function.hpp>
#include <boost/exception/errinfo_file_name.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

namespace corvane {

namespace {

[[noreturn]] void throwFileError(const char* api, const std::string& path, const char* function, const char* file,
                                 int line) {
    errors::invalid_operation e;
    e << boost::errinfo_api_function(api) << boost::errinfo_file_name(path);
    errors::throw_kind(e, function, file, line);
}

// A macro, so that function, file and line are those of the place that failed.
#define THROW_FILE_ERROR(api, path) throwFileError((api), (path), BOOST_CURRENT_FUNCTION, __FILE__, __LINE__)

}  // namespace

FileStream::FileStream(const std::string& path, std::uint64_t offset) : path(path) {
    // Resizing comes before the append open, so writing goes on at the offset: with offset 100, a
    // file of 150 bytes is cut to 100 first. A missing file fails here instead of being created by
    // "ab".
    if (offset != 0) {
        boost::system::error_code ec;
        // The path is UTF-8 and the file system takes it as it is.
        boost::filesystem::resize_file(boost::filesystem::path(path), offset, ec);
        if (ec)
            THROW_FILE_ERROR("boost::filesystem::resize_file", path);
    }
    file = kr_fopen(path, offset != 0 ? "ab" : "wb");
    if (!file || !file.get())
        THROW_FILE_ERROR("kr_fopen", path);
}

std::uint64_t FileStream::write(std::uint64_t length, const char* data) {
    if (!file)
        return 0;
    return std::fwrite(data, 1, static_cast<std::size_t>(length), file.get());
}

void FileStream::close() { file.reset(); }

void FileStream::flush() {
    if (file && std::fflush(file.get()) != 0)
        THROW_FILE_ERROR("fflush", path);
}

FileStreamLazy::FileStreamLazy(std::string path, std::uint64_t offset) : path(std::move(path)), offset(offset) {}

FileStreamLazy::~FileStreamLazy() {
    if (file)
        file->close();
}

std::uint64_t FileStreamLazy::write(std::uint64_t length, const char* data) {
    if (!file)
        file = boost::make_shared<FileStream>(path, offset);
    return file->write(length, data);
}

// The pointer stays set, so a write after close returns 0; building a new stream with offset 0
// would empty the file.
void FileStreamLazy::close() {
    if (file)
        file->close();
}

void FileStreamLazy::flush() {
    if (file)
        file->flush();
}

}  // namespace corvane
