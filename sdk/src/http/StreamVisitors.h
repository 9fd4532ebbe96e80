#pragma once
// The operations a download performs on its current stream, whatever its kind: one visitor
// per operation over the stream variant. An empty pointer is a case of its own; its
// asynchronous operations complete with an error instead of dropping the handler, so a
// download never waits for a completion that cannot come.
#include "HttpErrorCategory.h"
#include "HttpSStream.h"
#include "HttpStream.h"
#include "HttpStreamKinds.h"
#include "LocalFileStream.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/current_function.hpp>
#include <boost/format.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/system/errc.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/static_visitor.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace corvane {
namespace http {
namespace visitors {

inline const boost::beast::http::fields& emptyFields() {
    static const boost::beast::http::fields empty;
    return empty;
}

struct IsSet : boost::static_visitor<bool> {
    template <class P>
    bool operator()(const P& p) const { return static_cast<bool>(p); }
};

// A connection's count of the bytes taken off it; a local file has none.
struct ReceivedBytes : boost::static_visitor<std::uint64_t> {
    std::uint64_t operator()(const boost::shared_ptr<detail::FileStream>&) const { return 0; }
    template <class P>
    std::uint64_t operator()(const P& p) const { return p ? p->received : 0; }
};

// Bounds what a connection not yet made may take off the network; a local file takes nothing.
struct SetReceivedLimit : boost::static_visitor<void> {
    explicit SetReceivedLimit(std::uint64_t bytes) : bytes(bytes) {}
    void operator()(const boost::shared_ptr<detail::FileStream>&) const {}
    template <class P>
    void operator()(const P& p) const {
        if (p)
            p->receivedLimit = bytes;
    }
    std::uint64_t bytes;
};

struct IsOpen : boost::static_visitor<bool> {
    template <class P>
    bool operator()(const P& p) const { return p && p->isOpen(); }
};

struct Close : boost::static_visitor<boost::system::error_code> {
    boost::system::error_code operator()(const boost::shared_ptr<detail::FileStream>& p) const {
        return p ? p->close() : boost::system::errc::make_error_code(boost::system::errc::owner_dead);
    }
    template <class P>
    boost::system::error_code operator()(const P& p) const {
        if (!p)
            return boost::system::errc::make_error_code(boost::system::errc::owner_dead);
        boost::system::error_code ec;
        p->close(ec);
        return ec;
    }
};

struct ResponseHeaders : boost::static_visitor<const boost::beast::http::fields&> {
    const boost::beast::http::fields& operator()(const boost::shared_ptr<detail::FileStream>&) const {
        return emptyFields();
    }
    template <class P>
    const boost::beast::http::fields& operator()(const P& p) const {
        return p ? p->responseHeaders() : emptyFields();
    }
};

// The status as Beast knows it: 0 for one its enumeration does not list, 200 for no stream.
// A file stream has no status: asking for one is a fault of the caller.
struct HttpStatus : boost::static_visitor<unsigned> {
    unsigned operator()(const boost::shared_ptr<detail::FileStream>&) const {
        throw std::logic_error(
            (boost::format("unexpected type %1%") % typeid(boost::shared_ptr<detail::FileStream>).name()).str());
    }
    template <class P>
    unsigned operator()(const P& p) const { return p ? p->status() : 200; }
};

// The status as received (501 before a whole header) turned into an error code, so 299 or
// 520 are errors too. A file stream has none.
struct StatusAsErrorCode : boost::static_visitor<boost::system::error_code> {
    boost::system::error_code operator()(const boost::shared_ptr<detail::FileStream>&) const {
        throw std::logic_error(BOOST_CURRENT_FUNCTION);
    }
    template <class P>
    boost::system::error_code operator()(const P& p) const {
        if (!p)
            return boost::system::errc::make_error_code(boost::system::errc::owner_dead);
        unsigned status = 501;
        {
            boost::lock_guard<boost::mutex> lock(p->mutex);
            if (p->parser && p->parser->is_header_done())
                status = p->parser->get().result_int();
        }
        if (status == 200)
            return {};
        return boost::system::error_code(static_cast<int>(status), detail::get_http_category());
    }
};

template <class Handler>
struct AsyncOpen : boost::static_visitor<void> {
    AsyncOpen(boost::asio::io_context& io, std::string host, std::string service, std::string target, Handler handler)
        : io(io), host(std::move(host)), service(std::move(service)), target(std::move(target)),
          handler(std::move(handler)) {}

    void operator()(const boost::shared_ptr<detail::FileStream>& p) {
        if (p)
            p->asyncOpen(target, std::move(handler));
        else
            fail();
    }
    template <class P>
    void operator()(const P& p) {
        if (p)
            p->asyncOpen(host, service, target, std::move(handler));
        else
            fail();
    }
    void fail() {
        boost::asio::post(io, [h = std::move(handler)]() mutable {
            h(boost::system::errc::make_error_code(boost::system::errc::owner_dead));
        });
    }

    boost::asio::io_context& io;
    std::string host, service, target;
    Handler handler;
};

template <class Handler>
struct AsyncClose : boost::static_visitor<void> {
    AsyncClose(boost::asio::io_context& io, Handler handler) : io(io), handler(std::move(handler)) {}

    template <class P>
    void operator()(const P& p) {
        if (p) {
            p->asyncClose(std::move(handler));
            return;
        }
        boost::asio::post(io, [h = std::move(handler)]() mutable {
            h(boost::system::errc::make_error_code(boost::system::errc::owner_dead));
        });
    }

    boost::asio::io_context& io;
    Handler handler;
};

// No stream (an unsupported scheme was asked for): not_connected at once, posted.
template <class Buffers, class Handler>
struct AsyncReadSome : boost::static_visitor<void> {
    AsyncReadSome(boost::asio::io_context& io, const Buffers& buffers, Handler handler)
        : io(io), buffers(buffers), handler(std::move(handler)) {}

    template <class P>
    void operator()(const P& p) {
        if (p) {
            p->asyncReadSome(buffers, std::move(handler));
            return;
        }
        boost::asio::post(io, [h = std::move(handler)]() mutable {
            h(boost::system::error_code(boost::asio::error::not_connected), std::size_t(0));
        });
    }

    boost::asio::io_context& io;
    Buffers buffers;
    Handler handler;
};

}  // namespace visitors
}  // namespace http
}  // namespace corvane
