/*
 * Walks the text one UTF-8 character at a time and builds the escaped copy. decode_utf8 moves the
 * read position, and the loop uses the distance moved to copy a character whole, escape its bytes
 * or undo a step that crosses the limit.
 */
#include "KrLogText.h"

#include "KrText.h"

namespace corvane {
namespace {

const char kDigits[] = "0123456789abcdef";

// Highest digit first at a fixed width: 0x1b with 2 digits shifts by 4, then 0, and gives "1b".
void append_hex(std::string& out, char32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xf];
}

// Characters that change how a terminal or an editor shows what follows them.
bool acts_on_display(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string log_escaped(const std::string& text, std::size_t limit) {
    std::string out;
    const std::size_t size = text.size() < limit ? text.size() : limit;
    out.reserve(size);
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t start = pos;
        char32_t c = 0;
        const bool valid = decode_utf8(text, pos, c);
        // Decoding sees the whole text, so a three-byte character starting at byte 4 of a limit of
        // 5 ends at 7. Going back to its start also makes the test after the loop add the dots.
        if (pos > size) {
            pos = start;  // the character does not fit whole
            break;
        }
        if (!valid) {
            for (std::size_t i = start; i < pos; ++i) {
                out += "\\x";
                append_hex(out, static_cast<unsigned char>(text[i]), 2);
            }
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                append_hex(out, c, 2);
            } else if (acts_on_display(c)) {
                out += "\\u";
                append_hex(out, c, 4);
            } else {
                out.append(text, start, pos - start);
            }
        }
    }
    // Compared with the full size, not the limited one, so only input left behind by the limit
    // counts as a cut.
    if (pos < text.size())
        out += "...";
    return out;
}

}  // namespace corvane
