#pragma once
// Text from outside the program (a feed, a server, a request's caller) on its way into a log
// line: control characters are written as escapes, so a line break in such text cannot start
// a line of its own that passes for the program's.
#include <cstddef>
#include <string>

namespace corvane {

// `text` with every byte below 0x20 and 0x7f written as "\n", "\r", "\t" or "\xNN", and every
// backslash doubled; at most `limit` bytes of `text` are taken, "..." marks a cut.
inline std::string log_escaped(const std::string& text, std::size_t limit = std::string::npos) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const std::size_t size = text.size() < limit ? text.size() : limit;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 0xf];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    if (size < text.size())
        out += "...";
    return out;
}

}  // namespace corvane
