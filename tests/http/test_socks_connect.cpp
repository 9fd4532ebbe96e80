// Streams opened through SOCKS4 and SOCKS5 proxies: GETs through danted and microsocks, and
// the bytes and answers of the handshakes against a fake proxy that records what it reads.
#include "HttpErrorCategory.h"
#include "HttpStream.h"
#include "loopback_server.h"
#include "proxy_peers.h"
#include "stream_driver.h"
#include "trivial_log_capture.h"

#include <cstring>
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/system/errc.hpp>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <thread>

using namespace corvane::http::detail;
using namespace tralume::test;
namespace asio = boost::asio;
namespace errc = boost::system::errc;

namespace {

// Content-Length must stay equal to the length of the text after the blank line, here 4 for
// "body".
const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";

// Builds the string byte by byte, so zero bytes inside a message are kept, where a string literal
// would be cut at the first one. Taking int lets values above 127, such as 0x90, stand in the list
// without a narrowing error.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Two error codes are equal only if value and category both match, so an expected socks4(91) is
// not satisfied by a plain 91 from another category.
boost::system::error_code socks4(int code) { return {code, corvane::http::error::get_socks4_category()}; }
boost::system::error_code socks5(int code) { return {code, corvane::http::error::get_socks5_category()}; }

// Each test gets its own target and driver. The target is the web server behind the real proxies;
// with fake_proxy the script plays the web server too, and the target stays unused.
class SocksConnectTest : public ::testing::Test {
protected:
    // The proxy is always on 127.0.0.1. The type is 2 for SOCKS4 and 3 for SOCKS5, as the labelled
    // rows below show. An empty user or password leaves its key out of the options altogether,
    // instead of storing an empty value.
    boost::shared_ptr<HttpStream> make_stream(const std::string& host, const std::string& service, int type,
                                              const std::string& proxy_port, const std::string& user = {},
                                              const std::string& password = {}) {
        auto options = stream_driver::url_options("http", host, service);
        options.put("proxy", true);
        options.put("proxy.type", type);
        options.put("proxy.address", "127.0.0.1");
        options.put("proxy.port", proxy_port);
        if (!user.empty()) options.put("proxy.user", user);
        if (!password.empty()) options.put("proxy.password", password);
        return HttpStream::create(driver.io, options);
    }

    // Every log line that holds `secret`.
    static std::vector<std::string> lines_with(const trivial_log_capture& capture, const std::string& secret) {
        std::vector<std::string> found;
        for (const log_line& line : capture.lines())
            if (line.message.find(secret) != std::string::npos) found.push_back(line.message);
        return found;
    }

    loopback_server target;
    // Streams are created on the io context of this driver, so a stream must not outlive it; the
    // tests keep theirs in local variables, which go before the members of the fixture do.
    stream_driver driver;
};

}  // namespace

TEST_F(SocksConnectTest, GetThroughRealProxiesReturnsTheBody) {
    danted_proxy danted;
    microsocks_proxy microsocks("tralume", "pass-word-9");
    ASSERT_TRUE(danted.ready()) << "danted did not start";
    ASSERT_TRUE(microsocks.ready()) << "microsocks did not start";
    struct row {
        const char* label;
        int type;
        std::string port, user, password;
    };
    const std::vector<row> rows = {
        {"danted as SOCKS4", 2, danted.port_text(), "", ""},
        {"danted as SOCKS5", 3, danted.port_text(), "", ""},
        {"microsocks with user and password", 3, microsocks.port_text(), "tralume", "pass-word-9"},
    };
    // The target is shared by the rows and numbers its requests across them, so the index runs on:
    // row 0 checks request 0, row 1 request 1, row 2 request 2.
    std::size_t n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        trivial_log_capture capture;
        // The answer is set before the stream opens, so it is ready when the request reaches the
        // target.
        target.answer(kAnswer);
        auto stream = make_stream("127.0.0.1", target.port_text(), r.type, r.port, r.user, r.password);
        ASSERT_FALSE(driver.open(*stream, "127.0.0.1", target.port_text(), "/a"));
        EXPECT_TRUE(stream->transparent);
        // The request line holds the bare path "/a" and not a whole URL: behind a SOCKS proxy the
        // stream talks to the target as if directly connected.
        EXPECT_EQ(target.request(n++).rfind("GET /a HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(driver.read_all(*stream, 64).data, "body");
        const std::string coro = r.type == 2 ? "Socks4Connect" : "Socks5Connect";
        EXPECT_FALSE(capture.of_class(coro).empty());
        // The capture was started before the stream was made, so the password is looked for in the
        // lines of the whole exchange.
        if (!r.password.empty()) EXPECT_EQ(lines_with(capture, r.password), std::vector<std::string>{});
    }
}

TEST_F(SocksConnectTest, WrongPasswordIsPermissionDenied) {
    microsocks_proxy microsocks("tralume", "right");
    ASSERT_TRUE(microsocks.ready());
    auto stream = make_stream("127.0.0.1", target.port_text(), 3, microsocks.port_text(), "tralume", "wrong");
    const auto ec = driver.open(*stream, "127.0.0.1", target.port_text(), "/");
    // Comparing with an errc value tests for an equivalent condition, which a SOCKS code could
    // also satisfy; the category check on the next line pins the error down to the generic one.
    EXPECT_TRUE(ec == errc::permission_denied) << ec.message();
    EXPECT_EQ(ec.category(), boost::system::generic_category());
}

TEST_F(SocksConnectTest, Socks4RequestAndReplies) {
    // A SOCKS4 reply is 8 bytes: version 0, the result, then port and address, here zeros. 0x5a is
    // 90, request granted.
    const std::string granted = "w:005a000000000000";
    struct row {
        const char* label;
        std::string script;
        boost::system::error_code expected;
    };
    // In the scripts "w:" is followed by the hex bytes the proxy sends. 5b is 91 and 5c is 92,
    // which come back as SOCKS4 errors; result 00 and version 04 are not valid replies and become
    // no_protocol_option. A proxy that closes without a reply gives eof.
    const std::vector<row> rows = {
        {"granted", "s4 " + granted + " hdr ok", {}},
        {"rejected, then closed", "s4 w:005b000000000000", socks4(91)},
        {"identd unreachable", "s4 w:005c000000000000", socks4(92)},
        {"result 00", "s4 w:0000000000000000", asio::error::no_protocol_option},
        {"reply version 04", "s4 w:045a000000000000", asio::error::no_protocol_option},
        {"closed before a reply", "s4", asio::error::eof},
    };
    // One proxy process plays every row, one connection each.
    std::vector<std::string> scripts;
    for (const row& r : rows) scripts.push_back(r.script);
    // The scripts are in the order of the rows, and each row opens one connection, so connection
    // and row stay in step. A row that left a read unclaimed would shift the checks of the rows
    // after it.
    fake_proxy proxy(scripts);
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        trivial_log_capture capture;
        auto stream = make_stream("10.0.0.1", "80", 2, proxy.port(), "ab");
        EXPECT_EQ(driver.open(*stream, "127.0.0.1", "80", "/"), r.expected);
        // Version 4, command 1 for connect, port 80 as 00 50, the four address bytes, then the
        // user "ab" closed by a zero byte.
        EXPECT_EQ(proxy.next_read(), bytes({4, 1, 0, 0x50, 127, 0, 0, 1, 'a', 'b', 0}));
        std::vector<std::string> trace;
        for (const log_line& line : capture.of_class("Socks4Connect"))
            if (line.severity == 0 && line.message.rfind("emitting", 0) == 0) trace.push_back(line.message);
        EXPECT_EQ(trace, std::vector<std::string>{"emitting connect request: 04 01 00 50 7f 00 00 01 61 62 00"});
        // The scripts of the failing rows end with the handshake, so there is no HTTP request to
        // read; next_read() belongs to the next row from here on.
        if (r.expected) continue;
        EXPECT_EQ(proxy.next_read().rfind("GET / HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(driver.read_all(*stream, 64).data, "ok");
    }
}

// No name here has two IPv4 addresses: the test runs itself again with nss_wrapper giving
// "two.test" ::1, 127.0.0.2 and 127.0.0.3, and the child does the checks (the IPv6 address is
// skipped: SOCKS4 carries IPv4 only).
TEST_F(SocksConnectTest, Socks4AsksEachAddressOnAConnectionOfItsOwn) {
    // The variable tells the two runs apart: it is missing in the first run, which prepares the
    // hosts file and starts the child, and set in the child, which skips this block.
    if (!getenv("NSS_WRAPPER_HOSTS")) {
        const char* wrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
        ASSERT_EQ(access(wrapper, R_OK), 0) << "libnss-wrapper is not installed";
        // Under the sanitizers their runtime must stay the first library of the child.
        std::string preload = wrapper;
        // The lookup finds the symbol only if an address sanitizer runtime is loaded; dladdr then
        // names the file it came from, and that file goes in front of the wrapper in the list.
        if (void* asan = dlsym(RTLD_DEFAULT, "__asan_init")) {
            Dl_info info;
            // A runtime linked into the program itself has no library to name.
            if (dladdr(asan, &info) && info.dli_fname && strstr(info.dli_fname, ".so"))
                preload = std::string(info.dli_fname) + ":" + preload;
        }
        // The folder object has to stay in scope until the child has finished, because the child
        // reads the hosts file in it.
        temp_folder folder;
        const std::string hosts = folder / "hosts";
        temp_folder::write(hosts, "::1 two.test\n127.0.0.2 two.test\n127.0.0.3 two.test\n");
        setenv("NSS_WRAPPER_HOSTS", hosts.c_str(), 1);
        // The loader reads LD_PRELOAD when a program starts, so setting it here changes the child
        // and not the running process.
        setenv("LD_PRELOAD", preload.c_str(), 1);
        // The sanitizer runtime refuses libraries opened with RTLD_DEEPBIND.
        setenv("NSS_WRAPPER_DISABLE_DEEPBIND", "1", 1);
        // /proc/self/exe is the running test program itself. The filter limits the child to this
        // one test, so the rest of the suite does not run a second time.
        const int status = run_program(
            {"/proc/self/exe", "--gtest_filter=SocksConnectTest.Socks4AsksEachAddressOnAConnectionOfItsOwn"});
        // The variables are removed at once, or programs started by later tests would inherit
        // them, and a repeat of this test in the same process would take itself for the child.
        unsetenv("LD_PRELOAD");
        unsetenv("NSS_WRAPPER_HOSTS");
        unsetenv("NSS_WRAPPER_DISABLE_DEEPBIND");
        EXPECT_EQ(status, 0) << "the run with two addresses failed";
        // The first run ends here; the checks below happen in the child, and their result comes
        // back as its exit status.
        return;
    }
    // The proxy refuses the first address and closes, then grants the second.
    fake_proxy proxy({"s4 w:005b000000000000", "s4 w:005a000000000000 hdr ok"});
    auto stream = make_stream("two.test", "80", 2, proxy.port());
    ASSERT_FALSE(driver.open(*stream, "two.test", "80", "/"));
    EXPECT_EQ(proxy.next_read(), bytes({4, 1, 0, 0x50, 127, 0, 0, 2, 0}));
    EXPECT_EQ(proxy.next_read(), bytes({4, 1, 0, 0x50, 127, 0, 0, 3, 0}));
    EXPECT_EQ(proxy.next_read().rfind("GET / HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(driver.read_all(*stream, 64).data, "ok");
}

TEST_F(SocksConnectTest, Socks4WithoutAnIpv4AddressSendsNothing) {
    fake_proxy proxy({"all"});
    auto stream = make_stream("::1", "80", 2, proxy.port());
    EXPECT_EQ(driver.open(*stream, "::1", "80", "/"), asio::error::address_family_not_supported);
    // The stream is dropped before the read, so that its connection does not stay open while the
    // proxy waits for more bytes. The empty read shows that no request was sent.
    stream.reset();
    EXPECT_EQ(proxy.next_read(), "");
}

TEST_F(SocksConnectTest, Socks5HandshakesAndAnswers) {
    // Version 5, then two offered methods: 0 for no authentication and 2 for user and password.
    const std::string method = bytes({5, 2, 0, 2});
    // Version 5, command 1 for connect, a reserved zero, address type 3 for a name, its length 18,
    // the name itself and port 80 in two bytes.
    const std::string connect_by_name = bytes({5, 1, 0, 3, 18}) + "only.proxy.invalid" + bytes({0, 80});
    const std::string granted = "w:05000001" + fake_proxy::hex(bytes({127, 0, 0, 1, 0x1f, 0x90}));
    struct row {
        const char* label;
        std::string script;
        boost::system::error_code expected;
        std::vector<std::string> reads;
    };
    // Several scripts send just the start of a reply: two bytes settle version and code, four
    // settle the address type. A stream that waited for more before judging would report the
    // closed connection instead of the expected error. For the bound name of length 0, the length
    // byte 00 is followed directly by the two port bytes.
    std::vector<row> rows = {
        {"no authentication, name only the proxy knows", "r:4 w:0500 s5 " + granted + " hdr ok", {},
         {method, connect_by_name}},
        {"user and password", "r:4 w:0502 auth w:0100 s5 " + granted + " hdr ok", {},
         {method, bytes({1, 2, 'u', 'x', 3, 'p', 'w', 'd'}), connect_by_name}},
        {"bound name of length 0", "r:4 w:0500 s5 w:05000003000000 hdr ok", {}, {method, connect_by_name}},
        {"password refused", "r:4 w:0502 auth w:0101", errc::make_error_code(errc::permission_denied),
         {method, bytes({1, 2, 'u', 'x', 3, 'p', 'w', 'd'})}},
        {"method 01", "r:4 w:0501", asio::error::no_protocol_option, {method}},
        {"no acceptable method", "r:4 w:05ff", asio::error::no_protocol_option, {method}},
        {"method reply version 4", "r:4 w:0400", asio::error::no_protocol_option, {method}},
        {"connect reply version 4", "r:4 w:0500 s5 w:0400", asio::error::no_protocol_option,
         {method, connect_by_name}},
        {"bound address type 7", "r:4 w:0500 s5 w:05000007", asio::error::operation_not_supported,
         {method, connect_by_name}},
    };
    // Codes 1 to 8 are defined by SOCKS5 and keep their number in the SOCKS5 category; 9 is the
    // first one outside and counts as a protocol error. Code 5, for example, gives the script
    // ending in "w:0505".
    for (int code = 1; code <= 9; ++code) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "%02x", code);
        rows.push_back({"reply code", "r:4 w:0500 s5 w:05" + std::string(hex),
                        code <= 8 ? socks5(code) : boost::system::error_code(asio::error::no_protocol_option),
                        {method, connect_by_name}});
    }
    std::vector<std::string> scripts;
    for (const row& r : rows) scripts.push_back(r.script);
    fake_proxy proxy(scripts);
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.label) + ": " + r.script);
        trivial_log_capture capture;
        // Each row supplies credentials, but they go out only when the proxy picks method 2: the
        // rows answered with 0500 expect the connect request right after the method request. The
        // service is the name "http", which must arrive as port 80.
        auto stream = make_stream("only.proxy.invalid", "http", 3, proxy.port(), "ux", "pwd");
        EXPECT_EQ(driver.open(*stream, "only.proxy.invalid", "http", "/"), r.expected);
        // Both sides are turned into hex so that a mismatch prints readable bytes. The reads must
        // be taken in the order sent, before the HTTP request below.
        for (const std::string& read : r.reads) EXPECT_EQ(fake_proxy::hex(proxy.next_read()), fake_proxy::hex(read));
        if (!r.expected) {
            EXPECT_EQ(proxy.next_read().rfind("GET / HTTP/1.1\r\n", 0), 0u);
            EXPECT_EQ(driver.read_all(*stream, 64).data, "ok");
        }
        EXPECT_EQ(lines_with(capture, "pwd"), std::vector<std::string>{});
        // The credentials request is logged as its version and two lengths only.
        std::vector<std::string> auth_lines;
        for (const log_line& line : capture.of_class("Socks5Connect"))
            if (line.message.rfind("emitting user/password request: ", 0) == 0) auth_lines.push_back(line.message);
        // Rows with an auth step must log 01 02 03: the version, the length of "ux" and the length
        // of "pwd". In the other rows no such line may appear at all.
        if (r.script.find(" auth ") != std::string::npos)
            EXPECT_EQ(auth_lines, std::vector<std::string>{"emitting user/password request: 01 02 03"});
        else
            EXPECT_EQ(auth_lines, std::vector<std::string>{});
        if (r.expected) {
            // A failed handshake must also leave a log line at severity 3 that names host and
            // service as the caller gave them, so "http" and not 80.
            bool warned = false;
            for (const log_line& line : capture.of_class("Socks5Connect"))
                warned |= line.severity == 3 && line.message.rfind("coro finished with ec = ", 0) == 0 &&
                          line.message.find("host = only.proxy.invalid, service = http") != std::string::npos;
            EXPECT_TRUE(warned);
        }
    }
    EXPECT_TRUE(socks5(5) == errc::connection_refused);
}

TEST_F(SocksConnectTest, Socks5FieldsOver255BytesFailBeforeConnecting) {
    // Nothing listens on the proxy port: an attempt to connect would fail differently.
    const std::string closed = std::to_string(free_tcp_port());
    // SOCKS5 stores each of these lengths in one byte, so 255 is the longest that fits and 256 is
    // the first to fail.
    const std::string long_text(256, 'a');
    struct row {
        const char* label;
        std::string host, user, password;
    };
    for (const row& r : {row{"host", long_text, "", ""}, row{"user", "h", long_text, ""},
                         row{"password", "h", "u", long_text}}) {
        SCOPED_TRACE(r.label);
        auto stream = make_stream(r.host, "80", 3, closed, r.user, r.password);
        EXPECT_EQ(driver.open(*stream, r.host, "80", "/"), asio::error::no_protocol_option);
        // The socket was never opened, so the length check comes before any connection attempt.
        EXPECT_FALSE(stream->socket.is_open());
    }
}

TEST_F(SocksConnectTest, StreamReleasedDuringTheHandshakeCompletesOnce) {
    // The proxy never answers the method request; the stream goes away meanwhile.
    fake_proxy proxy({"r:4 all"});
    auto stream = make_stream("h.invalid", "80", 3, proxy.port());
    // Both variables are written on the io thread and read after join(), which orders the
    // accesses, so they need neither a lock nor an atomic.
    int calls = 0;
    boost::system::error_code got;
    stream->asyncOpen("h.invalid", "80", "/", [&](boost::system::error_code ec) {
        ++calls;
        got = ec;
    });
    // The context runs on its own thread because this one blocks in next_read(). asyncOpen() comes
    // first, so run() finds work waiting and does not return at once.
    std::thread io([&] { driver.io.run(); });
    // Once the method request has been read, the handshake is under way and the stream is left
    // waiting for an answer that never comes.
    EXPECT_EQ(proxy.next_read(), bytes({5, 2, 0, 2}));
    // Closing on the io thread keeps the socket from being used by two threads at once. The reset
    // gives up the reference held by the test while the open is still unfinished.
    asio::post(driver.io, [&] {
        stream->socket.close();
        stream.reset();
    });
    // run() returns when no work is left, so after the join no further handler can raise the
    // count.
    io.join();
    EXPECT_EQ(calls, 1);
    // Which error arrives depends on the moment: a read already waiting is aborted by the close,
    // while an operation started afterwards meets a closed socket.
    EXPECT_TRUE(got == asio::error::bad_descriptor || got == asio::error::operation_aborted) << got.message();
}
