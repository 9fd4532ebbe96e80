#pragma once
// The memory the test process holds in RAM, for bounds on what outside data may make it take.
#include <fstream>
#include <string>

namespace tralume::test {

namespace detail {
inline long status_kilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}
}  // namespace detail

// The process's resident memory in kilobytes; -1 when it cannot be read.
inline long resident_kilobytes() { return detail::status_kilobytes("VmRSS"); }

// The most the process has held in RAM since its start or since the last
// reset_peak_resident, in kilobytes; -1 when it cannot be read. Memory taken and given back
// within a step shows here and not in resident_kilobytes.
inline long peak_resident_kilobytes() { return detail::status_kilobytes("VmHWM"); }

// Sets the peak back to what the process holds now; false when the kernel does not let it.
inline bool reset_peak_resident() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5" << std::flush;
    return static_cast<bool>(refs);
}

}  // namespace tralume::test
