#pragma once
// Opens a TLS stream: connect, then (when the connection reaches the server itself) verify
// the peer's certificate chain and its name against the host, send the host as server name
// unless it is an address, shake hands, send the request and read the response header.
#include "HttpOpenCoro.h"
#include "HttpSStream.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/async_base.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
class HttpSStream::OpenCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                              public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    struct Data {
        std::string host;
        std::string service;
        std::string target;
    };

    OpenCoro(Handler&& handler, TlsStream& stream, std::string host, std::string service, std::string target,
             const boost::shared_ptr<HttpSStream>& owner)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), stream.get_executor()),
          owner_(owner),
          stream_(stream),
          data_(boost::beast::allocate_stable<Data>(*this, Data{std::move(host), std::move(service), std::move(target)})),
          logger_(makeCoroLogger("HttpSOpen", owner.get())) {
        logger_.trace("starting coro");
        boost::system::error_code ec;
        if (!owner)
            ec = boost::asio::error::bad_descriptor;
        else if (stream_.next_layer().is_open())
            ec = boost::asio::error::already_open;
        if (ec) {
            logger_.warning_format("bad owner or stream was already opened, host = %1%, service = %2%, target = %3%",
                                   data_.host, data_.service, data_.target);
            this->complete(false, ec);
            return;
        }
        step(owner, {});
    }

    OpenCoro(OpenCoro&&) = default;

    void operator()(boost::system::error_code ec, std::size_t = 0) {
        const auto owner = owner_.lock();
        if (!owner && !ec)
            ec = boost::asio::error::bad_descriptor;
        step(owner, ec);
    }

private:
    void step(const boost::shared_ptr<HttpSStream>& owner, boost::system::error_code ec) {
        BOOST_ASIO_CORO_REENTER(*this) {
            logger_.trace_format("connecting to %1%@%2%", data_.service, data_.host);
            BOOST_ASIO_CORO_YIELD owner->connect(stream_.next_layer().socket(), data_.host, data_.service, std::move(*this));
            if (ec)
                return finish(ec);
            // Every route of a TLS stream reaches the server itself (through a proxy it is a
            // tunnel), so TLS always runs.
            logger_.trace_format("%1% connection", owner->transparent ? "transparent" : "opaque");
            ec = prepareHandshake();
            if (ec)
                return finish(ec);
            logger_.trace("making handshake");
            BOOST_ASIO_CORO_YIELD stream_.async_handshake(boost::asio::ssl::stream_base::client, std::move(*this));
            if (ec)
                return finish(ec);
            logger_.trace_format("reading headers, url = %1%", data_.target);
            BOOST_ASIO_CORO_YIELD ReadHeadersCoro<OpenCoro, TlsStream>(std::move(*this), stream_, data_.target, owner);
            finish(ec);
        }
    }

    // RFC 2818 name check on top of the chain check the context asks for (the verify mode
    // stays), and the server name for hosts that are names.
    boost::system::error_code prepareHandshake() {
        boost::system::error_code ec;
        stream_.set_verify_callback(boost::asio::ssl::host_name_verification(data_.host), ec);
        if (ec)
            return ec;
        if (!isIpLiteral(data_.host) && !SSL_set_tlsext_host_name(stream_.native_handle(), data_.host.c_str()))
            ec.assign(static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category());
        return ec;
    }

    void finish(const boost::system::error_code& ec) {
        if (ec)
            logger_.warning_format("coro finished with ec = %1%, %2%, host = %3%, service = %4%, target = %5%",
                                   errorText(ec), ec.message(), data_.host, data_.service, data_.target);
        this->complete(true, ec);
    }

    boost::weak_ptr<HttpSStream> owner_;
    TlsStream& stream_;
    Data& data_;
    logger_t<0> logger_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
