/*
 * Constructing the object starts the work, and each asynchronous call then takes the object
 * itself, by move, as its completion handler. Resolver and connect results come back through the
 * two call operators, which run resume and then re-enter step just after the yield it left. The
 * owner is held weakly and looked up again at each return, so the socket is not touched once a
 * step finds the stream gone or closed. Each path ends in a single call of the handler with one
 * error code.
 */
#pragma once
// Connects a TCP socket to a host and service: resolves the name (only families this machine
// has an address of), tries the addresses in order and switches send coalescing off on the
// connection. The whole connect step without a proxy, and the first step of every proxy route.
#include "CoroFrame.h"
#include "NameResolver.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/async_base.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <string>
#include <utility>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

template <class Handler>
class DirectConnectCoro : public boost::beast::async_base<Handler, CoroExecutor>, public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    // `socket` must be valid even when `owner` is null, because the base class takes its executor
    // from it before the owner is checked.
    DirectConnectCoro(Handler&& handler, const boost::shared_ptr<HttpBase>& owner, tcp::socket& socket,
                      NameResolver& resolver, std::string host, std::string service)
        : boost::beast::async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()),
          owner_(owner),
          socket_(socket),
          resolver_(resolver),
          host_(std::move(host)),
          service_(std::move(service)),
          logger_(makeCoroLogger("DirectConnect", owner.get())) {
        logger_.trace("starting coro");
        if (!owner) {
            logger_.warning_format("bad owner, host = %1%, service = %2%", host_, service_);
            // False says this is no continuation of an asynchronous call, so the handler is posted
            // and never runs inside the constructor.
            this->complete(false, boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        step({});
    }

    // A move carries the resume point along, so the new object continues after the yield; the one
    // moved from must not be used again.
    DirectConnectCoro(DirectConnectCoro&&) = default;

    void operator()(boost::system::error_code ec, const tcp::resolver::results_type& results) {
        // Held in a local, not a member, since step may move this object away before it returns.
        const auto owner = resume(ec);
        step(ec, results);
    }

    void operator()(boost::system::error_code ec, const tcp::endpoint& endpoint) {
        const auto owner = resume(ec);
        step(ec, endpoint);
    }

    void setEndpoints(const tcp::resolver::results_type& results) { endpoints_ = results; }
    // step is compiled for no result, for resolver results and for an endpoint, so its
    // setEndpoints call must accept all three. Only the resolver results reach the overload that
    // assigns.
    void setEndpoints() { logWrongOverload<>(logger_, "DirectConnectCoro::setEndpoints"); }
    template <class T>
    void setEndpoints(const T&) {
        logWrongOverload<T>(logger_, "DirectConnectCoro::setEndpoints");
    }

private:
    // Keeps the stream alive for this step; a vanished stream turns success into bad_descriptor.
    boost::shared_ptr<HttpBase> resume(boost::system::error_code& ec) {
        auto owner = owner_.lock();
        if (!owner && !ec)
            ec = boost::asio::error::bad_descriptor;
        return owner;
    }

    template <class... Extra>
    void step(boost::system::error_code ec, const Extra&... extra) {
        BOOST_ASIO_CORO_REENTER(*this) {
            logger_.trace_format("starting async_resolve, host = %1%, service = %2%", host_, service_);
            BOOST_ASIO_CORO_YIELD resolver_.async_resolve(host_, service_, tcp::resolver::address_configured,
                                                          std::move(*this));
            // A close during the lookup replaces success only; a failed lookup keeps its own
            // error.
            if (!ec && closed())
                ec = boost::asio::error::operation_aborted;
            if (ec)
                return finish(ec);
            setEndpoints(extra...);
            logger_.trace_format("starting async_connect, on %1% endpoints", endpoints_.size());
            // Each address is tried on a socket opened anew: none once the stream is closed.
            BOOST_ASIO_CORO_YIELD boost::asio::async_connect(
                socket_, endpoints_, [owner = owner_](const boost::system::error_code&, const tcp::endpoint&) {
                    const auto stream = owner.lock();
                    return stream && !stream->isClosed();
                },
                std::move(*this));
            // If the condition declines every address, async_connect reports not_found; this turns
            // that, or a success that came after the close, into operation_aborted. For a vanished
            // stream closed() is false, so the bad_descriptor from resume stays.
            if (closed())
                ec = boost::asio::error::operation_aborted;
            if (ec)
                return finish(ec);
            // set_option writes `ec`, so a refused option fails the whole step although the TCP
            // connection was made.
            if (!socket_.is_open())
                ec = boost::asio::error::bad_descriptor;
            else
                socket_.set_option(tcp::no_delay(true), ec);
            finish(ec);
        }
    }

    bool closed() const {
        const auto owner = owner_.lock();
        return owner && owner->isClosed();
    }

    void finish(const boost::system::error_code& ec) {
        if (ec)
            logger_.warning_format("coro finished with ec = %1%, %2%, host = %3%, service = %4%", errorText(ec),
                                   ec.message(), host_, service_);
        // True, as finish is reached only after a yield: the handler may then be called directly
        // instead of being posted.
        this->complete(true, ec);
    }

    // Weak, so that a pending lookup or connect does not keep the stream alive.
    boost::weak_ptr<HttpBase> owner_;
    tcp::socket& socket_;
    NameResolver& resolver_;
    std::string host_;
    std::string service_;
    tcp::resolver::results_type endpoints_;
    logger_t<0> logger_;
};

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
