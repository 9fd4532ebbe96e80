// The bytes of the SOCKS handshakes and the checks of proxy answers, and the service port
// that SOCKS5 and CONNECT send without resolving the target.
#include "HttpErrorCategory.h"
#include "ServicePort.h"
#include "SocksMessages.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/errc.hpp>

using namespace corvane::http::detail;
using namespace corvane::http::detail::connect;
namespace asio = boost::asio;
namespace errc = boost::system::errc;

namespace {

// The values are ints so that characters, small numbers and bytes such as 0xff can be mixed in one
// list without narrowing errors.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

boost::system::error_code socks4_error(int code) { return {code, corvane::http::error::get_socks4_category()}; }
boost::system::error_code socks5_error(int code) { return {code, corvane::http::error::get_socks5_category()}; }

}  // namespace

TEST(Socks4Messages, RequestCarriesPortAddressAndUser) {
    // The request is made in two steps: first with the user, then setDestination() fills in port
    // and address while the user stays as it is. Port 80 becomes 00 50, high byte first.
    Bytes request = socks4::makeConnectRequest("ab");
    socks4::setDestination(request, {asio::ip::make_address("10.0.0.1"), 80});
    EXPECT_EQ(request, bytes({4, 1, 0, 0x50, 10, 0, 0, 1, 'a', 'b', 0}));

    // Without a user just the closing zero remains after the address, which makes 9 bytes; port
    // 8080 is 1f 90.
    Bytes anonymous = socks4::makeConnectRequest("");
    socks4::setDestination(anonymous, {asio::ip::make_address("127.0.0.1"), 8080});
    EXPECT_EQ(anonymous, bytes({4, 1, 0x1f, 0x90, 127, 0, 0, 1, 0}));
}

TEST(Socks4Messages, OnlyGrantedRepliesSucceed) {
    struct row {
        Bytes reply;
        boost::system::error_code expected;
    };
    // A valid reply starts with version 0, not 4. Result 90 is success and 91 to 93 keep their
    // number as SOCKS4 errors; 0 and 94 lie outside that range and become no_protocol_option, as
    // does a wrong version even with result 90.
    const std::vector<row> rows = {
        {bytes({0, 90, 0, 0, 0, 0, 0, 0}), {}},
        {bytes({0, 91, 0, 0, 0, 0, 0, 0}), socks4_error(91)},
        {bytes({0, 92, 0, 0, 0, 0, 0, 0}), socks4_error(92)},
        {bytes({0, 93, 0, 0, 0, 0, 0, 0}), socks4_error(93)},
        {bytes({0, 0, 0, 0, 0, 0, 0, 0}), asio::error::no_protocol_option},
        {bytes({0, 94, 0, 0, 0, 0, 0, 0}), asio::error::no_protocol_option},
        {bytes({4, 90, 0, 0, 0, 0, 0, 0}), asio::error::no_protocol_option},
    };
    for (const row& r : rows) {
        // The trace joins both bytes into one number: reply 0, 91 shows as 91 and reply 4, 90 as
        // 4090.
        SCOPED_TRACE(int(r.reply[0]) * 1000 + r.reply[1]);
        EXPECT_EQ(socks4::checkReply(r.reply), r.expected);
    }
    EXPECT_EQ(socks4_error(91).message(), "request rejected or failed");
    // The category maps its codes to portable conditions, so callers can test for
    // permission_denied without knowing SOCKS numbers.
    EXPECT_TRUE(socks4_error(92) == errc::permission_denied);
}

TEST(Socks5Messages, MethodReplyMustBeVersion5WithAnOfferedMethod) {
    EXPECT_EQ(socks5::makeMethodRequest(), bytes({5, 2, 0, 2}));
    struct row {
        Bytes reply;
        boost::system::error_code expected;
        bool authenticate;
    };
    // Only methods 0 and 2 were offered, so an answer of 1 is refused like ff. The row 4, 2 shows
    // that a wrong version does not ask for authentication even when the method byte would.
    const std::vector<row> rows = {
        {bytes({5, 0}), {}, false},
        {bytes({5, 2}), {}, true},
        {bytes({5, 1}), asio::error::no_protocol_option, false},
        {bytes({5, 0xff}), asio::error::no_protocol_option, false},
        {bytes({4, 0}), asio::error::no_protocol_option, false},
        {bytes({4, 2}), asio::error::no_protocol_option, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.reply[0]) * 1000 + r.reply[1]);
        // The flag starts as the opposite of the expected value, so the check below passes only if
        // checkMethodReply() sets it, in the error cases as well.
        bool authenticate = !r.authenticate;
        EXPECT_EQ(socks5::checkMethodReply(r.reply, authenticate), r.expected);
        EXPECT_EQ(authenticate, r.authenticate);
    }
}

TEST(Socks5Messages, AuthRequestAndItsLoggedForm) {
    const Bytes request = socks5::makeAuthRequest("user", "secret12");
    EXPECT_EQ(request, bytes({1, 4, 'u', 's', 'e', 'r', 8, 's', 'e', 'c', 'r', 'e', 't', '1', '2'}));
    // The logged form keeps the version and the two lengths. The password length sits behind the
    // user name, at index 2 + 4 = 6 here and at index 2 when the user is empty.
    EXPECT_EQ(socks5::authRequestForLog(request), bytes({1, 4, 8}));
    const Bytes empty = socks5::makeAuthRequest("", "");
    EXPECT_EQ(empty, bytes({1, 0, 0}));
    EXPECT_EQ(socks5::authRequestForLog(empty), bytes({1, 0, 0}));
}

TEST(Socks5Messages, ConnectRequestNamesTheTargetByItsForm) {
    EXPECT_EQ(socks5::makeConnectRequest("10.1.2.3", 80), bytes({5, 1, 0, 1, 10, 1, 2, 3, 0, 0x50}));

    // An IPv6 request has 4 bytes of head, 16 of address and 2 of port, 22 in all. Index 19 is
    // therefore the last address byte, the 1 of ::1, and port 443 follows as 01 bb.
    const Bytes v6 = socks5::makeConnectRequest("::1", 443);
    ASSERT_EQ(v6.size(), 22u);
    EXPECT_EQ(v6[3], 4);
    EXPECT_EQ(v6[19], 1);
    EXPECT_EQ(v6[20], 0x01);
    EXPECT_EQ(v6[21], 0xbb);

    // A name is preceded by its length: 4 + 1 + 11 + 2 = 18 bytes, with the name at index 5 to 15.
    const Bytes name = socks5::makeConnectRequest("example.org", 443);
    ASSERT_EQ(name.size(), 18u);
    EXPECT_EQ(name[3], 3);
    EXPECT_EQ(name[4], 11);
    EXPECT_EQ(std::string(name.begin() + 5, name.begin() + 16), "example.org");

    // 255 is the longest name the length byte can express: 4 + 1 + 255 + 2 = 262.
    EXPECT_EQ(socks5::makeConnectRequest(std::string(255, 'a'), 80).size(), 262u);
}

TEST(Socks5Messages, ConnectReplyCodesAndAddressTypes) {
    struct row {
        Bytes part;
        boost::system::error_code expected;
    };
    const std::vector<row> rows = {
        {bytes({5, 0}), {}},
        {bytes({5, 1}), socks5_error(1)},
        {bytes({5, 5}), socks5_error(5)},
        {bytes({5, 8}), socks5_error(8)},
        {bytes({5, 9}), asio::error::no_protocol_option},
        {bytes({4, 0}), asio::error::no_protocol_option},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.part[0]) * 1000 + r.part[1]);
        EXPECT_EQ(socks5::checkReply(r.part), r.expected);
    }
    EXPECT_TRUE(socks5_error(5) == errc::connection_refused);
    EXPECT_TRUE(socks5_error(2) == errc::permission_denied);

    boost::system::error_code ec;
    // The size counts the two port bytes: 4 + 2 = 6 for IPv4 and 16 + 2 = 18 for IPv6.
    EXPECT_EQ(socks5::boundAddressSize(1, ec), 6u);
    EXPECT_FALSE(ec);
    EXPECT_EQ(socks5::boundAddressSize(4, ec), 18u);
    // A bound name carries its own length byte, so its size is not known from the type alone. The
    // result 0 with no error stands for that case; an unknown type such as 7 is told apart by the
    // error.
    EXPECT_EQ(socks5::boundAddressSize(3, ec), 0u);
    EXPECT_FALSE(ec);
    socks5::boundAddressSize(7, ec);
    EXPECT_EQ(ec, asio::error::operation_not_supported);
}

TEST(ServicePort, NumbersAndServiceNamesWithoutResolving) {
    struct row {
        std::string service;
        std::uint16_t port;
        bool ok;
    };
    // Digits are read as decimal, so the leading zero in 065535 does not matter. 65536 does not
    // fit 16 bits, and the 20-digit number must fail in the same way instead of wrapping round to
    // some port. Port 0 is refused too.
    const std::vector<row> rows = {
        {"80", 80, true},       {"8080", 8080, true},   {"065535", 65535, true}, {"http", 80, true},
        {"https", 443, true},   {"0", 0, false},        {"65536", 0, false},     {"", 0, false},
        {"no-such-service", 0, false}, {"99999999999999999999", 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.service);
        boost::system::error_code ec;
        EXPECT_EQ(servicePort(r.service, ec), r.port);
        if (r.ok)
            EXPECT_FALSE(ec) << ec.message();
        else
            EXPECT_EQ(ec, asio::error::service_not_found);
    }
}
