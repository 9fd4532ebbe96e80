/*
 * Drives one CONNECT exchange as a stackless coroutine that starts in its constructor. Each
 * asynchronous operation receives the whole object as its handler and comes back through
 * operator(), which resumes step after the last yield. The path runs from the proxy connection
 * through the port lookup and the request to the answer's header, whose status judge turns into
 * the final error code. Request, read buffer and parser stay in a stable block while the object
 * itself moves.
 */
#pragma once
// Connects a stream's socket to its target through an HTTP proxy's CONNECT tunnel. The target
// goes to the proxy by name with the port of its service; the name is never resolved here.
// Any answer but 200 is a failure: other 2xx answers as 417, the rest as their status.
#include "HttpErrorCategory.h"
#include "HttpMessageLog.h"
#include "ProxyBase.h"
#include "RequestBuilder.h"
#include "ServicePort.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

template <class Handler>
class TunnelConnectCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                          public ProxyBase,
                          public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    // The proxy's answer header must fit in this many bytes.
    static constexpr std::size_t kReplyBufferSize = 4096;

    // Beast's write and read keep references to these members until they complete, so they must
    // not move with the coroutine. The block is freed just before the final handler runs.
    struct Data {
        ConnectRequest request;
        // The argument is a maximum, not a reservation: a header that does not fit ends the read
        // with an error instead of growing the buffer.
        boost::beast::flat_buffer buffer{kReplyBufferSize};
        boost::beast::http::response_parser<boost::beast::http::empty_body> parser;
    };

    TunnelConnectCoro(Handler&& handler, const boost::shared_ptr<HttpBase>& owner, tcp::socket& socket,
                      NameResolver& resolver, std::string proxyAddress, std::string proxyPort, std::string user,
                      std::string password, std::string host, std::string service)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()),
          ProxyBase(*this, owner, socket, resolver, std::move(proxyAddress), std::move(proxyPort), std::move(user)),
          password_(std::move(password)),
          host_(std::move(host)),
          service_(std::move(service)),
          state_(boost::beast::allocate_stable<Data>(*this)),
          logger_(makeCoroLogger("TunnelConnect", owner.get())) {
        logger_.trace("starting coro");
        if (!owner) {
            logger_.warning_format("bad owner, proxy = %1%:%2%, host = %3%, service = %4%", data.address, data.port,
                                   host_, service_);
            // False makes the base post the handler, so it does not run inside the constructor.
            this->complete(false, boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        step({});
    }

    TunnelConnectCoro(TunnelConnectCoro&&) = default;

    // The default lets one operator serve completions with and without a byte count; step ignores
    // the count.
    void operator()(boost::system::error_code ec, std::size_t bytes = 0) {
        // Held until step returns, so the owner cannot go away while step runs. If it is already
        // gone, a success becomes bad_descriptor and the check behind the yield ends the
        // coroutine.
        auto owner = data.owner.lock();
        if (!owner && !ec)
            ec = boost::asio::error::bad_descriptor;
        step(ec, bytes);
    }

    // Appends ":port" to the host (bracketing an IPv6 literal first), as CONNECT names it.
    void updateHost(std::uint16_t port) { host_ = hostFieldValue(host_, std::to_string(port), std::string()); }
    void updateHost() { logWrongOverload<>(logger_, "TunnelConnectCoro::updateHost"); }
    // Takes arguments that are not exactly uint16_t, such as an int; host_ is left without a port.
    template <class T>
    void updateHost(const T&) {
        logWrongOverload<T>(logger_, "TunnelConnectCoro::updateHost");
    }

private:
    template <class... Extra>
    void step(boost::system::error_code ec, const Extra&...) {
        BOOST_ASIO_CORO_REENTER(*this) {
            BOOST_ASIO_CORO_YIELD connectProxy(std::move(*this));
            if (ec)
                return finish(ec);
            {
                // Scoped in braces because the coroutine's switch may not jump past an initialised
                // local to a later resume point.
                const std::uint16_t port = servicePort(service_, ec);
                if (ec)
                    return finish(ec);
                // Must run only once, since it changes host_ itself: "abc" becomes "abc:443", and
                // a second call would work on that result. Failures logged from here on show the
                // host with its port.
                updateHost(port);
            }
            state_.request = buildConnectRequest(host_, data.user, password_);
            logger_.trace("emitting connect request:\n", headerForLog(state_.request));
            BOOST_ASIO_CORO_YIELD boost::beast::http::async_write(socket, state_.request, std::move(*this));
            if (ec)
                return finish(ec);
            // Stops at the end of the header, so a 200 completes without waiting for a body.
            BOOST_ASIO_CORO_YIELD boost::beast::http::async_read_header(socket, state_.buffer, state_.parser,
                                                                        std::move(*this));
            if (ec)
                return finish(ec);
            logger_.trace("got connect response:\n", headerForLog(state_.parser.get()));
            finish(judge(state_.parser.get().result_int()));
        }
    }

    // Examples: 200 gives success, 204 gives 417, and 302 or 407 come back unchanged. A failure
    // therefore never carries a 2xx code that could be taken for success.
    static boost::system::error_code judge(unsigned status) {
        if (status == 200)
            return {};
        if (status >= 200 && status < 300)
            return {417, get_http_category()};
        return {static_cast<int>(status), get_http_category()};
    }

    // Reached only after a resume, so true lets the handler run directly. The log line must come
    // before complete, which gives up the handler and the stable block.
    void finish(const boost::system::error_code& ec) {
        if (ec)
            logger_.warning_format("coro finished with ec = %1%, %2%, proxy = %3%:%4%, host = %5%, service = %6%",
                                   errorText(ec), ec.message(), data.address, data.port, host_, service_);
        this->complete(true, ec);
    }

    std::string password_;
    // The bare target name until updateHost runs, then the name with its port.
    std::string host_;
    std::string service_;
    Data& state_;
    logger_t<0> logger_;
};

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
