#include "HttpSStream.h"

#include "KrInterface.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/make_shared.hpp>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

namespace corvane {
namespace http {
namespace detail {

namespace ssl = boost::asio::ssl;

namespace {

// Everything is set on the context before the TLS stream is made from it: the stream's SSL
// object copies verify mode and paths when it is created, so later changes would not count.
ssl::context makeTlsContext() {
    ssl::context context(ssl::context::tlsv12_client);
    // No peer of the program renegotiates: a server that asks for a new handshake after every
    // record would make each byte it sends cost a full handshake on the I/O thread. The first
    // such request also ends the connection (endAtNewHandshake).
    context.set_options(ssl::context::default_workarounds | SSL_OP_NO_RENEGOTIATION);
    context.set_verify_mode(ssl::verify_peer);
    context.set_default_verify_paths();
    SSL_CTX_set_mode(context.native_handle(), SSL_MODE_AUTO_RETRY);
    return context;
}

// OpenSSL's own "no renegotiation" (SSL routines).
boost::system::error_code newHandshakeRefused() {
    return {static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_NO_RENEGOTIATION)), boost::asio::error::get_ssl_category()};
}

// Sees every message TLS reads; `socket` is the stream's CountedSocket. A server's request for a
// new handshake (a HelloRequest, in TLS 1.2 and below) ends the connection with an error at
// once: refused only, the server may ignore the refusal and send another, and a record holds
// thousands of them, each costing a refusal written back, until the bound on bytes received.
// One that comes during the first handshake is ignored by TLS itself and is left to it.
void endAtNewHandshake(int written, int /*version*/, int contentType, const void* message, std::size_t length,
                       SSL* ssl, void* socket) {
    if (written || contentType != SSL3_RT_HANDSHAKE || length == 0 ||
        static_cast<const unsigned char*>(message)[0] != SSL3_MT_HELLO_REQUEST)
        return;
    unsigned char finished[EVP_MAX_MD_SIZE];
    if (SSL_get_peer_finished(ssl, finished, sizeof finished) == 0)
        return;
    static_cast<CountedSocket*>(socket)->end(newHandshakeRefused());
    // TLS reads nothing more, not even the rest of this record, once the peer has shut down, and
    // the read it is in then fails with the error queued here.
    SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_RECEIVED_SHUTDOWN);
    ERR_raise(ERR_LIB_SSL, SSL_R_NO_RENEGOTIATION);
}

}  // namespace

bool isIpLiteral(const std::string& host) {
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    boost::system::error_code ec;
    boost::asio::ip::make_address(bare, ec);
    return !ec;
}

boost::shared_ptr<HttpSStream> HttpSStream::create(boost::asio::io_context& ioContext,
                                                   const boost::property_tree::iptree& options) {
    boost::shared_ptr<HttpSStream> stream = boost::make_shared<MakeSharedHelper<HttpSStream>>(ioContext, options);
    stream->self = stream;
    stream->stream.next_layer().countFor(stream);
    return stream;
}

HttpSStream::HttpSStream(boost::asio::io_context& ioContext, const boost::property_tree::iptree& options)
    : HttpBase(options), sslContext(makeTlsContext()), stream(ioContext.get_executor(), sslContext) {
    // The TLS stream lets go of its read buffer whenever it is empty, which is after every
    // record: a server of records of a byte each would cost an allocation of 17 KB per byte.
    SSL_clear_mode(stream.native_handle(), SSL_MODE_RELEASE_BUFFERS);
    SSL_set_msg_callback(stream.native_handle(), &endAtNewHandshake);
    SSL_set_msg_callback_arg(stream.native_handle(), &stream.next_layer());
}

HttpSStream::~HttpSStream() {
    boost::lock_guard<boost::mutex> lock(mutex);
    self.reset();
}

boost::shared_ptr<HttpBase> HttpSStream::sharedBase() { return self.lock(); }

boost::shared_ptr<HttpSStream> HttpSStream::sharedSelf() { return self.lock(); }

void HttpSStream::close(boost::system::error_code& ec) {
    markClosed();
    boost::lock_guard<boost::mutex> lock(mutex);
    if (resolver)
        resolver->cancel();
    stream.next_layer().socket().close(ec);
}

bool HttpSStream::isOpen() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return stream.next_layer().is_open();
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
