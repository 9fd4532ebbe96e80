#pragma once
// Closes a plain stream without waiting: shut the socket down both ways, then close it. The
// completion is posted, never run inside the call.
#include "HttpStream.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/async_base.hpp>

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
class HttpStream::CloseCoro : public boost::beast::async_base<Handler, CoroExecutor> {
    using tcp = boost::asio::ip::tcp;

public:
    CloseCoro(Handler&& handler, tcp::socket& socket, const boost::shared_ptr<HttpStream>& owner)
        : boost::beast::async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()) {
        boost::system::error_code ec;
        if (!owner) {
            ec = boost::asio::error::bad_descriptor;
        } else if (!socket.is_open()) {
            ec = boost::asio::error::not_connected;
        } else {
            socket.shutdown(tcp::socket::shutdown_both, ec);
            if (!ec || ec == boost::asio::error::not_connected)
                socket.close(ec);
        }
        this->complete(false, ec);
    }

    CloseCoro(CloseCoro&&) = default;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
