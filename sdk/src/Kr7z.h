#pragma once
// Unpacking 7z archives (update packages) into a folder, on the calling thread.
#include "KrExtractLimits.h"

#include <boost/shared_ptr.hpp>

#include <cstdio>
#include <string>

namespace corvane {
namespace lzmacxx {

// Told about one extraction as it goes; called on the extracting thread. The caller owns
// it and keeps it alive for the whole call; it is never deleted through this interface.
class DecodeDelegate {
public:
    // 0 to 100.
    virtual void progress(double percent) = 0;
    // Asked after every entry; true stops the extraction.
    virtual bool cancelled() = 0;
    // A UTF-8 error text.
    virtual void error(const std::string& message) = 0;

protected:
    ~DecodeDelegate() = default;
};

// Unpacks every entry of the 7z archive at `archivePath` below `destination` (both UTF-8);
// missing folders are created. Progress is reported after each entry, folders included, as
// entries done × 100 ÷ entries. Returns:
//   0  every entry was extracted
//   1  the delegate cancelled
//   2  the archive cannot be opened or read, or an entry cannot be decoded
//   3  a folder or an output file cannot be created or written in full, or an entry name
//      was refused
//   4  memory for an entry name cannot be had
//   5  a file-system exception was thrown; its text was reported
//   6  the archive holds more entries than `limits` allow (nothing is written then), or its
//      files would pass the byte limit; the reason was reported
// The numbers in the reported "Error ..." texts follow the 7z SDK's result codes (17: not
// a 7z archive; 16: damaged headers; 1: damaged data; 3: CRC error; 4: unsupported method),
// or the system's error number when the archive cannot be opened.
// Names that leave the destination (absolute, "..") are refused; link entries are skipped.
// Whatever was written before a failure or a cancellation stays on disk.
int extract7zArchive(DecodeDelegate& delegate, const std::string& archivePath,
                     const std::string& destination, const ExtractLimits& limits = ExtractLimits());

// Open a file by UTF-16 path and C runtime mode; null on failure. The shared one is closed
// with fclose by its last owner.
boost::shared_ptr<FILE> openSharedFile(const std::u16string& path, const std::string& mode);
FILE* openFile(const std::u16string& path, const std::string& mode);

}  // namespace lzmacxx
}  // namespace corvane
