#pragma once
// One HTTP exchange over plain TCP: the socket, and a weak pointer to itself so that every
// coroutine working on it can tell whether it still exists.
#include "HttpBase.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/weak_ptr.hpp>

#include <string>
#include <type_traits>

namespace corvane {
namespace http {
namespace detail {

class HttpStream : public HttpBase {
public:
    static boost::shared_ptr<HttpStream> create(boost::asio::io_context& ioContext,
                                                const boost::property_tree::iptree& options);
    ~HttpStream() override;

    boost::shared_ptr<HttpBase> sharedBase() override;
    boost::shared_ptr<HttpStream> sharedSelf();

    // Connects, sends the request for `target` and reads the response header.
    template <class Handler>
    void asyncOpen(std::string host, std::string service, std::string target, Handler&& handler);
    // One body read; the handler takes (error_code, bytes).
    template <class Buffers, class Handler>
    void asyncReadSome(const Buffers& buffers, Handler&& handler);
    template <class Handler>
    void asyncClose(Handler&& handler);

    // Closes the socket at once (no shutdown) and cancels a pending resolve.
    void close(boost::system::error_code& ec);
    bool isOpen() const;

    template <class Handler>
    class OpenCoro;
    template <class Handler>
    class CloseCoro;

    boost::asio::ip::tcp::socket socket;
    boost::weak_ptr<HttpStream> self;

protected:
    HttpStream(boost::asio::io_context& ioContext, const boost::property_tree::iptree& options);
};

}  // namespace detail
}  // namespace http
}  // namespace corvane

#include "HttpCloseCoro.h"
#include "HttpOpenCoro.h"

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
void HttpStream::asyncOpen(std::string host, std::string service, std::string target, Handler&& handler) {
    boost::lock_guard<boost::mutex> lock(mutex);
    OpenCoro<std::decay_t<Handler>>(std::forward<Handler>(handler), socket, std::move(host), std::move(service),
                                    std::move(target), sharedSelf());
}

template <class Buffers, class Handler>
void HttpStream::asyncReadSome(const Buffers& buffers, Handler&& handler) {
    boost::lock_guard<boost::mutex> lock(mutex);
    ReadCoro<std::decay_t<Handler>, boost::asio::ip::tcp::socket, Buffers>(std::forward<Handler>(handler), socket,
                                                                           buffers, sharedBase());
}

template <class Handler>
void HttpStream::asyncClose(Handler&& handler) {
    boost::lock_guard<boost::mutex> lock(mutex);
    CloseCoro<std::decay_t<Handler>>(std::forward<Handler>(handler), socket, sharedSelf());
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
