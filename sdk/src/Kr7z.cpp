#include "Kr7z.h"

#include "KrArchiveTarget.h"
#include "KrText.h"

#include <archive.h>
#include <archive_entry.h>
#include <boost/filesystem/exception.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace lzmacxx {

namespace {

// The 7z SDK's result codes, which the messages carry.
constexpr int kErrorData = 1;
constexpr int kErrorMem = 2;
constexpr int kErrorCrc = 3;
constexpr int kErrorUnsupported = 4;
constexpr int kErrorArchive = 16;
constexpr int kErrorNoArchive = 17;

// Read size of the archive input.
constexpr std::size_t kInputBlockSize = 16384;
// Bytes moved per read from an entry.
constexpr std::size_t kCopyBufferSize = 65536;

const char* const kWriteError = "Write file error, line 195";

struct reader_free {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using reader = std::unique_ptr<struct archive, reader_free>;


// A reader over the archive from its start. The descriptor stays ours: libarchive does not
// close what archive_read_open_fd was given.
reader open_reader(int fd, int& code) {
    code = 0;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        code = kErrorArchive;
        return reader();
    }
    reader r(archive_read_new());
    if (!r) {
        code = kErrorMem;
        return reader();
    }
    archive_read_support_format_7zip(r.get());
    if (archive_read_open_fd(r.get(), fd, kInputBlockSize) != ARCHIVE_OK) {
        code = archive_errno(r.get()) == ENOMEM ? kErrorMem : kErrorNoArchive;
        return reader();
    }
    return r;
}

bool header_read(int rc) { return rc == ARCHIVE_OK || rc == ARCHIVE_WARN; }

int header_code(struct archive* a) {
    return archive_errno(a) == ENOMEM ? kErrorMem : kErrorArchive;
}

int data_code(struct archive* a) {
    if (archive_errno(a) == ENOMEM)
        return kErrorMem;
    const char* text = archive_error_string(a);
    const std::string message = text ? text : "";
    if (message.find("CRC") != std::string::npos)
        return kErrorCrc;
    if (message.find("nsupported") != std::string::npos ||
        message.find("encrypted") != std::string::npos)
        return kErrorUnsupported;
    return kErrorData;
}

std::string header_error(int code) {
    return (boost::format("Error %1% while openning archive and reading headers in SzArEx_Open") %
            code).str();
}

std::string extract_error(int code) {
    return (boost::format("Error %1% while extracting in SzArEx_Extract") % code).str();
}

// Permission bits of an extracted file. libarchive gives the archiver's own Unix bits when
// it stored them, else 0666, or 0444 for the read-only attribute. The defaults keep the
// mode the file was created with (the user's umask), minus the write bits when read-only;
// whatever the archive says, extracted_mode has the last word.
mode_t file_mode(mode_t perm, mode_t created) {
    perm &= 0777;
    if (perm == 0666)
        return archive::extracted_mode(created);
    if (perm == 0444)
        return archive::extracted_mode(created & ~mode_t(0222));
    return archive::extracted_mode(perm);
}

// Counts the entries, so that progress can be told as a share of all of them. libarchive
// reads the whole header database with the first entry; a failure after that is damaged
// data, which the extraction pass meets and reports at its entry.
int count_entries(int fd, std::uint64_t& count) {
    count = 0;
    int code = 0;
    const reader r = open_reader(fd, code);
    if (!r)
        return code;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(r.get(), &entry);
        if (header_read(rc)) {
            ++count;
            continue;
        }
        if (rc == ARCHIVE_EOF || count > 0)
            return 0;
        return header_code(r.get());
    }
}

int write_file(DecodeDelegate& delegate, struct archive* a, struct archive_entry* entry,
               archive::output_tree& tree, const archive::entry_name& name, archive::extract_budget& budget) {
    const std::size_t depth = name.parts.size() - 1;
    boost::system::error_code ec;
    const archive::unique_fd folder = tree.open_folder(name, depth, ec);
    if (!folder) {
        delegate.error(ec.message());
        return 3;
    }
    // An output that cannot be opened fails the entry even when it is empty.
    archive::unique_file out(tree.create_file(folder, name.parts.back(), ec));
    if (!out) {
        delegate.error(kWriteError);
        return 3;
    }

    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const la_ssize_t count = archive_read_data(a, buffer.data(), buffer.size());
        if (count < 0) {
            delegate.error(extract_error(data_code(a)));
            return 2;
        }
        if (count == 0)
            break;
        const auto size = static_cast<std::size_t>(count);
        if (!budget.take_bytes(size)) {
            delegate.error(budget.bytes_message());
            return 6;
        }
        if (std::fwrite(buffer.data(), 1, size, out.get()) != size) {
            delegate.error(kWriteError);
            return 3;
        }
    }

    struct stat st;
    if (::fstat(::fileno(out.get()), &st) == 0) {
        // Like the attributes it stands for, a mode that cannot be set is not an error.
        (void)::fchmod(::fileno(out.get()), file_mode(archive_entry_perm(entry), st.st_mode));
    }
    // Buffered bytes reach the disk here; a full disk shows up now.
    if (std::fclose(out.release()) != 0) {
        delegate.error(kWriteError);
        return 3;
    }
    return 0;
}

int extract_entry(DecodeDelegate& delegate, struct archive* a, struct archive_entry* entry,
                  archive::output_tree& tree, archive::extract_budget& budget) {
    std::string name_text;
    try {
        const char* raw = archive_entry_pathname_utf8(entry);
        if (!raw)
            raw = archive_entry_pathname(entry);
        name_text = wide_to_utf8(utf8_to_wide(raw ? raw : ""));  // drops invalid sequences
    } catch (const std::bad_alloc&) {
        delegate.error("Error alloc memory in SzAlloc, line 146");
        return 4;
    }

    archive::entry_name name;
    const int skipped = archive::admit_entry(delegate, name_text, name);
    if (skipped >= 0)
        return skipped;

    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
        boost::system::error_code ec;
        if (!tree.open_folder(name, name.parts.size(), ec)) {
            delegate.error(ec.message());
            return 3;
        }
        return 0;
    }
    // Links could point anywhere and special files have no place in a package.
    if (type != AE_IFREG || archive_entry_hardlink(entry))
        return 0;
    return write_file(delegate, a, entry, tree, name, budget);
}

}  // namespace

boost::shared_ptr<FILE> openSharedFile(const std::u16string& path, const std::string& mode) {
    return archive::open_shared_file(utf16_to_utf8(path), mode);
}

FILE* openFile(const std::u16string& path, const std::string& mode) {
    return archive::open_file(utf16_to_utf8(path), mode);
}

int extract7zArchive(DecodeDelegate& delegate, const std::string& archivePath,
                     const std::string& destination, const ExtractLimits& limits) {
    const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        delegate.error((boost::format("Error %1% with 7z file in InFile_Open") %
                        static_cast<unsigned>(errno)).str());
        return 2;
    }
    const archive::unique_fd input(fd);  // closes the archive on every return
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        delegate.error((boost::format("Error %1% with 7z file in InFile_Open") %
                        static_cast<unsigned>(EISDIR)).str());
        return 2;
    }

    std::uint64_t total = 0;
    int code = count_entries(fd, total);
    if (code != 0) {
        delegate.error(header_error(code));
        return 2;
    }
    archive::extract_budget budget(limits);
    if (!budget.entries_allowed(total)) {
        delegate.error(budget.entries_message());
        return 6;
    }
    const reader r = open_reader(fd, code);
    if (!r) {
        delegate.error(header_error(code));
        return 2;
    }

    archive::output_tree tree(destination);
    try {
        struct archive_entry* entry = nullptr;
        for (std::uint64_t done = 0;;) {
            const int rc = archive_read_next_header(r.get(), &entry);
            if (rc == ARCHIVE_EOF)
                break;
            if (!header_read(rc)) {
                delegate.error(done == 0 ? header_error(header_code(r.get()))
                                         : extract_error(data_code(r.get())));
                return 2;
            }
            const int result = extract_entry(delegate, r.get(), entry, tree, budget);
            if (result != 0)
                return result;
            ++done;
            delegate.progress(static_cast<double>(done) * 100.0 /
                              static_cast<double>(std::max(total, done)));
            if (delegate.cancelled())
                return 1;
        }
    } catch (const boost::filesystem::filesystem_error& e) {
        delegate.error(e.what());
        return 5;
    }
    return 0;
}

}  // namespace lzmacxx
}  // namespace corvane
