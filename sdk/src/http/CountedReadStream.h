#pragma once
// The read side of a connection as the response parser sees it: every byte taken off it
// (status line, header, chunk framing and extensions, body, trailers) counts against the
// stream's bound on received bytes. A read never asks for more than the bound leaves, and
// the read that finds nothing left fails with body_limit instead of reading on: framing the
// parser throws away costs as much to receive and parse as a body does.
#include "HttpBase.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace corvane {
namespace http {
namespace detail {

template <class Stream>
class CountedReadStream {
public:
    using executor_type = typename Stream::executor_type;

    CountedReadStream(Stream& next, boost::shared_ptr<HttpBase> owner) : next_(next), owner_(std::move(owner)) {}

    executor_type get_executor() { return next_.get_executor(); }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        const auto executor = boost::asio::get_associated_executor(handler, next_.get_executor());
        const std::uint64_t limit = owner_->receivedLimit;
        if (limit == 0) {
            next_.async_read_some(buffers, std::forward<Handler>(handler));
            return;
        }
        const std::uint64_t left = limit - std::min(owner_->received, limit);
        if (left == 0) {
            boost::asio::post(executor, boost::beast::bind_front_handler(std::forward<Handler>(handler),
                                                                         boost::beast::http::error::body_limit,
                                                                         std::size_t(0)));
            return;
        }
        auto owner = owner_;
        next_.async_read_some(
            boost::beast::buffers_prefix(static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX)), buffers),
            boost::asio::bind_executor(executor, [owner, handler = std::forward<Handler>(handler)](
                                                     const boost::system::error_code& ec, std::size_t n) mutable {
                owner->received += n;
                std::move(handler)(ec, n);
            }));
    }

private:
    Stream& next_;
    boost::shared_ptr<HttpBase> owner_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
