#pragma once
// The state every proxy connect coroutine keeps: the socket and resolver it works with and,
// in place across moves, the stream it works for and the proxy's address, port and user.
// The proxy is reached with a direct connect whose completion resumes the proxy coroutine.
#include "DirectConnectCoro.h"

#include <boost/beast/core/async_base.hpp>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

class ProxyBase {
    using tcp = boost::asio::ip::tcp;

public:
    struct ProxyData {
        ProxyData(const boost::shared_ptr<HttpBase>& owner, std::string address, std::string port, std::string user)
            : owner(owner), address(std::move(address)), port(std::move(port)), user(std::move(user)) {}
        boost::weak_ptr<HttpBase> owner;
        std::string address;
        std::string port;
        std::string user;
    };

    // `coroutine` is the proxy coroutine (a stable async operation) deriving from this class.
    template <class Coroutine>
    ProxyBase(Coroutine& coroutine, const boost::shared_ptr<HttpBase>& owner, tcp::socket& socket,
              NameResolver& resolver, std::string address, std::string port, std::string user)
        : socket(socket),
          resolver(resolver),
          data(boost::beast::allocate_stable<ProxyData>(coroutine, owner, std::move(address), std::move(port),
                                                        std::move(user))) {}

    ProxyBase(ProxyBase&&) = default;
    virtual ~ProxyBase() = default;

    // Connects the socket to the proxy; `self` resumes with the error code.
    template <class Self>
    void connectProxy(Self&& self) {
        const auto owner = data.owner.lock();
        tcp::socket& s = socket;
        NameResolver& r = resolver;
        std::string address = data.address;
        std::string port = data.port;
        DirectConnectCoro<std::decay_t<Self>>(std::forward<Self>(self), owner, s, r, std::move(address),
                                              std::move(port));
    }

    tcp::socket& socket;
    NameResolver& resolver;
    ProxyData& data;
};

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
