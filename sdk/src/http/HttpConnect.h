/*
 * Turns each connect call into either one coroutine or one posted error. The resolver is created
 * first, as the mark that turns a second call away, and only then is the route chosen and recorded
 * in `transparent`. The chosen coroutine takes the handler, a shared pointer to the stream, the
 * socket and the resolver.
 */
#pragma once
// The connect step of an HTTP stream: a stream connects once (its resolver marks it), and
// the options choose the route: straight to the host, to a plain HTTP proxy that forwards
// the request, through a CONNECT tunnel, or through a SOCKS4 or SOCKS5 proxy.
#include "DirectConnectCoro.h"
#include "HttpBase.h"
#include "RouteSelection.h"
#include "Socks4ConnectCoro.h"
#include "Socks5ConnectCoro.h"
#include "TunnelConnectCoro.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include <type_traits>

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
void completeConnectLater(const CoroExecutor& ioExecutor, Handler&& handler, boost::system::error_code ec) {
    // The handler's own executor wins; the socket's is the fallback. Posting keeps the handler
    // from running inside connect().
    const auto executor = boost::asio::get_associated_executor(handler, ioExecutor);
    boost::asio::post(executor, boost::beast::bind_front_handler(std::forward<Handler>(handler), ec));
}

template <class Socket, class Handler>
void HttpBase::connect(Socket& socket, const std::string& host, const std::string& service, Handler&& handler) {
    // Nothing here clears the resolver, so an attempt that failed counts as well.
    if (resolver) {
        completeConnectLater(socket.get_executor(), std::forward<Handler>(handler),
                             boost::asio::error::in_progress);
        return;
    }
    resolver.emplace(socket.get_executor());
    const Route route = selectRoute(*this);
    transparent = route != Route::PlainProxy;
    const auto owner = sharedBase();
    using H = std::decay_t<Handler>;
    if (route == Route::Direct) {
        connect::DirectConnectCoro<H>(std::forward<Handler>(handler), owner, socket, *resolver, host, service);
        return;
    }
    const ProxyOptions proxy = proxyOptions(options);
    switch (route) {
    case Route::PlainProxy:
        // The same coroutine as the direct route, aimed at the proxy. Host and service are not
        // passed on, so only the request itself can name the destination.
        connect::DirectConnectCoro<H>(std::forward<Handler>(handler), owner, socket, *resolver, proxy.address,
                                      proxy.port);
        return;
    case Route::Tunnel:
        connect::TunnelConnectCoro<H>(std::forward<Handler>(handler), owner, socket, *resolver, proxy.address,
                                      proxy.port, proxy.user, proxy.password, host, service);
        return;
    case Route::Socks4:
        // Unlike SOCKS5, this route passes a user but no password.
        connect::Socks4ConnectCoro<H>(std::forward<Handler>(handler), owner, socket, *resolver, proxy.address,
                                      proxy.port, proxy.user, host, service);
        return;
    case Route::Socks5:
        connect::Socks5ConnectCoro<H>(std::forward<Handler>(handler), owner, socket, *resolver, proxy.address,
                                      proxy.port, proxy.user, proxy.password, host, service);
        return;
    // The resolver stays in place, so the next call reports in_progress rather than this error.
    default:
        completeConnectLater(socket.get_executor(), std::forward<Handler>(handler),
                             boost::asio::error::operation_not_supported);
        return;
    }
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
