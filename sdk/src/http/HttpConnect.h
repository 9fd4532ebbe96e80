#pragma once
// The connect step of an HTTP stream: a stream connects once (its resolver marks it), and
// the options choose the route. Without a proxy the socket connects straight to the host.
#include "DirectConnectCoro.h"
#include "HttpBase.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include <type_traits>

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
void completeConnectLater(const CoroExecutor& ioExecutor, Handler&& handler, boost::system::error_code ec) {
    const auto executor = boost::asio::get_associated_executor(handler, ioExecutor);
    boost::asio::post(executor, boost::beast::bind_front_handler(std::forward<Handler>(handler), ec));
}

template <class Socket, class Handler>
void HttpBase::connect(Socket& socket, const std::string& host, const std::string& service, Handler&& handler) {
    if (resolver) {
        completeConnectLater(socket.get_executor(), std::forward<Handler>(handler),
                             boost::asio::error::in_progress);
        return;
    }
    resolver.emplace(socket.get_executor());
    transparent = true;
    const auto owner = sharedBase();
    const auto proxy = options.get_optional<bool>("proxy");
    if (!proxy || !*proxy) {
        connect::DirectConnectCoro<std::decay_t<Handler>>(std::forward<Handler>(handler), owner, socket, *resolver,
                                                          host, service);
        return;
    }
    // Proxy routes are not part of this build yet: refuse rather than bypass the proxy.
    completeConnectLater(socket.get_executor(), std::forward<Handler>(handler),
                         boost::asio::error::operation_not_supported);
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
