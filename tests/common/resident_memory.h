#pragma once
// The memory the test process holds in RAM, for bounds on what outside data may make it take.
#include <fstream>
#include <string>

namespace tralume::test {

// The process's resident memory in kilobytes; -1 when it cannot be read.
inline long resident_kilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace tralume::test
