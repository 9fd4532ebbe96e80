#pragma once
// Closes a TLS stream: a TLS shutdown, then the TCP socket is shut down and closed. A
// refused or failed TLS shutdown does not matter; a stream released meanwhile is left alone.
#include "HttpSStream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/async_base.hpp>

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
class HttpSStream::CloseCoro : public boost::beast::async_base<Handler, CoroExecutor>, public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    CloseCoro(Handler&& handler, TlsStream& stream, const boost::shared_ptr<HttpSStream>& owner)
        : boost::beast::async_base<Handler, CoroExecutor>(std::move(handler), stream.get_executor()),
          owner_(owner),
          stream_(stream) {
        if (!owner) {
            this->complete(false, boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        if (!stream_.next_layer().is_open()) {
            this->complete(false, boost::system::error_code(boost::asio::error::not_connected));
            return;
        }
        stream_.async_shutdown(std::move(*this));
    }

    CloseCoro(CloseCoro&&) = default;

    void operator()(boost::system::error_code ec, std::size_t = 0) {
        const auto owner = owner_.lock();
        if (!owner) {
            this->complete(true, ec ? ec : boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        ec = {};
        tcp::socket& socket = stream_.next_layer().socket();
        socket.shutdown(tcp::socket::shutdown_both, ec);
        if (ec == boost::asio::error::not_connected)
            ec = {};
        if (!ec)
            socket.close(ec);
        this->complete(true, ec);
    }

private:
    boost::weak_ptr<HttpSStream> owner_;
    TlsStream& stream_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
