/*
 * Runs the opening as a stackless coroutine: the constructor checks the owner and the socket and
 * makes the first step, then each asynchronous call takes the whole object as its handler and
 * resumes it through operator(). The object holds the stream only weakly, so each resume locks it
 * anew and turns a released stream into an error. An opening ends in one call of complete, made by
 * the constructor or by finish.
 */
#pragma once
// Opens a plain stream: connect (directly or by the route the options choose), then send the
// request and read the response header. Through a plain HTTP proxy the request names the
// absolute URL instead of the target.
#include "HttpStream.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/async_base.hpp>

namespace corvane {
namespace http {
namespace detail {

// The request target of the header read: the target itself, or on an opaque route the URL
// as it was opened.
inline std::string requestTargetFor(const HttpBase& stream, const std::string& target) {
    // Without an "original_url" option an opaque route asks for "/".
    return stream.transparent ? target : stream.options.get<std::string>("original_url", "/");
}

template <class Handler>
class HttpStream::OpenCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                             public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    // Kept in stable storage because the object moves at every yield while data_ has to stay
    // valid.
    struct Data {
        std::string host;
        std::string service;
        std::string target;
    };

    OpenCoro(Handler&& handler, tcp::socket& socket, std::string host, std::string service, std::string target,
             const boost::shared_ptr<HttpStream>& owner)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()),
          owner_(owner),
          socket_(socket),
          data_(boost::beast::allocate_stable<Data>(*this, Data{std::move(host), std::move(service), std::move(target)})),
          logger_(makeCoroLogger("HttpOpen", owner.get())) {
        logger_.trace("starting coro");
        boost::system::error_code ec;
        if (!owner)
            ec = boost::asio::error::bad_descriptor;
        else if (socket_.is_open())
            ec = boost::asio::error::already_open;
        if (ec) {
            logger_.warning_format("bad owner or stream was already opened, host = %1%, service = %2%, target = %3%",
                                   data_.host, data_.service, data_.target);
            // False marks this as no continuation, so the handler is posted, not run inside the
            // call that starts the opening. The warning comes first because complete frees Data
            // before the handler runs.
            this->complete(false, ec);
            return;
        }
        step(owner, {});
    }

    OpenCoro(OpenCoro&&) = default;

    void operator()(boost::system::error_code ec, std::size_t = 0) {
        const auto owner = owner_.lock();
        // An error already there is kept. Since step tests ec before it uses the owner again, a
        // null owner is never dereferenced.
        if (!owner && !ec)
            ec = boost::asio::error::bad_descriptor;
        step(owner, ec);
    }

private:
    void step(const boost::shared_ptr<HttpStream>& owner, boost::system::error_code ec) {
        BOOST_ASIO_CORO_REENTER(*this) {
            logger_.trace_format("connection to %1%@%2%", data_.service, data_.host);
            // After this move only the resumed object may be used; the ec tested below is the
            // argument of that resume.
            BOOST_ASIO_CORO_YIELD owner->connect(socket_, data_.host, data_.service, std::move(*this));
            if (ec)
                return finish(ec);
            logger_.trace_format("%1% connection", owner->transparent ? "transparent" : "opaque");
            logger_.trace_format("reading headers, url = %1%", requestTargetFor(*owner, data_.target));
            BOOST_ASIO_CORO_YIELD ReadHeadersCoro<OpenCoro, tcp::socket>(
                std::move(*this), socket_, requestTargetFor(*owner, data_.target), owner);
            finish(ec);
        }
    }

    void finish(const boost::system::error_code& ec) {
        if (ec)
            logger_.warning_format("coro finished with ec = %1%, %2%, host = %3%, service = %4%, target = %5%",
                                   errorText(ec), ec.message(), data_.host, data_.service, data_.target);
        this->complete(true, ec);
    }

    boost::weak_ptr<HttpStream> owner_;
    // Not owned: when the stream is gone the resume goes to finish, which leaves the socket alone.
    tcp::socket& socket_;
    Data& data_;
    logger_t<0> logger_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
