/*
 * Splits archive entry names into components and creates the matching folders and files beneath
 * one destination. A name goes through parse_entry_name first; output_tree then walks its parts
 * from a root descriptor, one openat per component, and create_file opens the leaf relative to the
 * folder that walk returned. The root is opened on first use and kept for later entries, while
 * unique_fd closes each folder descriptor as the walk moves on.
 */
#include "KrArchiveTarget.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace archive {

namespace {

boost::system::error_code last_error() {
    return boost::system::error_code(errno, boost::system::system_category());
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The umask as the kernel reports it; reading it with umask() would change it for a moment
// under every other thread. Without /proc the common 022 is assumed.
mode_t process_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is octal text after a tab, which strtoul skips.
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
    return 022;
}

}  // namespace

mode_t extracted_mode(mode_t wanted) {
    // With umask 022, 0777 becomes 0755. With umask 0, 0666 still becomes 0664, because the write
    // bit for others is removed regardless.
    return wanted & 0777 & ~process_umask() & ~mode_t(S_IWOTH);
}

name_status parse_entry_name(const std::string& name, entry_name& out) {
    out = entry_name();
    if (name.empty())
        return name_status::empty;
    if (is_separator(name.front()))
        return name_status::unsafe;
    out.folder = is_separator(name.back());

    std::string part;
    // Runs one step past the last character so that the final component is flushed too. "a//./b"
    // yields a and b.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !is_separator(name[i])) {
            part += name[i];
            continue;
        }
        // Refused wherever it stands, even in "a/../b", which would stay inside; out may already
        // hold earlier parts then.
        if (part == "..")
            return name_status::unsafe;
        if (!part.empty() && part != ".")
            out.parts.push_back(part);
        part.clear();
    }
    return out.parts.empty() ? name_status::empty : name_status::ok;
}

std::string unsafe_name_message(const std::string& name) {
    return "unsafe entry name '" + name + "' refused";
}

FILE* open_file(const std::string& path, const std::string& mode) {
    return std::fopen(path.c_str(), mode.c_str());
}

boost::shared_ptr<FILE> open_shared_file(const std::string& path, const std::string& mode) {
    FILE* file = open_file(path, mode);
    // A shared_ptr built from null with a deleter would still call fclose on the null pointer.
    if (!file)
        return boost::shared_ptr<FILE>();
    return boost::shared_ptr<FILE>(file, &std::fclose);
}

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

unique_fd::~unique_fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

int unique_fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// An empty destination means the current directory, since open() fails on an empty path.
output_tree::output_tree(std::string destination)
    : destination_(destination.empty() ? std::string(".") : std::move(destination)) {}

bool output_tree::open_root(boost::system::error_code& ec) {
    if (root_)
        return true;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(destination_.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        boost::filesystem::create_directories(destination_, ec);
        if (ec)
            return false;
        fd = ::open(destination_.c_str(), flags);
    }
    if (fd < 0) {
        ec = last_error();
        return false;
    }
    root_ = unique_fd(fd);
    return true;
}

unique_fd output_tree::open_folder(const entry_name& name, std::size_t depth,
                                       boost::system::error_code& ec) {
    ec.clear();
    if (!open_root(ec))
        return unique_fd();
    // The walk starts on a duplicate because each step closes the folder it leaves, and root_ must
    // survive for the next entry. At depth 0 the duplicate itself is returned.
    unique_fd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) {
        ec = last_error();
        return unique_fd();
    }
    // O_NOFOLLOW on every component: a link planted in the destination (by an earlier
    // archive or anyone else) must not redirect the walk.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (std::size_t i = 0; i < depth && i < name.parts.size(); ++i) {
        const char* part = name.parts[i].c_str();
        int fd = ::openat(current.get(), part, flags);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST is tolerated because something else may have created the name since the
            // openat; the second openat decides whether it is a usable folder.
            if (::mkdirat(current.get(), part, 0777) != 0 && errno != EEXIST) {
                ec = last_error();
                return unique_fd();
            }
            fd = ::openat(current.get(), part, flags);
        }
        if (fd < 0) {
            ec = last_error();
            return unique_fd();
        }
        // The parent is closed only here, after the child has been opened relative to it.
        current = unique_fd(fd);
    }
    return current;
}

FILE* output_tree::create_file(const unique_fd& folder, const std::string& leaf,
                               boost::system::error_code& ec) {
    ec.clear();
    // An existing file is emptied and keeps its mode; a link at the leaf makes the open fail.
    const int fd = ::openat(folder.get(), leaf.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ec = last_error();
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        // Saved before close, which may overwrite errno.
        ec = last_error();
        ::close(fd);
    }
    return file;
}

std::string output_tree::path_of(const entry_name& name, std::size_t depth) const {
    boost::filesystem::path path(destination_);
    for (std::size_t i = 0; i < depth && i < name.parts.size(); ++i)
        path /= name.parts[i];
    return path.string();
}

}  // namespace archive
}  // namespace corvane
