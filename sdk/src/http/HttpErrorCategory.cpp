/*
 * Turns the integers held in error codes into text and portable conditions, for HTTP statuses and
 * SOCKS proxy replies. When a code is compared with a boost::system::errc value, Boost asks the
 * code's category for its default condition and compares that. Values without a generic
 * counterpart stay in their own category and match no errc value. The accessors hand out one
 * shared instance per category, since Boost may tell categories apart by address.
 */
#include "HttpErrorCategory.h"

#include <boost/beast/http/status.hpp>

namespace corvane {
namespace http {

namespace errc = boost::system::errc;
namespace bhttp = boost::beast::http;

namespace detail {

const char* http_category::name() const noexcept { return "corvane.http"; }

// 401 and 403 both compare equal to permission_denied. The fallback keeps the raw value rather
// than the converted status, so a number Beast does not know, such as 599, is still 599 in the
// condition.
boost::system::error_condition http_category::default_error_condition(int value) const noexcept {
    switch (bhttp::int_to_status(static_cast<unsigned>(value))) {
    case bhttp::status::unauthorized:
    case bhttp::status::forbidden:
        return errc::make_error_condition(errc::permission_denied);
    case bhttp::status::not_found:
        return errc::make_error_condition(errc::no_such_file_or_directory);
    default:
        return boost::system::error_condition(value, *this);
    }
}

// Beast's reason table supplies the text, so 404 gives "Not Found"; a number it does not know
// becomes status::unknown first and gets the table's placeholder.
std::string http_category::message(int value) const {
    try {
        const auto reason = bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(value)));
        return std::string(reason.data(), reason.size());
    } catch (...) {
        return "Unknown HTTP error";
    }
}

const boost::system::error_category& get_http_category() {
    static const http_category instance;
    return instance;
}

}  // namespace detail

namespace error {

const char* socks4_category::name() const noexcept { return "corvane.http.socks4"; }

// 90 is the granted reply, yet an error code holding it still tests as set because the value is
// not zero; only the comparison with errc::success recognises it. 91 has no generic match.
boost::system::error_condition socks4_category::default_error_condition(int value) const noexcept {
    switch (value) {
    case 90:
        return errc::make_error_condition(errc::success);
    case 92:
    case 93:
        return errc::make_error_condition(errc::permission_denied);
    default:
        return boost::system::error_condition(value, *this);
    }
}

std::string socks4_category::message(int value) const {
    switch (value) {
    case 90: return "request granted";
    case 91: return "request rejected or failed";
    case 92: return "server can't connect to identd on the client";
    case 93: return "client program and identd report different user-ids";
    default: return "general socks4 error";
    }
}

const char* socks5_category::name() const noexcept { return "corvane.http.socks5"; }

boost::system::error_condition socks5_category::default_error_condition(int value) const noexcept {
    switch (value) {
    case 0: return errc::make_error_condition(errc::success);
    case 2: return errc::make_error_condition(errc::permission_denied);
    case 3: return errc::make_error_condition(errc::network_unreachable);
    case 4: return errc::make_error_condition(errc::host_unreachable);
    case 5: return errc::make_error_condition(errc::connection_refused);
    // This is stream_timeout, not timed_out: a caller comparing with errc::timed_out will not
    // match an expired TTL.
    case 6: return errc::make_error_condition(errc::stream_timeout);
    case 7:
    case 8: return errc::make_error_condition(errc::no_protocol_option);
    default: return boost::system::error_condition(value, *this);
    }
}

std::string socks5_category::message(int value) const {
    switch (value) {
    case 0: return "succeeded";
    case 1: return "general server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "socks5 error";
    }
}

const boost::system::error_category& get_socks4_category() {
    static const socks4_category instance;
    return instance;
}

const boost::system::error_category& get_socks5_category() {
    static const socks5_category instance;
    return instance;
}

}  // namespace error
}  // namespace http
}  // namespace corvane
