#pragma once
// Unpacking zip archives (update packages) into a folder, on the calling thread.
#include "KrExtractLimits.h"

#include <boost/shared_ptr.hpp>
#include <minizip/ioapi.h>

#include <cstdio>
#include <string>

namespace corvane {
namespace minizipcxx {

// Told about one extraction as it goes; called on the extracting thread. The caller owns
// it and keeps it alive for the whole call; it is never deleted through this interface.
class UnzipDelegate {
public:
    // 0 to 100.
    virtual void progress(double percent) = 0;
    // Asked after every entry; true stops the extraction.
    virtual bool cancelled() = 0;
    // A UTF-8 error text.
    virtual void error(const std::string& message) = 0;

protected:
    ~UnzipDelegate() = default;
};

// Unpacks every entry of the archive at `zipPath` below `destination` (both UTF-8); the
// destination and the archive's folders are created as needed. Returns:
//   0  every entry was extracted (a failure to set permissions is reported and ignored)
//   1  an exception ended an entry; its text was reported
//   2  reading the archive failed, or an entry's data is damaged (bad CRC included)
//   3  a folder or an output file cannot be created, or an entry name was refused
//   4  the archive cannot be opened (nothing is reported)
//   5  the delegate cancelled
//   6  writing an output file failed
//   7  the archive holds more entries than `limits` allow (nothing is written then), or its
//      files would pass the byte limit; the reason was reported
// Names that leave the destination (absolute, "..") are refused; link entries are skipped.
// Whatever was written before a failure or a cancellation stays on disk.
int extractZipArchive(UnzipDelegate& delegate, const std::string& zipPath,
                      const std::string& destination, const ExtractLimits& limits = ExtractLimits());

// Opens a file by UTF-8 path and C runtime mode; null on failure.
FILE* openFile(const std::string& path, const std::string& mode);
// The same, closed with fclose by its last owner.
boost::shared_ptr<FILE> openSharedFile(const std::string& path, const std::string& mode);

// Fills `def` with the 64-bit C-runtime file interface that the extractor hands to minizip
// (null opaque pointer).
void fillFileFunc64(zlib_filefunc64_def* def);

}  // namespace minizipcxx
}  // namespace corvane
