/*
 * Extracts a zip archive into a folder with minizip, which reads the archive through the stdio
 * callbacks defined here. extractZipArchive walks the entries in archive order; extract_entry
 * reads an entry's header, turns its name into UTF-8 and has it admitted, and extract_file copies
 * the contents out. One output tree and one budget serve the whole walk. A nonzero result from any
 * entry ends the walk and becomes the return value.
 */
#include "KrZip.h"

#include "KrArchiveTarget.h"
#include "KrText.h"

#include <boost/format.hpp>
#include <minizip/unzip.h>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace corvane {
namespace minizipcxx {

namespace {

// Bytes moved per read from an entry.
constexpr std::size_t kCopyBufferSize = 8192;
// Room for an entry name or extra field; longer names are refused rather than cut.
constexpr std::size_t kNameBufferSize = 1024;

// General-purpose flag: the entry name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;
// MS-DOS read-only attribute in the low byte of the external attributes.
constexpr unsigned long kDosReadOnly = 0x1;

// Code page 437, the zip default for names without the UTF-8 flag: bytes 0x80 to 0xFF.
constexpr std::array<char32_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes below 0x80 are ASCII and stay; the others index the table from 0x80. Byte 0x82 takes
// element 2, U+00E9, and leaves as the UTF-8 bytes C3 A9.
std::string cp437_to_utf8(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast 0x82 would be negative and miss the table.
        const auto b = static_cast<unsigned char>(c);
        text += static_cast<wchar_t>(b < 0x80 ? char32_t(b) : kCp437High[b - 0x80]);
    }
    return wide_to_utf8(text);
}

std::string entry_name_utf8(const std::string& raw, unsigned long flags) {
    // The entry's own flag decides how its bytes are read: C3 A9 is U+00E9 with the flag set, but
    // U+251C U+2310 as code page 437.
    if (flags & kUtf8NameFlag)
        return wide_to_utf8(utf8_to_wide(raw));  // drops invalid sequences
    return cp437_to_utf8(raw);
}

// Permission bits of an extracted file: the archiver's Unix bits, always readable by owner
// and group, writable by them unless marked read-only; then as extracted_mode allows.
mode_t file_mode(unsigned long external_attributes) {
    // The Unix mode sits in the upper 16 bits. 0x81ED0000 holds 0100755: the mask leaves 0755, and
    // the group's write bit makes it 0775. With no Unix bits at all the result is 0660, or 0440
    // when marked read-only, before extracted_mode has its say.
    mode_t mode = static_cast<mode_t>((external_attributes >> 16) & 0777);
    mode |= S_IRUSR | S_IRGRP;
    if (!(external_attributes & kDosReadOnly))
        mode |= S_IWUSR | S_IWGRP;
    return archive::extracted_mode(mode);
}

bool is_link(unsigned long external_attributes) {
    // The file type shares the upper 16 bits with the permissions: 0xA1FF0000 holds 0120777, whose
    // type bits 0120000 are S_IFLNK.
    return ((external_attributes >> 16) & S_IFMT) == S_IFLNK;
}

voidpf ZCALLBACK file_open(voidpf, const void* filename, int mode) {
    const char* fmode = nullptr;
    // Reading must be tested first: minizip opens an archive for reading with the EXISTING bit set
    // too, and "r+b" would demand write access to it.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        fmode = "rb";
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        fmode = "r+b";
    else if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        fmode = "wb";
    if (!filename || !fmode)
        return nullptr;
    return openFile(static_cast<const char*>(filename), fmode);
}

uLong ZCALLBACK file_read(voidpf, voidpf stream, void* buf, uLong size) {
    // With an item size of 1 the result is a count of bytes, so a short read reports what did
    // arrive.
    return static_cast<uLong>(std::fread(buf, 1, size, static_cast<FILE*>(stream)));
}

uLong ZCALLBACK file_write(voidpf, voidpf stream, const void* buf, uLong size) {
    return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<FILE*>(stream)));
}

ZPOS64_T ZCALLBACK file_tell(voidpf, voidpf stream) {
    // ftello and fseeko work in off_t, where ftell and fseek are limited to a long.
    return static_cast<ZPOS64_T>(::ftello(static_cast<FILE*>(stream)));
}

long ZCALLBACK file_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    default: return -1;
    }
    // minizip takes 0 as success and anything else as failure, not the new position.
    return ::fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK file_close(voidpf, voidpf stream) {
    return std::fclose(static_cast<FILE*>(stream));
}

int ZCALLBACK file_error(voidpf, voidpf stream) {
    return std::ferror(static_cast<FILE*>(stream));
}

struct zip_closer {
    // unique_ptr does not call its deleter for null, so an archive that failed to open is not
    // closed.
    void operator()(void* handle) const { unzClose(handle); }
};
using zip_handle = std::unique_ptr<void, zip_closer>;


// Closes the open entry on early exits; the normal path closes it itself to check the CRC.
class entry_guard {
public:
    explicit entry_guard(unzFile zip) : zip_(zip) {}
    ~entry_guard() {
        if (zip_)
            unzCloseCurrentFile(zip_);
    }
    // Call it after a read has returned 0, as minizip compares the CRC only for an entry read to
    // its end. Clearing the handle keeps the destructor from closing the entry again.
    int close() {
        const int rc = unzCloseCurrentFile(zip_);
        zip_ = nullptr;
        return rc;
    }

private:
    unzFile zip_;
};

// True for a zip holding nothing but its end record at offset 0. minizip never looks for the
// record there, so it takes such a valid, empty archive for no zip at all.
bool is_empty_zip(const std::string& path) {
    const archive::unique_file file(openFile(path, "rb"));
    // 22 bytes is the fixed part of the end record; a shorter file cannot be an empty zip.
    unsigned char record[22];
    if (!file || std::fread(record, 1, sizeof record, file.get()) != sizeof record)
        return false;
    // Zip numbers are little-endian. Bytes 05 00 at offset 20 give a comment length of 5, so the
    // file must be exactly 27 bytes long.
    const auto u16 = [&](int at) { return unsigned(record[at]) | unsigned(record[at + 1]) << 8; };
    const bool signature = std::memcmp(record, "PK\x05\x06", 4) == 0;
    // The two entry counts, for this disk and for the whole archive, must both be zero.
    if (!signature || u16(8) != 0 || u16(10) != 0)
        return false;
    // Only the archive comment may follow the record.
    return ::fseeko(file.get(), 0, SEEK_END) == 0 && ::ftello(file.get()) == off_t(22 + u16(20));
}

std::string minizip_error(int code, const char* call) {
    return (boost::format("error %1% with zipfile in %2%") % code % call).str();
}

std::string folder_error(const std::string& path, const boost::system::error_code& ec) {
    return (boost::format("can't create directory '%1%', error: %2%") % path % ec).str();
}

// Unpacks the current entry into a new file and returns 0 or the code that ends the extraction.
// The guard and the file handle clean up on the early returns.
int extract_file(UnzipDelegate& delegate, unzFile zip, archive::output_tree& tree,
                 const archive::entry_name& name, unsigned long external_attributes,
                 archive::extract_budget& budget) {
    int rc = unzOpenCurrentFilePassword(zip, nullptr);
    if (rc != UNZ_OK) {
        delegate.error(minizip_error(rc, "unzOpenCurrentFilePassword"));
        return 2;
    }
    entry_guard entry(zip);

    // Every part but the last is a folder: "a/b/c.txt" has three parts, so a/b is opened and c.txt
    // created in it. The name must have at least one part, or the subtraction would wrap.
    const std::size_t depth = name.parts.size() - 1;
    boost::system::error_code ec;
    const archive::unique_fd folder = tree.open_folder(name, depth, ec);
    if (!folder) {
        delegate.error(folder_error(tree.path_of(name, depth), ec));
        return 3;
    }
    archive::unique_file out(tree.create_file(folder, name.parts.back(), ec));
    if (!out) {
        delegate.error((boost::format("can't create file '%1%'") %
                        tree.path_of(name, name.parts.size())).str());
        return 3;
    }

    std::vector<char> buffer(kCopyBufferSize, 0);
    for (;;) {
        const int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0) {
            delegate.error(minizip_error(count, "unzReadCurrentFile"));
            return 2;
        }
        if (count == 0)
            break;
        // Charged with the bytes really unpacked, not the size the header declares, and before the
        // write, so the block that exceeds the budget is not written.
        if (!budget.take_bytes(static_cast<std::uint64_t>(count))) {
            delegate.error(budget.bytes_message());
            return 7;
        }
        // The block is written as one item, so the result is 1 or 0. count is above zero here; a
        // zero-sized item would also return 0 and look like a failure.
        if (std::fwrite(buffer.data(), static_cast<std::size_t>(count), 1, out.get()) < 1) {
            delegate.error("error in writing extracted file");
            return 6;
        }
    }
    // minizip compares the CRC only here: a damaged entry must not pass as extracted.
    rc = entry.close();
    if (rc != UNZ_OK) {
        delegate.error(minizip_error(rc, "unzCloseCurrentFile"));
        return 2;
    }

    // Through the descriptor: the path could name something else by now.
    if (::fchmod(::fileno(out.get()), file_mode(external_attributes)) != 0) {
        // errno is taken before another call can change it. The failure is only reported; the
        // entry still goes on to its normal end.
        const boost::system::error_code pec(errno, boost::system::system_category());
        delegate.error((boost::format("permissions error: %1%") % pec.message()).str());
    }
    // Buffered bytes reach the disk here; a full disk shows up now, not as a short fwrite.
    if (std::fclose(out.release()) != 0) {
        // release() has already given up the handle, so the file is not closed a second time on
        // this return.
        delegate.error("error in writing extracted file");
        return 6;
    }
    return 0;
}

// Handles the entry minizip currently stands on. 0 means extracted or skipped, and the walk goes
// on; any other value ends it.
int extract_entry(UnzipDelegate& delegate, unzFile zip, archive::output_tree& tree,
                  archive::extract_budget& budget) {
    try {
        unz_file_info64 info;
        std::array<char, kNameBufferSize> name_buffer{};
        std::array<char, kNameBufferSize> extra_buffer{};
        const int rc = unzGetCurrentFileInfo64(zip, &info, name_buffer.data(), name_buffer.size(),
                                               extra_buffer.data(), extra_buffer.size(), nullptr, 0);
        if (rc != UNZ_OK) {
            delegate.error(minizip_error(rc, "unzGetCurrentFileInfo"));
            return 2;
        }
        // minizip leaves the buffer unterminated when the name fills it.
        if (info.size_filename >= name_buffer.size()) {
            delegate.error((boost::format("entry name of %1% bytes is too long") %
                            info.size_filename).str());
            return 3;
        }
        // Cuts the name at an embedded NUL and otherwise takes size_filename bytes, which the
        // check above keeps inside the buffer.
        const std::string raw(name_buffer.data(), ::strnlen(name_buffer.data(), info.size_filename));
        const std::string name_text = entry_name_utf8(raw, info.flag);

        archive::entry_name name;
        // A negative result means go on, with name filled in. Any other is this entry's final
        // result, so 0 skips it without ending the walk.
        const int skipped = archive::admit_entry(delegate, name_text, name);
        if (skipped >= 0)
            return skipped;

        if (name.folder) {
            boost::system::error_code ec;
            // All parts are folders here, so the depth is the full count, not one less as for a
            // file. The folder is opened only to make sure it exists.
            if (!tree.open_folder(name, name.parts.size(), ec)) {
                delegate.error(folder_error(tree.path_of(name, name.parts.size()), ec));
                return 3;
            }
            return 0;
        }
        // A link could point anywhere; packages have no business carrying them.
        if (is_link(info.external_fa))
            return 0;
        return extract_file(delegate, zip, tree, name, info.external_fa, budget);
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception, such as a failed allocation, end the extraction
        // with code 1.
        delegate.error(e.what());
        return 1;
    }
}

}  // namespace

FILE* openFile(const std::string& path, const std::string& mode) {
    return archive::open_file(path, mode);
}

boost::shared_ptr<FILE> openSharedFile(const std::string& path, const std::string& mode) {
    return archive::open_shared_file(path, mode);
}

void fillFileFunc64(zlib_filefunc64_def* def) {
    def->zopen64_file = &file_open;
    def->zread_file = &file_read;
    def->zwrite_file = &file_write;
    def->ztell64_file = &file_tell;
    def->zseek64_file = &file_seek;
    def->zclose_file = &file_close;
    def->zerror_file = &file_error;
    // The callbacks ignore their first argument, so there is no context to pass.
    def->opaque = nullptr;
}

// Returns 0 on success, 1 for an exception, 2 for a minizip error, 3 for a name, folder or file
// that cannot be used, 4 when the archive does not open, 5 when cancelled, 6 for a failed write
// and 7 when a limit is exceeded. Code 4 comes without a call to delegate.error. admit_entry can
// add results of its own.
int extractZipArchive(UnzipDelegate& delegate, const std::string& zipPath,
                      const std::string& destination, const ExtractLimits& limits) {
    zlib_filefunc64_def functions;
    fillFileFunc64(&functions);
    const zip_handle zip(unzOpen2_64(zipPath.c_str(), &functions));
    if (!zip)
        return is_empty_zip(zipPath) ? 0 : 4;

    unz_global_info64 global;
    int rc = unzGetGlobalInfo64(zip.get(), &global);
    if (rc != UNZ_OK) {
        delegate.error(minizip_error(rc, "unzGetGlobalInfo"));
        return 2;
    }

    archive::extract_budget budget(limits);
    // The declared number of entries is checked before the first one is extracted.
    if (!budget.entries_allowed(global.number_entry)) {
        delegate.error(budget.entries_message());
        return 7;
    }
    archive::output_tree tree(destination);
    const ZPOS64_T count = global.number_entry;
    // Opening the archive made its first entry current, so the loop moves on only after handling
    // one. The increment sits in the body because there is no next entry to go to after the last.
    for (ZPOS64_T i = 0; i < count;) {
        const int result = extract_entry(delegate, zip.get(), tree, budget);
        if (result != 0)
            return result;
        // i still counts the entries before this one: four entries report 0, 25, 50 and 75, and
        // the last then adds 100.
        delegate.progress(static_cast<double>(i) * 100.0 / static_cast<double>(count));
        // Asked after each entry; extract_file does not ask, so a large file is written out first.
        // A cancel seen after the last entry still returns 5.
        if (delegate.cancelled())
            return 5;
        if (++i == count) {
            delegate.progress(100.0);
        } else if ((rc = unzGoToNextFile(zip.get())) != UNZ_OK) {
            delegate.error(minizip_error(rc, "unzGoToNextFile"));
            return 2;
        }
    }
    return 0;
}

}  // namespace minizipcxx
}  // namespace corvane
