#pragma once
// What may stand in a header line this client writes: a name is an RFC 7230 token, a value
// holds no CR, LF or NUL (any of them would let the value end the line and add headers).
#include <string>

namespace corvane {
namespace http {

bool isHeaderToken(const std::string& name);
bool isSafeHeaderValue(const std::string& value);

}  // namespace http
}  // namespace corvane
