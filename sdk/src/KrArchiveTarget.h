#pragma once
// Placing archive entries below an extraction folder, shared by the zip and 7z extractors.
// Update packages come from the network, so an entry name is checked before use and the
// folders below the destination are walked one component at a time without following
// symbolic links: an archive cannot make the extractor write outside the destination.
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvane {
namespace archive {

// An entry name split into the components it names below the destination.
struct entry_name {
    std::vector<std::string> parts;  // no "", "." or ".." components
    bool folder = false;             // the name ended with a separator
};

enum class name_status {
    ok,      // parts is not empty
    empty,   // the name names nothing ("" or "./"): the entry is skipped
    unsafe,  // absolute, or with a ".." component: the entry is refused
};

// Splits a UTF-8 entry name at "/" and "\" (archives made on Windows may use either).
name_status parse_entry_name(const std::string& name, entry_name& out);

// The text handed to the delegate for a refused entry name.
std::string unsafe_name_message(const std::string& name);

// Parses the entry name `text` into `name` for an extractor whose delegate takes error
// texts. Returns -1 when the entry is to be extracted, else the entry's result: 0 to skip
// a name that names nothing, 3 (cannot create) once a refused name was reported.
template <class Delegate>
int admit_entry(Delegate& delegate, const std::string& text, entry_name& name) {
    switch (parse_entry_name(text, name)) {
    case name_status::ok:
        return -1;
    case name_status::empty:
        return 0;
    case name_status::unsafe:
        break;
    }
    delegate.error(unsafe_name_message(text));
    return 3;
}

// The permission bits an extracted file is given for the archive's bits `wanted`: never
// setuid, setgid or sticky, masked with the process's umask as a newly created file would be,
// and never writable by others (an update copies extracted files into the program folder).
mode_t extracted_mode(mode_t wanted);

// A C runtime file closed with its owner.
struct file_closer {
    void operator()(FILE* file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<FILE, file_closer>;

// Opens a file by UTF-8 path with a C runtime mode; null on failure.
FILE* open_file(const std::string& path, const std::string& mode);
// The same file, closed with fclose when the last owner lets go.
boost::shared_ptr<FILE> open_shared_file(const std::string& path, const std::string& mode);

// A file descriptor, closed with its owner.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// The destination folder of one extraction. It is created with its ancestors on first use,
// so an archive without entries leaves the file system alone.
class output_tree {
public:
    explicit output_tree(std::string destination);

    // Opens the folder made of the first `depth` components of `name`, creating the
    // destination and every missing folder on the way. An existing component that is a
    // symbolic link or not a folder fails the walk. On failure the handle is empty and
    // `ec` holds the reason.
    unique_fd open_folder(const entry_name& name, std::size_t depth,
                              boost::system::error_code& ec);

    // Creates or truncates `leaf` inside `folder` for binary writing. An existing symbolic
    // link there is not followed: the open fails. Null with `ec` set on failure.
    FILE* create_file(const unique_fd& folder, const std::string& leaf,
                      boost::system::error_code& ec);

    // The UTF-8 path of the first `depth` components of `name` below the destination, for
    // messages.
    std::string path_of(const entry_name& name, std::size_t depth) const;

private:
    bool open_root(boost::system::error_code& ec);

    std::string destination_;
    unique_fd root_;
};

}  // namespace archive
}  // namespace corvane
