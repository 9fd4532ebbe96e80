/*
 * Opens C streams by path once the folder for the file is in place, and moves whole buffers
 * through them. Wide overloads convert to UTF-8 and end in the narrow ones. A folder failure is
 * logged and returned as false, which kr_fopen turns into an empty pointer.
 */
#include "KrFileOpen.h"

#include "KrFilePath.h"
#include "KrLogError.h"
#include "KrLogText.h"
#include "KrText.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem/operations.hpp>

#include <fcntl.h>

namespace fs = boost::filesystem;

namespace corvane {
namespace {

struct fclose__ {
    void operator()(FILE* file) const {
        // A shared_ptr built from a null FILE and a deleter still calls the deleter, so a failed
        // fopen ends here with null.
        if (file) std::fclose(file);
    }
};

void log_cannot_create(const std::string& path, const std::string& reason) {
    media::log_error(boost::format("Cannot create directories: %1%. Error: %2%") % log_escaped(path) %
                     log_escaped(reason));
}

}  // namespace

int kr_create_exclusive(const char* path, mode_t mode) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool create_parent_directories(const std::string& path) {
    try {
        // A bare name such as a.txt has no parent of its own; made absolute, it yields the current
        // folder.
        const fs::path parent = fs::absolute(fs::path(path), fs::current_path()).parent_path();
        if (path_exists(parent)) return true;
        boost::system::error_code ec;
        if (fs::create_directories(parent, ec)) return true;
        // Another thread or process may have made it between the test and the creation.
        boost::system::error_code ignored;
        if (fs::is_directory(parent, ignored)) return true;
        log_cannot_create(path, ec.message());
    } catch (...) {
        log_cannot_create(path, boost::current_exception_diagnostic_information(true));
    }
    return false;
}

bool create_parent_directories(const std::wstring& path) {
    return create_parent_directories(wide_to_utf8(path));
}

boost::shared_ptr<FILE> kr_fopen(const std::string& path, const std::string& mode) {
    if (!create_parent_directories(path)) return boost::shared_ptr<FILE>();
    return boost::shared_ptr<FILE>(std::fopen(path.c_str(), mode.c_str()), fclose__());
}

boost::shared_ptr<FILE> kr_fopen(const std::wstring& path, const std::wstring& mode) {
    return kr_fopen(wide_to_utf8(path), wide_to_utf8(mode));
}

boost::shared_ptr<FILE> kr_fopen(const std::wstring& path, const std::string& mode) {
    return kr_fopen(wide_to_utf8(path), mode);
}

std::vector<char> read_file_bytes(FILE* file) {
    std::vector<char> bytes;
    if (!file) return bytes;
    char chunk[16384];
    // A 40000-byte file arrives as 16384, 16384 and 7232 bytes; the short last read sets the end
    // flag that stops the loop.
    while (!std::feof(file) && !std::ferror(file)) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

bool write_file_bytes(const std::vector<char>& data, FILE* file) {
    if (!file) return false;
    if (data.empty()) return true;
    // Written as one item of the full size, so a partial write returns 0, not 1.
    return std::fwrite(data.data(), data.size(), 1, file) == 1;
}

}  // namespace corvane
