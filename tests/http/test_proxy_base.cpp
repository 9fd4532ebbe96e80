// The shared state of proxy connect coroutines: it survives the moves of its coroutine, and
// its connect step reaches the proxy and resumes the coroutine with the result.
#include "HttpStream.h"
#include "ProxyBase.h"
#include "loopback_server.h"
#include "stream_driver.h"

#include <gtest/gtest.h>

using namespace corvane::http::detail;
using namespace tralume::test;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// The smallest proxy coroutine: reach the proxy, then complete with what the connect gave.
template <class Handler>
class ProbeProxyCoro : public beast::stable_async_base<Handler, CoroExecutor>, public connect::ProxyBase {
public:
    ProbeProxyCoro(Handler&& handler, const boost::shared_ptr<HttpBase>& owner, asio::ip::tcp::socket& socket,
                   NameResolver& resolver, std::string address, std::string port)
        : beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()),
          ProxyBase(*this, owner, socket, resolver, std::move(address), std::move(port), "user") {
        connectProxy(std::move(*this));
    }
    ProbeProxyCoro(ProbeProxyCoro&&) = default;

    void operator()(boost::system::error_code ec) {
        const std::string seen = data.address + ":" + data.port + " as " + data.user + (data.owner.expired() ? " gone" : "");
        this->complete(true, ec, seen);
    }
};

}  // namespace

TEST(ProxyBase, ConnectsToTheProxyAndResumesTheCoroutine) {
    loopback_server proxy;
    stream_driver driver;
    auto stream = HttpStream::create(driver.io, {});
    NameResolver resolver(driver.io.get_executor());

    struct row {
        std::string port;
        bool reachable;
    };
    const std::string closed = [] {
        loopback_server gone;
        return gone.port_text();
    }();
    for (const row& r : {row{proxy.port_text(), true}, row{closed, false}}) {
        int calls = 0;
        boost::system::error_code got;
        std::string seen;
        auto handler = [&](boost::system::error_code ec, std::string text) {
            ++calls;
            got = ec;
            seen = text;
        };
        stream->socket.close();
        ProbeProxyCoro<decltype(handler)>(std::move(handler), stream, stream->socket, resolver, "127.0.0.1", r.port);
        driver.run();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, "127.0.0.1:" + r.port + " as user");
        if (r.reachable) {
            EXPECT_FALSE(got) << got.message();
            EXPECT_TRUE(stream->socket.is_open());
        } else {
            EXPECT_EQ(got, asio::error::connection_refused);
        }
    }
}
