/*
 * Builds the messages sent to servers and proxies and writes the proxy options they depend on.
 * loadProxySettings fills a stream's options; buildRequestFromTree reads such a tree, while
 * buildConnectRequest takes its values as arguments. Both get proxy credentials from
 * makeBasicAuthorization, which appends base64 text through base64Encode. Nothing is kept between
 * calls.
 */
#include "RequestBuilder.h"

#include "DownloadStream.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cctype>

namespace corvane {
namespace http {

namespace bhttp = boost::beast::http;

namespace {

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string hostFieldValue(const std::string& host, const std::string& service, const std::string& scheme) {
    std::string value = host;
    // Any colon is read as the sign of an IPv6 literal, so `host` must come without a port.
    if (value.find(':') != std::string::npos && !boost::starts_with(value, "["))
        value = "[" + value + "]";
    if (allDigits(service)) {
        std::string port = service;
        // Leading zeros go so that "0080" compares equal to "80"; the min keeps one digit, turning
        // "000" into "0".
        port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
        // For "::1" and https, service "8443" gives "[::1]:8443" and "443" gives "[::1]". An empty
        // scheme has no default, so a numeric port is then always written.
        const bool isDefault = (boost::iequals(scheme, "http") && port == "80") ||
                               (boost::iequals(scheme, "https") && port == "443");
        if (!isDefault)
            value += ":" + port;
    }
    return value;
}

TreeRequest buildRequestFromTree(const std::string& target, const boost::property_tree::iptree& options,
                                 bool viaProxy) {
    // An absent or unconvertible value falls back to the default: version 11 means HTTP/1.1, and
    // `method` is the number of a Beast verb.
    const unsigned version = options.get<unsigned>("version", 11);
    const unsigned method = options.get<unsigned>("method", static_cast<unsigned>(bhttp::verb::get));
    TreeRequest request(static_cast<bhttp::verb>(method), target.empty() ? "/" : target, version);

    if (const auto keepAlive = options.get_optional<bool>("keep_alive"))
        request.keep_alive(*keepAlive);
    if (const auto host = options.get_optional<std::string>("host"))
        request.insert(bhttp::field::host,
                       hostFieldValue(*host, options.get<std::string>("service", ""), options.get<std::string>("scheme", "")));
    // insert keeps repeated names as separate fields. These entries go in before the Accept and
    // Accept-Encoding tests below, so a caller's value, its name in any letter case, takes the
    // place of the default.
    if (const auto additional = options.get_child_optional("additional"))
        for (const auto& child : *additional)
            request.insert(child.first, child.second.data());
    if (viaProxy) {
        if (const auto user = options.get_optional<std::string>("proxy.user"))
            request.insert(bhttp::field::proxy_authorization,
                           makeBasicAuthorization(*user, options.get<std::string>("proxy.password", "")));
    }
    if (request.find(bhttp::field::accept) == request.end())
        request.insert(bhttp::field::accept, "*/*");
    // The default names codings that createPipelineStream has decoders for.
    if (request.find(bhttp::field::accept_encoding) == request.end())
        request.insert(bhttp::field::accept_encoding, "gzip, deflate");
    if (const auto content = options.get_child_optional("content")) {
        // A reference into the tree, not a copy: the returned body points at these characters
        // after this function ends.
        const std::string& text = content->data();
        // The writer only reads the body; span_body wants a mutable span.
        request.body() = boost::beast::span<char>(const_cast<char*>(text.data()), text.size());
    }
    // Runs last because the payload fields are derived from the method and the body size.
    request.prepare_payload();
    return request;
}

ConnectRequest buildConnectRequest(const std::string& host, const std::string& user, const std::string& password) {
    ConnectRequest request(bhttp::verb::connect, host, 11);
    request.keep_alive(true);
    request.insert(bhttp::field::host, host);
    request.insert(bhttp::field::proxy_connection, "keep-alive");
    if (!user.empty())
        request.insert(bhttp::field::proxy_authorization, makeBasicAuthorization(user, password));
    request.prepare_payload();
    return request;
}

std::string makeBasicAuthorization(const std::string& user, const std::string& password) {
    const std::string text = (boost::format("%1%:%2%") % user % password).str();
    std::string value = "Basic ";
    base64Encode(text.data(), text.data() + text.size(), value);
    return value;
}

void base64Encode(const char* first, const char* last, std::string& out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(first);
    const auto* end = reinterpret_cast<const unsigned char*>(last);
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (static_cast<std::size_t>(end - p) + 2) / 3 * 4);
    for (; end - p >= 3; p += 3) {
        const unsigned v = (p[0] << 16) | (p[1] << 8) | p[2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // Missing low bits count as zero and padding fills the group: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    if (end - p == 1) {
        const unsigned v = p[0] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (end - p == 2) {
        const unsigned v = (p[0] << 16) | (p[1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
}

void loadProxySettings(DownloadStream& stream, const HttpProxySettings& settings) {
    // An enabled proxy without an address counts as none. selectRoute reads "proxy" first and,
    // when it is false, never looks at the type.
    if (!settings.enabled || settings.address.empty()) {
        stream.setOption("proxy", false);
        return;
    }
    stream.setOption("proxy", true);
    stream.setOption("proxy.type", settings.type);
    stream.setOption("proxy.address", settings.address);
    stream.setOption("proxy.port", settings.port);
    if (!settings.user.empty()) {
        stream.setOption("proxy.user", settings.user);
        stream.setOption("proxy.password", settings.password);
    }
}

}  // namespace http
}  // namespace corvane
