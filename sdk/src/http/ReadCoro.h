#pragma once
// Reads body bytes of the response whose header the stream holds straight into the caller's
// buffers: need_buffer when they are full (more may follow), eof when the message is
// complete, any other error as it came. Holds the stream for the length of one read.
#include "CountedReadStream.h"
#include "HttpBase.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/async_base.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/thread/lock_guard.hpp>

#include <cstddef>
#include <utility>

namespace corvane {
namespace http {
namespace detail {

template <class Handler, class Stream, class Buffers>
class HttpBase::ReadCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                           public boost::asio::coroutine {
    using Iterator = decltype(boost::asio::buffer_sequence_begin(std::declval<const Buffers&>()));

public:
    struct Data {
        explicit Data(const Buffers& buffers)
            : buffers(buffers),
              cursor(boost::asio::buffer_sequence_begin(this->buffers)),
              end(boost::asio::buffer_sequence_end(this->buffers)) {}
        Buffers buffers;
        Iterator cursor;
        Iterator end;
    };

    ReadCoro(Handler&& handler, Stream& layer, const Buffers& buffers, boost::shared_ptr<HttpBase> stream)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), layer.get_executor()),
          stream_(std::move(stream)),
          data_(boost::beast::allocate_stable<Data>(*this, buffers)),
          counted_(boost::beast::allocate_stable<CountedReadStream<Stream>>(*this, layer, stream_)),
          logger_(makeCoroLogger("ReadCoro", stream_.get())) {
        boost::system::error_code ec;
        if (!stream_)
            ec = boost::asio::error::bad_descriptor;
        else if (!stream_->parser)
            ec = boost::asio::error::not_connected;
        else if (stream_->parser->is_done())
            ec = boost::asio::error::eof;
        if (ec) {
            this->complete(false, ec, std::size_t(0));
            return;
        }
        // A body buffer left by an earlier read points into a buffer of that read.
        clearBodyBuffer();
        step({});
    }

    ReadCoro(ReadCoro&&) = default;

    void operator()(boost::system::error_code ec, std::size_t) {
        if (!parserEngaged()) {
            ec = boost::asio::error::not_connected;
            logger_.warning_format("coro finished with ec = %1%, %2%", errorText(ec), ec.message());
            this->complete(true, ec, transferred_);
            return;
        }
        step(ec);
    }

private:
    bool parserEngaged() const {
        boost::lock_guard<boost::mutex> lock(stream_->mutex);
        return static_cast<bool>(stream_->parser);
    }

    void clearBodyBuffer() {
        auto& body = stream_->parser->get().body();
        body.data = nullptr;
        body.size = 0;
        body.more = true;
    }

    void step(boost::system::error_code ec) {
        auto& parser = *stream_->parser;
        auto& body = parser.get().body();
        BOOST_ASIO_CORO_REENTER(*this) {
            while (!parser.is_done()) {
                if (!body.data) {
                    const boost::asio::mutable_buffer target(*data_.cursor);
                    body.data = target.data();
                    body.size = target.size();
                    body.more = true;
                }
                BOOST_ASIO_CORO_YIELD boost::beast::http::async_read(counted_, stream_->buffer, parser, std::move(*this));
                transferred_ += boost::asio::mutable_buffer(*data_.cursor).size() - body.size;
                // A TLS peer that closes without close_notify ends a body that runs to the end
                // of the connection; any other body cut that way stays an error.
                if (ec == boost::asio::ssl::error::stream_truncated && parser.need_eof()) {
                    ec = {};
                    parser.put_eof(ec);
                }
                if (ec == boost::beast::http::error::need_buffer) {
                    clearBodyBuffer();
                    if (++data_.cursor == data_.end)
                        break;
                    ec = {};
                    continue;
                }
                if (ec)
                    break;
            }
            if (ec && ec != boost::beast::http::error::need_buffer)
                logger_.warning_format("coro finished with ec = %1%, %2%", errorText(ec), ec.message());
            clearBodyBuffer();
            const boost::system::error_code result = parser.is_done() ? boost::asio::error::eof : ec;
            this->complete(true, result, transferred_);
        }
    }

    boost::shared_ptr<HttpBase> stream_;
    Data& data_;
    CountedReadStream<Stream>& counted_;
    std::size_t transferred_ = 0;
    logger_t<0> logger_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
