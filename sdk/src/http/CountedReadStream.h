#pragma once
// The read side of a connection as the response parser sees it: every byte taken off it
// (status line, header, chunk framing and extensions, body, trailers) counts against the
// stream's bound on received bytes. A read never asks for more than the bound leaves, and
// the read that finds nothing left fails with body_limit instead of reading on: framing the
// parser throws away costs as much to receive and parse as a body does.
//
// Over TLS the count is kept below the TLS stream, where it takes records off the TCP socket
// (CountedSocket): a record can carry a single byte in tens of bytes of header, nonce and tag,
// so the bytes a TLS read returns say nothing of what it cost. The handshake is counted too,
// every byte TLS reads is. Above such a stream the parser's reads are only checked against
// the bound, so that the request ends at the read after the socket's count reached it, and
// each takes the whole records the socket already brought, not one record a read.
#include "HttpBase.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace corvane {
namespace http {
namespace detail {

// What `owner`'s bound leaves it to take off its connection; the largest value when unbounded.
inline std::uint64_t receivedLeft(const HttpBase& owner) {
    if (owner.receivedLimit == 0)
        return UINT64_MAX;
    return owner.receivedLimit - std::min(owner.received, owner.receivedLimit);
}

// Completes `handler` with `ec` and no bytes, as a completion of `next`'s would come: never
// inside the call that started the operation.
template <class Stream, class Handler>
void failAtOnce(Stream& next, Handler&& handler, const boost::system::error_code& ec) {
    const auto executor = boost::asio::get_associated_executor(handler, next.get_executor());
    boost::asio::post(executor, boost::beast::bind_front_handler(std::forward<Handler>(handler), ec, std::size_t(0)));
}

// Completes `handler` with body_limit, the same way.
template <class Stream, class Handler>
void failUsedUp(Stream& next, Handler&& handler) {
    failAtOnce(next, std::forward<Handler>(handler), boost::beast::http::error::body_limit);
}

// One read of `next` that takes no more than `left` bytes and adds what it took to the count of
// the owner `weak` still names: a read that completes after its stream went counts nothing.
template <class Stream, class Buffers, class Handler>
void countedReadSome(Stream& next, const boost::weak_ptr<HttpBase>& weak, std::uint64_t left, const Buffers& buffers,
                     Handler&& handler) {
    const auto executor = boost::asio::get_associated_executor(handler, next.get_executor());
    next.async_read_some(
        boost::beast::buffers_prefix(static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX)), buffers),
        boost::asio::bind_executor(executor, [weak, handler = std::forward<Handler>(handler)](
                                                 const boost::system::error_code& ec, std::size_t n) mutable {
            if (const auto owner = weak.lock())
                owner->received += n;
            std::move(handler)(ec, n);
        }));
}

// The TCP socket of a TLS stream, counting every byte TLS takes off it against the bound of the
// stream that owns it. Writes, the connection and its end are the socket's own, until TLS ends
// the connection (`end`).
class CountedSocket {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using executor_type = Socket::executor_type;
    using lowest_layer_type = Socket::lowest_layer_type;

    explicit CountedSocket(const executor_type& executor) : socket_(executor) {}

    // The stream whose count and bound the reads from here on use; without one nothing counts.
    void countFor(const boost::shared_ptr<HttpBase>& owner) { owner_ = owner; }

    Socket& socket() { return socket_; }
    const Socket& socket() const { return socket_; }
    executor_type get_executor() { return socket_.get_executor(); }
    lowest_layer_type& lowest_layer() { return socket_.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const { return socket_.lowest_layer(); }
    bool is_open() const { return socket_.is_open(); }

    // From now on every read and write fails with `why` and the socket is left alone: called
    // from inside TLS, which cannot stop the operation it is in, so that its next step ends it.
    void end(const boost::system::error_code& why) { ended_ = why; }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        if (ended_) {
            failAtOnce(socket_, std::forward<Handler>(handler), ended_);
            return;
        }
        const auto owner = owner_.lock();
        // TLS hands a result it already holds over by a read of no bytes: it takes nothing.
        if (!owner || owner->receivedLimit == 0 || boost::asio::buffer_size(buffers) == 0) {
            socket_.async_read_some(buffers, std::forward<Handler>(handler));
            return;
        }
        const std::uint64_t left = receivedLeft(*owner);
        if (left == 0) {
            failUsedUp(socket_, std::forward<Handler>(handler));
            return;
        }
        countedReadSome(socket_, owner_, left, buffers, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler) {
        if (ended_) {
            failAtOnce(socket_, std::forward<Handler>(handler), ended_);
            return;
        }
        socket_.async_write_some(buffers, std::forward<Handler>(handler));
    }

private:
    Socket socket_;
    boost::weak_ptr<HttpBase> owner_;
    boost::system::error_code ended_;
};

// Whole TLS 1.2 application data records that already wait in `ssl`'s input, decrypted into
// `buffers` past their first `filled` bytes; the bytes added. A read of the TLS stream returns
// one record, and a record may carry a single byte: taking the records the socket read already
// brought keeps the cost of such a server's bytes near what OpenSSL spends on them. Only
// application data is taken here, as it never makes TLS write anything; any other record, and
// a record not yet whole, waits for the stream's own next read.
template <class Buffers>
std::size_t readWaitingRecords(SSL* ssl, const Buffers& buffers, std::size_t filled) {
    constexpr std::size_t kHeader = 5;
    constexpr std::size_t kLargestRecord = 16384 + 2048;
    if (SSL_version(ssl) != TLS1_2_VERSION || !SSL_is_init_finished(ssl))
        return 0;
    std::size_t added = 0;
    boost::beast::buffers_suffix<Buffers> room(buffers);
    room.consume(filled);
    for (const boost::asio::mutable_buffer target : boost::beast::buffers_range_ref(room)) {
        std::size_t offset = 0;
        while (offset < target.size()) {
            // Bytes of a record already decrypted come first; otherwise the next record must be
            // whole in the input and nothing else may wait in OpenSSL's own buffer.
            if (SSL_pending(ssl) == 0) {
                if (SSL_has_pending(ssl))
                    return added;
                BIO* input = SSL_get_rbio(ssl);
                if (!input || BIO_ctrl_pending(input) < kHeader)
                    return added;
                char* data = nullptr;
                const int contiguous = BIO_nread0(input, &data);
                if (contiguous < static_cast<int>(kHeader) || !data)
                    return added;
                const auto* header = reinterpret_cast<const unsigned char*>(data);
                const std::size_t length = (std::size_t(header[3]) << 8) | header[4];
                if (header[0] != SSL3_RT_APPLICATION_DATA || header[1] != 3 || length > kLargestRecord ||
                    static_cast<std::size_t>(contiguous) < kHeader + length)
                    return added;
            }
            const int n = SSL_read(ssl, static_cast<char*>(target.data()) + offset,
                                   static_cast<int>(std::min<std::size_t>(target.size() - offset, INT_MAX)));
            if (n <= 0) {
                // The stream's next read meets whatever went wrong and reports it.
                ERR_clear_error();
                return added;
            }
            offset += static_cast<std::size_t>(n);
            added += static_cast<std::size_t>(n);
        }
    }
    return added;
}

template <class Stream>
class CountedReadStream {
public:
    using executor_type = typename Stream::executor_type;

    CountedReadStream(Stream& next, boost::shared_ptr<HttpBase> owner) : next_(next), owner_(std::move(owner)) {}

    executor_type get_executor() { return next_.get_executor(); }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        if (owner_->receivedLimit == 0) {
            next_.async_read_some(buffers, std::forward<Handler>(handler));
            return;
        }
        const std::uint64_t left = receivedLeft(*owner_);
        if (left == 0) {
            failUsedUp(next_, std::forward<Handler>(handler));
            return;
        }
        countedReadSome(next_, owner_, left, buffers, std::forward<Handler>(handler));
    }

private:
    Stream& next_;
    boost::shared_ptr<HttpBase> owner_;
};

// Over TLS the socket below counts; here each read is checked against the bound, and takes the
// records that already wait along with the one the TLS stream returns.
template <>
class CountedReadStream<boost::asio::ssl::stream<CountedSocket>> {
public:
    using Stream = boost::asio::ssl::stream<CountedSocket>;
    using executor_type = Stream::executor_type;

    CountedReadStream(Stream& next, boost::shared_ptr<HttpBase> owner) : next_(next), owner_(std::move(owner)) {}

    executor_type get_executor() { return next_.get_executor(); }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        if (receivedLeft(*owner_) == 0) {
            failUsedUp(next_, std::forward<Handler>(handler));
            return;
        }
        const auto executor = boost::asio::get_associated_executor(handler, next_.get_executor());
        // The owner is held so that the stream whose records are taken lives until then.
        next_.async_read_some(
            buffers, boost::asio::bind_executor(executor, [owner = owner_, &next = next_, buffers,
                                                           handler = std::forward<Handler>(handler)](
                                                              const boost::system::error_code& ec, std::size_t n) mutable {
                if (!ec && n > 0)
                    n += readWaitingRecords(next.native_handle(), buffers, n);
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
