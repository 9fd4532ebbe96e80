#pragma once
// The text of a request or response header as the transport logs it: start line and fields
// as they go on the wire, with the values of credential and cookie fields replaced by
// "<redacted>" so that no log file ever holds a secret.
#include <boost/beast/http/message.hpp>

#include <string>

namespace corvane {
namespace http {

// Authorization, Proxy-Authorization, Cookie and Set-Cookie (any case).
bool isSecretHeader(boost::beast::string_view name);

std::string headerForLog(const boost::beast::http::request_header<>& header);
std::string headerForLog(const boost::beast::http::response_header<>& header);

}  // namespace http
}  // namespace corvane
