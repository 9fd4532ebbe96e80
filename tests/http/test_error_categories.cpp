// The three error categories: names, messages and which generic conditions their values equal.
#include "HttpErrorCategory.h"

#include <gtest/gtest.h>

#include <boost/optional.hpp>

using namespace corvane::http;
namespace errc = boost::system::errc;

namespace {

// The category is a reference because error_category objects cannot be copied, and error codes
// must refer to the one object that the getter returns.
struct row {
    const boost::system::error_category& category;
    int value;
    const char* message;
    boost::optional<errc::errc_t> condition;  // none: equal to no generic condition
};

}  // namespace

TEST(ErrorCategories, NamesAreFixed) {
    EXPECT_STREQ(detail::get_http_category().name(), "corvane.http");
    EXPECT_STREQ(error::get_socks4_category().name(), "corvane.http.socks4");
    EXPECT_STREQ(error::get_socks5_category().name(), "corvane.http.socks5");
    // Two error codes are equal only if their categories are, so each call has to return the same
    // object.
    EXPECT_EQ(&detail::get_http_category(), &detail::get_http_category());
}

// Each row checks the message and the mapping to generic conditions. Values outside the known
// ones, such as HTTP 306 or SOCKS5 reply 9, get a fallback text and equal no condition.
TEST(ErrorCategories, MessagesAndConditions) {
    const auto& http = detail::get_http_category();
    const auto& s4 = error::get_socks4_category();
    const auto& s5 = error::get_socks5_category();
    const std::vector<row> rows = {
        {http, 404, "Not Found", errc::no_such_file_or_directory},
        {http, 401, "Unauthorized", errc::permission_denied},
        {http, 403, "Forbidden", errc::permission_denied},
        {http, 500, "Internal Server Error", boost::none},
        {http, 10009, "<unknown-status>", boost::none},
        {http, 0, "<unknown-status>", boost::none},
        {http, 306, "<unknown-status>", boost::none},
        {s4, 90, "request granted", errc::success},
        {s4, 91, "request rejected or failed", boost::none},
        {s4, 92, "server can't connect to identd on the client", errc::permission_denied},
        {s4, 93, "client program and identd report different user-ids", errc::permission_denied},
        {s4, 0, "general socks4 error", boost::none},
        {s5, 0, "succeeded", errc::success},
        {s5, 1, "general server failure", boost::none},
        {s5, 2, "connection not allowed by ruleset", errc::permission_denied},
        {s5, 3, "network unreachable", errc::network_unreachable},
        {s5, 4, "host unreachable", errc::host_unreachable},
        {s5, 5, "connection refused", errc::connection_refused},
        {s5, 6, "TTL expired", errc::stream_timeout},
        {s5, 7, "command not supported", errc::no_protocol_option},
        {s5, 8, "address type not supported", errc::no_protocol_option},
        {s5, 9, "socks5 error", boost::none},
    };
    // Success is left out of this list and checked on its own below.
    const std::vector<errc::errc_t> all = {errc::no_such_file_or_directory, errc::permission_denied,
                                           errc::network_unreachable,       errc::host_unreachable,
                                           errc::connection_refused,        errc::stream_timeout,
                                           errc::no_protocol_option};
    for (const row& r : rows) {
        const boost::system::error_code ec(r.value, r.category);
        SCOPED_TRACE(std::string(r.category.name()) + " " + std::to_string(r.value));
        EXPECT_EQ(ec.message(), r.message);
        // Every row is compared with all seven conditions, so a match too many fails as well as a
        // missing one: 404 must equal no_such_file_or_directory and differ from the other six.
        for (errc::errc_t c : all)
            EXPECT_EQ(ec == errc::make_error_condition(c), r.condition && *r.condition == c) << c;
        // Looks at the category's mapping directly: SOCKS4 90 is not zero, but must still map to
        // the generic success condition.
        if (r.condition && *r.condition == errc::success)
            EXPECT_EQ(ec.default_error_condition(), errc::make_error_condition(errc::success));
    }
}

// An error code counts as failed whenever its value is not zero, whatever condition it maps to. A
// plain test of the code therefore takes the granted reply 90 for an error, and callers have to
// look at the value or the condition.
TEST(ErrorCategories, ReplyGrantedStillCountsAsFailed) {
    const boost::system::error_code granted(90, error::get_socks4_category());
    EXPECT_TRUE(granted.failed());
    EXPECT_TRUE(static_cast<bool>(granted));
}
