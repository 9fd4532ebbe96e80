#pragma once
// One HTTP exchange over TLS: a TLS 1.2 client context of its own that verifies the peer
// against the system's trusted certificates, the TLS stream over a TCP socket that counts
// what TLS takes off it, and a weak pointer to itself for the coroutines' owner checks.
#include "HttpBase.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/weak_ptr.hpp>

#include <string>
#include <type_traits>

namespace corvane {
namespace http {
namespace detail {

class HttpSStream : public HttpBase {
public:
    using TlsStream = boost::asio::ssl::stream<CountedSocket>;

    // Throws boost::system::system_error when OpenSSL cannot make the context ("context") or
    // load the default trust locations ("set_default_verify_paths").
    static boost::shared_ptr<HttpSStream> create(boost::asio::io_context& ioContext,
                                                 const boost::property_tree::iptree& options);
    ~HttpSStream() override;

    boost::shared_ptr<HttpBase> sharedBase() override;
    boost::shared_ptr<HttpSStream> sharedSelf();

    template <class Handler>
    void asyncOpen(std::string host, std::string service, std::string target, Handler&& handler);
    // Reads through TLS: every route of a TLS stream reaches the server itself.
    template <class Buffers, class Handler>
    void asyncReadSome(const Buffers& buffers, Handler&& handler);
    template <class Handler>
    void asyncClose(Handler&& handler);

    void close(boost::system::error_code& ec);
    bool isOpen() const;

    template <class Handler>
    class OpenCoro;
    template <class Handler>
    class CloseCoro;

    boost::asio::ssl::context sslContext;
    TlsStream stream;
    boost::weak_ptr<HttpSStream> self;

protected:
    HttpSStream(boost::asio::io_context& ioContext, const boost::property_tree::iptree& options);
};

// Whether `host` is an IP address literal (IPv6 possibly in brackets): such a host is never
// sent as the TLS server name.
bool isIpLiteral(const std::string& host);

}  // namespace detail
}  // namespace http
}  // namespace corvane

#include "HttpSCloseCoro.h"
#include "HttpSOpenCoro.h"

namespace corvane {
namespace http {
namespace detail {

template <class Handler>
void HttpSStream::asyncOpen(std::string host, std::string service, std::string target, Handler&& handler) {
    boost::lock_guard<boost::mutex> lock(mutex);
    OpenCoro<std::decay_t<Handler>>(std::forward<Handler>(handler), stream, std::move(host), std::move(service),
                                    std::move(target), sharedSelf());
}

template <class Buffers, class Handler>
void HttpSStream::asyncReadSome(const Buffers& buffers, Handler&& handler) {
    boost::lock_guard<boost::mutex> lock(mutex);
    ReadCoro<std::decay_t<Handler>, TlsStream, Buffers>(std::forward<Handler>(handler), stream, buffers,
                                                         sharedBase());
}

template <class Handler>
void HttpSStream::asyncClose(Handler&& handler) {
    boost::lock_guard<boost::mutex> lock(mutex);
    CloseCoro<std::decay_t<Handler>>(std::forward<Handler>(handler), stream, sharedSelf());
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
