/*
 * Drives the SOCKS4 exchange as a stackless coroutine started by its constructor: connect to the
 * proxy, resolve the target, then loop over the IPv4 endpoints with a write, a read and a check of
 * the reply. Three operator() overloads receive the different completions, and each calls resume
 * before re-entering step. The coroutine itself refers to the stream only weakly between steps,
 * while buffers and proxy data sit in stable storage that outlives the moves of the object.
 */
#pragma once
// Connects a stream's socket to its target through a SOCKS4 proxy. SOCKS4 carries an IPv4
// address, so the target is resolved here; each IPv4 address is asked for on a connection of
// its own, since proxies close the connection after refusing a request.
#include "HttpErrorCategory.h"
#include "ProxyBase.h"
#include "SocksMessages.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/log/utility/manipulators/dump.hpp>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

template <class Handler>
class Socks4ConnectCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                          public ProxyBase,
                          public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    // Async write and read keep pointers into these vectors while the coroutine object is moved,
    // so they live outside it. The fixed size of `reply` decides how many bytes the read waits
    // for.
    struct Data {
        Bytes request;
        Bytes reply = Bytes(socks4::kReplySize);
    };

    Socks4ConnectCoro(Handler&& handler, const boost::shared_ptr<HttpBase>& owner, tcp::socket& socket,
                      NameResolver& resolver, std::string proxyAddress, std::string proxyPort, std::string user,
                      std::string host, std::string service)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()),
          ProxyBase(*this, owner, socket, resolver, std::move(proxyAddress), std::move(proxyPort), std::move(user)),
          host_(std::move(host)),
          service_(std::move(service)),
          state_(boost::beast::allocate_stable<Data>(*this)),
          logger_(makeCoroLogger("Socks4Connect", owner.get())) {
        logger_.trace("starting coro");
        if (!owner) {
            logger_.warning_format("bad owner, proxy = %1%:%2%, host = %3%, service = %4%", data.address, data.port,
                                   host_, service_);
            this->complete(false, boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        step({});
    }

    Socks4ConnectCoro(Socks4ConnectCoro&&) = default;

    void operator()(boost::system::error_code ec) {
        // The local pointer keeps the stream alive until step returns, even if completing the
        // handler drops the last other reference.
        const auto owner = resume(ec);
        step(ec);
    }
    void operator()(boost::system::error_code ec, const tcp::resolver::results_type& results) {
        const auto owner = resume(ec);
        step(ec, results);
    }
    void operator()(boost::system::error_code ec, std::size_t bytes) {
        const auto owner = resume(ec);
        step(ec, bytes);
    }

    static Bytes makeConnectRequest(const std::string& user) { return socks4::makeConnectRequest(user); }

    void updateEndpoints(const tcp::resolver::results_type& results) {
        endpoints_ = results;
        index_ = 0;
    }
    // step is instantiated for each completion signature, so its call updateEndpoints(extra...)
    // must also compile with no argument and with a byte count; only the resolver's completion
    // reaches it with results.
    void updateEndpoints() { logWrongOverload<>(logger_, "Socks4ConnectCoro::updateEndpoints"); }
    template <class T>
    void updateEndpoints(const T&) {
        logWrongOverload<T>(logger_, "Socks4ConnectCoro::updateEndpoints");
    }

private:
    boost::shared_ptr<HttpBase> resume(boost::system::error_code& ec) {
        auto owner = data.owner.lock();
        // An error already reported is kept. For a dead stream, bad_descriptor makes step finish
        // at the check after the resumed yield, before it touches the socket or resolver.
        if (!owner && !ec)
            ec = boost::asio::error::bad_descriptor;
        return owner;
    }

    // Moves `index_` to the next IPv4 entry at or after it; false when none is left.
    bool findIpv4() {
        // The scan includes the current index: for v6, v4, v6, v4 it stops at 1 and, after the
        // increment that follows a refusal, at 3.
        for (; index_ < endpoints_.size(); ++index_)
            if (std::next(endpoints_.begin(), static_cast<std::ptrdiff_t>(index_))->endpoint().address().is_v4())
                return true;
        return false;
    }

    template <class... Extra>
    void step(boost::system::error_code ec, const Extra&... extra) {
        BOOST_ASIO_CORO_REENTER(*this) {
            // The proxy is reached first, so a failure there ends the operation before the
            // target's name is looked up.
            BOOST_ASIO_CORO_YIELD connectProxy(std::move(*this));
            if (ec)
                return finish(ec);
            // Built once; the loop reuses it and sets a new destination before each write.
            state_.request = makeConnectRequest(data.user);
            BOOST_ASIO_CORO_YIELD resolver.async_resolve(host_, service_, tcp::resolver::flags(), std::move(*this));
            if (ec)
                return finish(ec);
            updateEndpoints(extra...);
            // Without an IPv4 address nothing can be asked; the socket still leads to the proxy.
            if (!findIpv4())
                return finish(boost::asio::error::address_family_not_supported);
            for (;;) {
                socks4::setDestination(state_.request,
                                       std::next(endpoints_.begin(), static_cast<std::ptrdiff_t>(index_))->endpoint());
                logger_.trace("emitting connect request: ",
                              boost::log::dump(state_.request.data(), state_.request.size()));
                BOOST_ASIO_CORO_YIELD boost::asio::async_write(socket, boost::asio::buffer(state_.request),
                                                               std::move(*this));
                if (ec)
                    return finish(ec);
                BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.reply),
                                                              std::move(*this));
                if (ec)
                    return finish(ec);
                logger_.trace("got connect response: ", boost::log::dump(state_.reply.data(), state_.reply.size()));
                ec = socks4::checkReply(state_.reply);
                // Success ends the loop, and so does an error outside the SOCKS4 category. Only an
                // error of that category moves on to the next address.
                if (!ec || ec.category() != corvane::http::error::get_socks4_category())
                    return finish(ec);
                ++index_;
                // With no IPv4 address left, the last refusal is the result.
                if (!findIpv4())
                    return finish(ec);
                // The proxy closes after a refusal: the next address gets a connection of its own.
                BOOST_ASIO_CORO_YIELD connectProxy(std::move(*this));
                if (ec)
                    return finish(ec);
            }
        }
    }

    // Passing true is right because step starts an async connect before it can get here; the
    // constructor's early exit passes false itself.
    void finish(const boost::system::error_code& ec) { this->complete(true, ec); }

    std::string host_;
    std::string service_;
    tcp::resolver::results_type endpoints_;
    std::size_t index_ = 0;
    Data& state_;
    logger_t<0> logger_;
};

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
