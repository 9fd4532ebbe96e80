#pragma once
// Turns the text of a download's option tree into the messages this client sends: the HTTP
// request of every open, the CONNECT request of a tunnel, and the Basic credentials both
// carry to a proxy.
#include "HttpConnectionSettings.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace corvane {
namespace http {

class DownloadStream;

using TreeRequest = boost::beast::http::request<boost::beast::http::span_body<char>>;
using ConnectRequest = boost::beast::http::request<boost::beast::http::empty_body>;

// The request for `target` ("/" when empty). Its body is a view of the tree's "content"
// text: the tree must outlive the write. Proxy credentials are added only when `viaProxy`
// (the request goes to a plain HTTP proxy). Throws what Beast throws for a TRACE with a body
// or an oversized field.
TreeRequest buildRequestFromTree(const std::string& target, const boost::property_tree::iptree& options,
                                 bool viaProxy);

// CONNECT for `host` exactly as given (the caller appends the port), with Proxy-Connection
// and, when `user` is not empty, Basic proxy credentials.
ConnectRequest buildConnectRequest(const std::string& host, const std::string& user, const std::string& password);

// "Basic " + base64 of "user:password", both verbatim.
std::string makeBasicAuthorization(const std::string& user, const std::string& password);

// RFC 4648 base64 (standard alphabet, padded, no line breaks) appended to `out`.
void base64Encode(const char* first, const char* last, std::string& out);

// Writes the proxy options of `stream` from the settings: "proxy" true with type, address,
// port (and user and password when there is a user) when a proxy is used, else "proxy" false.
void loadProxySettings(DownloadStream& stream, const HttpProxySettings& settings);

// The Host field value: the host, bracketed when it is an IPv6 literal, followed by ":port"
// when `service` is a port number other than the scheme's default.
std::string hostFieldValue(const std::string& host, const std::string& service, const std::string& scheme);

}  // namespace http
}  // namespace corvane
