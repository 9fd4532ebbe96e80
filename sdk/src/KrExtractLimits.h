#pragma once
// Bounds on what one extraction may produce, shared by the zip and 7z extractors: a package
// is small and holds a few hundred files, so one that unpacks to far more is refused rather
// than allowed to fill the disk.
#include <boost/format.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace corvane {

struct ExtractLimits {
    // Bytes written to all output files together.
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
    // Entries of the archive, folders and skipped entries included.
    std::uint64_t maxEntries = std::numeric_limits<std::uint64_t>::max();
};

namespace archive {

// What is left of the limits while one extraction runs.
struct extract_budget {
    explicit extract_budget(const ExtractLimits& limits) : limits(limits) {}

    // False (and nothing is counted) when `bytes` more would pass the byte limit.
    bool take_bytes(std::uint64_t bytes) {
        if (bytes > limits.maxBytes - written)
            return false;
        written += bytes;
        return true;
    }
    std::string bytes_message() const {
        return (boost::format("the archive unpacks to more than %1% bytes") % limits.maxBytes).str();
    }
    bool entries_allowed(std::uint64_t count) const { return count <= limits.maxEntries; }
    std::string entries_message() const {
        return (boost::format("the archive holds more than %1% entries") % limits.maxEntries).str();
    }

    const ExtractLimits limits;
    std::uint64_t written = 0;
};

}  // namespace archive
}  // namespace corvane
