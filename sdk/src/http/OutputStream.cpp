/*
 * Provides an in-memory sink that appends to a shared string stream, and the strict hex parser
 * through which the MD5 factory reads its expected digest. The sink may be built without a string
 * stream: it then discards the data but still reports it as taken.
 */
#include "OutputStream.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace corvane {

OutputStream::~OutputStream() = default;

StringOutputStream::StringOutputStream(boost::shared_ptr<std::stringstream> stream) : stream(std::move(stream)) {}

std::uint64_t StringOutputStream::write(std::uint64_t length, const char* data) {
    if (stream) {
        // ostream::write takes a signed count.
        std::uint64_t done = 0;
        while (done < length) {
            const std::uint64_t slice =
                std::min<std::uint64_t>(length - done, std::numeric_limits<std::streamsize>::max());
            stream->write(data + done, static_cast<std::streamsize>(slice));
            done += slice;
        }
    }
    return length;
}

// Nothing is released here: the string stream is shared, and its creator can still read it after
// the close.
void StringOutputStream::close() {}

void StringOutputStream::flush() {
    if (stream)
        stream->flush();
}

std::vector<unsigned char> HexToBytes(const std::string& text) {
    static const char* const kInvalid = "HexToBytes: invalid hex string";
    if (text.size() % 2 != 0)
        throw std::invalid_argument(kInvalid);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::invalid_argument(kInvalid);
    };
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    // The high digit comes first: "a3" gives 10 * 16 + 3 = 163. The even length checked above
    // keeps i + 1 in range, and empty text gives no bytes.
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(digit(text[i]) * 16 + digit(text[i + 1])));
    return bytes;
}

}  // namespace corvane
