// The download's option tree: what the write operations store, which names and headers they
// refuse (leaving the tree unchanged), and the proxy options written from the settings.
#include "DownloadStream.h"
#include "RequestBuilder.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/property_tree/info_parser.hpp>

#include <functional>
#include <sstream>
#include <stdexcept>

using namespace corvane::http;
namespace bhttp = boost::beast::http;

namespace {

// The text holds keys, values, nesting and the order of children, so two equal dumps mean that no
// write has changed any of them.
std::string dump(const boost::property_tree::iptree& tree) {
    std::ostringstream out;
    boost::property_tree::write_info(out, tree);
    return out.str();
}

}  // namespace

// The tree starts with an option and a header, so a refusal that cleared or replaced something
// would show as well as one that stored its argument.
TEST(DownloadStreamOptions, RefusalsThrowAndLeaveTheTreeUnchanged) {
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    stream->setOption("proxy.address", "kept");
    stream->addHeader("X-Kept", "1");
    const std::string before = dump(stream->options());

    struct row {
        const char* label;
        std::function<void(DownloadStream&)> call;
        const char* text;
    };
    // Reserved names are matched without regard to case, and the message repeats the caller's
    // spelling, as in "SCHEME". For "Connection.x" the complaint is about the dot, which in a tree
    // path would separate two keys. The NUL row passes its length explicitly, because a plain
    // literal would end at "a" and be a valid value.
    const std::vector<row> rows = {
        {"set Host", [](DownloadStream& s) { s.setOption("Host", "h"); }, "reserved option Host"},
        {"set SCHEME", [](DownloadStream& s) { s.setOption("SCHEME", true); }, "reserved option SCHEME"},
        {"add original_url", [](DownloadStream& s) { s.addOption("original_url", "u"); }, "reserved option original_url"},
        {"set target number", [](DownloadStream& s) { s.setOption("target", std::uint64_t(1)); }, "reserved option target"},
        {"header Content-Length", [](DownloadStream& s) { s.addHeader("Content-Length", "1"); },
         "unexpected header Content-Length"},
        {"header upgrade", [](DownloadStream& s) { s.addHeader("upgrade", "x"); }, "unexpected header upgrade"},
        {"dotted hop-by-hop", [](DownloadStream& s) { s.addHeader("Connection.x", "1"); },
         "header name shouldn't contain dots"},
        {"CRLF in value", [](DownloadStream& s) { s.addHeader("X", "a\r\nB: c"); }, "invalid header X"},
        {"LF in value", [](DownloadStream& s) { s.addHeader("X", "a\nB: c"); }, "invalid header X"},
        {"NUL in value", [](DownloadStream& s) { s.addHeader("X", std::string("a\0b", 3)); }, "invalid header X"},
        {"space in name", [](DownloadStream& s) { s.addHeader("X Y", "1"); }, "invalid header X Y"},
        {"colon in name", [](DownloadStream& s) { s.addHeader("X:", "1"); }, "invalid header X:"},
        {"empty name", [](DownloadStream& s) { s.addHeader("", "1"); }, "invalid header "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        try {
            r.call(*stream);
            // Reached only when the call returned normally; without it a write that was accepted
            // could pass unnoticed.
            ADD_FAILURE() << "did not throw";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), r.text);
        }
        // Checked after each row against the same first dump, so the first label to fail names the
        // call that changed the tree.
        EXPECT_EQ(dump(stream->options()), before);
    }
}

TEST(DownloadStreamOptions, WritesStoreText) {
    boost::asio::io_context io;
    auto stream = DownloadStream::create(io);
    // Enum values are stored as their numbers in decimal text: in Beast post is 4 and head is 3.
    // Whoever reads the option has to convert it back from the number.
    stream->setOption("method", bhttp::verb::post);
    EXPECT_EQ(stream->options().get<std::string>("method"), "4");
    stream->setOption("method", bhttp::verb::head);
    EXPECT_EQ(stream->options().get<std::string>("method"), "3");

    stream->setOption("proxy", true);
    EXPECT_EQ(stream->options().get<std::string>("proxy"), "true");
    stream->setOption("proxy.address", "a");
    // Paths ignore case, so this finds the node written just before and replaces "a" with "b"
    // instead of adding a second one.
    stream->setOption("PROXY.ADDRESS", "b");
    EXPECT_EQ(stream->options().get<std::string>("proxy.address"), "b");
    EXPECT_EQ(stream->options().get<std::string>("proxy"), "true") << "children keep the parent's value";
    stream->setOption("proxy.type", ProxyType::Socks5);
    EXPECT_EQ(stream->options().get<std::string>("proxy.type"), "3");
    stream->setOption("max_redirects", std::uint64_t(5));
    EXPECT_EQ(stream->options().get<std::string>("max_redirects"), "5");

    // Names below "additional" or containing a reserved word are not reserved.
    stream->setOption("proxy.host", "p");
    stream->addOption("additional.host", "h");

    // Adding a header never replaces one of the same name: both cookies stay, in the order they
    // were added.
    stream->addHeader("Cookie", "a=1");
    stream->addHeader("Cookie", "b=2");
    // A lookup by name would return only the first of several equal keys, so the children are
    // walked one by one.
    std::vector<std::string> cookies;
    for (const auto& child : stream->options().get_child("additional"))
        if (child.first == "Cookie") cookies.push_back(child.second.data());
    EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));

    // A tree given at creation is copied.
    auto copy = DownloadStream::create(io, stream->options());
    EXPECT_EQ(dump(copy->options()), dump(stream->options()));
}

TEST(DownloadStreamOptions, ProxySettingsBecomeOptions) {
    boost::asio::io_context io;
    struct row {
        HttpProxySettings settings;
        const char* expected;  // info dump of the tree
    };
    // The other settings are copies of this one with a single field changed, so each row shows the
    // effect of that field alone. The enabled flag is not set here, and the first row expects
    // "proxy true", so it must be on by default.
    HttpProxySettings socks;
    socks.type = ProxyType::Socks5;
    socks.address = "proxy.invalid";
    socks.port = "1080";
    socks.user = "u";
    socks.password = "p";
    HttpProxySettings noUser = socks;
    // Only the user is cleared, yet the expected tree has no password either: a password is
    // written only along with a user.
    noUser.user.clear();
    HttpProxySettings disabled = socks;
    disabled.enabled = false;
    HttpProxySettings noAddress = socks;
    // Without an address there is nothing to connect to, so the result is the same as for a
    // disabled proxy, although the flag is on.
    noAddress.address.clear();
    const std::vector<row> rows = {
        {socks, "proxy true\n{\n    type 3\n    address proxy.invalid\n    port 1080\n    user u\n    password p\n}\n"},
        {noUser, "proxy true\n{\n    type 3\n    address proxy.invalid\n    port 1080\n}\n"},
        {disabled, "proxy false\n"},
        {noAddress, "proxy false\n"},
    };
    for (const row& r : rows) {
        auto stream = DownloadStream::create(io);
        loadProxySettings(*stream, r.settings);
        EXPECT_EQ(dump(stream->options()), r.expected);
    }
    // Switching the proxy off keeps the other keys.
    auto stream = DownloadStream::create(io);
    // Both loads go to one stream: the first fills in all keys, the second changes only the value
    // of "proxy". Code that reads the options must therefore test that value and not take a stored
    // address as a sign that the proxy is in use.
    loadProxySettings(*stream, socks);
    loadProxySettings(*stream, disabled);
    EXPECT_EQ(stream->options().get<std::string>("proxy"), "false");
    EXPECT_EQ(stream->options().get<std::string>("proxy.address"), "proxy.invalid");
}
