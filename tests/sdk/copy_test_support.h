#pragma once
// Small text helpers of the stream-copy tests.
#include <sstream>
#include <string>
#include <vector>

namespace tralume::test {

// The non-empty lines of a text, in order.
inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace tralume::test
