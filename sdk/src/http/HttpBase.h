#pragma once
// What a plain and a TLS connection share: a copy of the download's options, the read
// buffer every header and body byte passes through, the response parser, the resolver slot
// whose presence marks an opened stream, the route flag and the mutex that lets other
// threads read status and headers, close, or ask whether the stream is open.
#include "CoroFrame.h"
#include "NameResolver.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {
namespace http {
namespace detail {

class HttpBase {
public:
    // The largest header and body slice read at once; a longer header fails to read.
    static constexpr std::size_t kReadBufferLimit = 16384;
    static constexpr std::uint32_t kHeaderLimit = 32768;

    using Parser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

    virtual ~HttpBase();
    // The stream itself, empty once it is being destroyed.
    virtual boost::shared_ptr<HttpBase> sharedBase() = 0;

    HttpBase(const HttpBase&) = delete;
    HttpBase& operator=(const HttpBase&) = delete;

    // 501 until the whole header is read, then the status (0 for one Beast does not list).
    unsigned status() const;
    // The response's fields once the whole header is read, otherwise an empty set.
    const boost::beast::http::fields& responseHeaders() const;

    // Picks the route from the proxy options and starts the connect coroutine that completes
    // `handler`. A stream connects once: a second call completes with in_progress.
    template <class Socket, class Handler>
    void connect(Socket& socket, const std::string& host, const std::string& service, Handler&& handler);

    template <class Handler, class Stream>
    class ReadHeadersCoro;
    template <class Handler, class Stream, class Buffers>
    class ReadCoro;

    boost::property_tree::iptree options;
    boost::beast::flat_buffer buffer;
    boost::optional<Parser> parser;
    bool transparent = true;
    // Bytes taken off the connection and their bound (option "received_limit", 0 for none);
    // counted by CountedReadStream on the I/O thread.
    std::uint64_t received = 0;
    std::uint64_t receivedLimit = 0;
    boost::optional<NameResolver> resolver;
    mutable boost::mutex mutex;

    // Set by close(): a connection not yet made is never made after it. A resolve that had
    // already answered, or an address about to be tried, would otherwise open a new socket
    // behind the close and leave the request running.
    void markClosed();
    bool isClosed() const;

private:
    bool closed = false;

protected:
    explicit HttpBase(const boost::property_tree::iptree& options);
};

}  // namespace detail
}  // namespace http
}  // namespace corvane

#include "HttpConnect.h"
#include "ReadCoro.h"
#include "ReadHeadersCoro.h"
