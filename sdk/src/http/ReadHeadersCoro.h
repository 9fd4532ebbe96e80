/*
 * Runs one exchange as a stackless coroutine that starts in its own constructor. step holds the
 * whole sequence: build the request, write it, read the header, hand the parser to the owner. Each
 * async call moves the object into the operation as its handler, and operator() re-enters step
 * where it left off. What must keep its address across those moves is allocated with
 * allocate_stable. Once step runs, success and failure both end in finish.
 */
#pragma once
// Sends the request built from the stream's options and reads the response header; the
// parsed header then stays with the stream, and bytes that came after it wait in the stream's
// buffer for the body reads.
#include "CountedReadStream.h"
#include "HttpBase.h"
#include "HttpMessageLog.h"
#include "RequestBuilder.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/async_base.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/thread/lock_guard.hpp>

#include <exception>
#include <string>
#include <utility>

namespace corvane {
namespace http {
namespace detail {

template <class Handler, class Stream>
class HttpBase::ReadHeadersCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                                  public boost::asio::coroutine {
    using HeaderParser = boost::beast::http::response_parser<boost::beast::http::empty_body>;

public:
    // Members are initialised in declaration order, and `owner_` comes first because `counted_`
    // and `logger_` are built from it after the parameter has been moved away.
    ReadHeadersCoro(Handler&& handler, Stream& stream, std::string target, boost::shared_ptr<HttpBase> owner)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), stream.get_executor()),
          owner_(std::move(owner)),
          stream_(stream),
          target_(std::move(target)),
          parser_(boost::beast::allocate_stable<HeaderParser>(*this)),
          counted_(boost::beast::allocate_stable<CountedReadStream<Stream>>(*this, stream, owner_)),
          logger_(makeCoroLogger("ReadHeaders", owner_.get())) {
        logger_.trace("starting coro");
        if (!owner_) {
            logger_.warning("bad owner, target = ", target_);
            // False marks a completion from inside the initiating call, so Beast posts the handler
            // instead of running it before the constructor returns.
            this->complete(false, boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        // Beast otherwise limits a response body to 8 MiB and rejects a larger Content-Length
        // while still reading the header.
        parser_.body_limit(boost::none);
        parser_.header_limit(kHeaderLimit);
        step({}, false);
    }

    ReadHeadersCoro(ReadHeadersCoro&&) = default;

    void operator()(boost::system::error_code ec, std::size_t = 0) { step(ec, true); }

private:
    void step(boost::system::error_code ec, bool continuation) {
        BOOST_ASIO_CORO_REENTER(*this) {
            try {
                // The request's body views the "content" text in `owner_->options`, so those
                // options must stay unchanged until the write ends.
                request_ = &boost::beast::allocate_stable<TreeRequest>(
                    *this, buildRequestFromTree(target_, owner_->options, !owner_->transparent));
            } catch (const std::exception&) {
                // A request Beast cannot frame (a TRACE with a body, an oversized field) ends
                // this open with an error instead of escaping onto the I/O thread.
                return finish(boost::asio::error::invalid_argument, continuation);
            }
            logger_.trace("emitting request:\n", headerForLog(*request_));
            BOOST_ASIO_CORO_YIELD boost::beast::http::async_write(stream_, *request_, std::move(*this));
            if (ec)
                return finish(ec, true);
            // Bytes left from an earlier response would be parsed as the start of this header.
            owner_->buffer.clear();
            BOOST_ASIO_CORO_YIELD boost::beast::http::async_read_header(counted_, owner_->buffer, parser_,
                                                                        std::move(*this));
            if (ec)
                return finish(ec, true);
            logger_.trace("got response:\n", headerForLog(parser_.get()));
            {
                // ReadCoro tests `parser` under the same mutex. The move turns an empty_body
                // parser into the owner's parser type, which Beast permits only before body
                // parsing has begun; reading just the header keeps to that.
                boost::lock_guard<boost::mutex> lock(owner_->mutex);
                owner_->parser.reset();
                owner_->parser.emplace(std::move(parser_));
            }
            finish({}, true);
        }
    }

    void finish(const boost::system::error_code& ec, bool continuation) {
        if (ec)
            logger_.warning_format("coro finished with ec = %1%, %2%, target = %3%", errorText(ec), ec.message(),
                                   target_);
        this->complete(continuation, ec);
    }

    boost::shared_ptr<HttpBase> owner_;
    Stream& stream_;
    std::string target_;
    HeaderParser& parser_;
    CountedReadStream<Stream>& counted_;
    TreeRequest* request_ = nullptr;
    logger_t<0> logger_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
