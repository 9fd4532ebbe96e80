/*
 * Names are checked against a list of allowed characters, values only against three forbidden
 * ones.
 */
#include "HttpHeaderText.h"

#include <cstring>

namespace corvane {
namespace http {

bool isHeaderToken(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // strchr also finds the terminating NUL of its list, so NUL must be refused before the
        // call.
        if (!alnum && (c == '\0' || std::strchr("!#$%&'*+-.^_`|~", c) == nullptr))
            return false;
    }
    return true;
}

bool isSafeHeaderValue(const std::string& value) {
    // The explicit length keeps the NUL in the set; without it the literal would end there.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace http
}  // namespace corvane
