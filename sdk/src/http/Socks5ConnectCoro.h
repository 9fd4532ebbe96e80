/*
 * The constructor checks its arguments and enters step, a stackless coroutine that hands the whole
 * object to each asynchronous operation as its handler. A completion comes back through
 * operator(), which locks the owner and resumes step just behind the yield that started the
 * operation. The order is proxy connection, method choice, login if chosen, port lookup, connect
 * request, then a reply read in pieces because its length depends on its own bytes. Values needed
 * across a yield are members, and the buffers sit in a separate stable block, since the object
 * moves with each operation.
 */
#pragma once
// Connects a stream's socket to its target through a SOCKS5 proxy (RFC 1928), with user name
// and password (RFC 1929) when the proxy asks for them. The target goes to the proxy as it
// was given (address literal or name); only its service is looked up here, for the port.
#include "ProxyBase.h"
#include "ServicePort.h"
#include "SocksMessages.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/log/utility/manipulators/dump.hpp>
#include <boost/system/errc.hpp>

namespace corvane {
namespace http {
namespace detail {
namespace connect {

template <class Handler>
class Socks5ConnectCoro : public boost::beast::stable_async_base<Handler, CoroExecutor>,
                          public ProxyBase,
                          public boost::asio::coroutine {
    using tcp = boost::asio::ip::tcp;

public:
    // Buffers that a pending read or write points into. The block is allocated by allocate_stable,
    // so it keeps its address while the coroutine object moves, and it is freed just before the
    // final handler runs.
    struct Data {
        Bytes request;
        // The method and authentication answers; then the whole connect reply, for the log.
        Bytes reply;
        // The piece of the connect reply being read.
        Bytes part;
    };

    // Constructing the object starts the operation. Once step has run, this instance may have been
    // moved from, so nothing may follow that call.
    Socks5ConnectCoro(Handler&& handler, const boost::shared_ptr<HttpBase>& owner, tcp::socket& socket,
                      NameResolver& resolver, std::string proxyAddress, std::string proxyPort, std::string user,
                      std::string password, std::string host, std::string service)
        : boost::beast::stable_async_base<Handler, CoroExecutor>(std::move(handler), socket.get_executor()),
          ProxyBase(*this, owner, socket, resolver, std::move(proxyAddress), std::move(proxyPort), std::move(user)),
          password_(std::move(password)),
          host_(std::move(host)),
          service_(std::move(service)),
          state_(boost::beast::allocate_stable<Data>(*this)),
          logger_(makeCoroLogger("Socks5Connect", owner.get())) {
        logger_.trace("starting coro");
        if (!owner) {
            logger_.log(severity_level::warning, "bad owner");
            // Passing false says the initiating call is still on the stack, so the handler is
            // posted instead of running inside the constructor.
            this->complete(false, boost::system::error_code(boost::asio::error::bad_descriptor));
            return;
        }
        // Each length travels in one byte, and a longer field would be cut by the cast: 300 would
        // go out as 44 and the proxy would misread what follows.
        if (data.user.size() > socks5::kMaxFieldLength || password_.size() > socks5::kMaxFieldLength ||
            host_.size() > socks5::kMaxFieldLength) {
            // Posted like every other start failure, and before any connection.
            logEnd(boost::asio::error::no_protocol_option);
            this->complete(false, boost::system::error_code(boost::asio::error::no_protocol_option));
            return;
        }
        step({});
    }

    Socks5ConnectCoro(Socks5ConnectCoro&&) = default;

    void operator()(boost::system::error_code ec) {
        // The local lock keeps the owner alive until step returns, even if step moves this object
        // away.
        const auto owner = resume(ec);
        step(ec);
    }
    // Reads and writes land here. The count is ignored because async_read and async_write succeed
    // only once the whole buffer has been transferred.
    void operator()(boost::system::error_code ec, std::size_t bytes) {
        const auto owner = resume(ec);
        step(ec, bytes);
    }

    static Bytes makeAuthRequest(const std::string& user, const std::string& password) {
        return socks5::makeAuthRequest(user, password);
    }
    static Bytes makeConnectRequest(const std::string& host, std::uint16_t port) {
        return socks5::makeConnectRequest(host, port);
    }
    static boost::system::error_code checkReply(const Bytes& part) { return socks5::checkReply(part); }

    void updatePort(std::uint16_t port) { port_ = port; }
    void updatePort() { logWrongOverload<>(logger_, "Socks5ConnectCoro::updatePort"); }
    // An argument of another type, a plain int included, matches this template better than the
    // uint16_t overload; it is logged and port_ stays unchanged.
    template <class T>
    void updatePort(const T&) {
        logWrongOverload<T>(logger_, "Socks5ConnectCoro::updatePort");
    }

private:
    // Turns a success into bad_descriptor when the owner is gone, so the check behind each yield
    // ends the coroutine before it uses the socket again. An error already present is kept.
    boost::shared_ptr<HttpBase> resume(boost::system::error_code& ec) {
        auto owner = data.owner.lock();
        if (!owner && !ec)
            ec = boost::asio::error::bad_descriptor;
        return owner;
    }

    template <class... Extra>
    void step(boost::system::error_code ec, const Extra&...) {
        // This expands to a switch on the saved resume point, so locals do not survive a yield.
        BOOST_ASIO_CORO_REENTER(*this) {
            // The yield records the resume point before the object is moved into the operation, so
            // the moved object knows where to go on. After that this instance must not be touched.
            BOOST_ASIO_CORO_YIELD connectProxy(std::move(*this));
            if (ec)
                return finish(ec);

            state_.request = socks5::makeMethodRequest();
            logger_.trace("emitting method selection request: ", dump(state_.request));
            BOOST_ASIO_CORO_YIELD boost::asio::async_write(socket, boost::asio::buffer(state_.request),
                                                           std::move(*this));
            if (ec)
                return finish(ec);
            // The size set here is the number of bytes async_read waits for, so each assign before
            // a read fixes the length of that piece.
            state_.reply.assign(2, 0);
            BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.reply), std::move(*this));
            if (ec)
                return finish(ec);
            logger_.trace("got method selection response: ", dump(state_.reply));
            ec = socks5::checkMethodReply(state_.reply, authenticate_);
            if (ec)
                return finish(ec);

            // Tested once: a resume during the login jumps straight to the yield inside this
            // block.
            if (authenticate_) {
                state_.request = makeAuthRequest(data.user, password_);
                // Version and the two lengths only: the log never holds the credentials.
                logger_.trace("emitting user/password request: ", dump(socks5::authRequestForLog(state_.request)));
                BOOST_ASIO_CORO_YIELD boost::asio::async_write(socket, boost::asio::buffer(state_.request),
                                                               std::move(*this));
                if (ec)
                    return finish(ec);
                state_.reply.assign(2, 0);
                BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.reply),
                                                              std::move(*this));
                if (ec)
                    return finish(ec);
                logger_.trace("got user/password response: ", dump(state_.reply));
                // The second byte is the status: 0 accepts the login, and any other value ends
                // here before the target is sent.
                if (state_.reply[1] != 0)
                    return finish(boost::system::errc::make_error_code(boost::system::errc::permission_denied));
            }

            {
                // The braces keep port out of the scope of later resume points, because a switch
                // may not jump past an initialised local.
                const std::uint16_t port = servicePort(service_, ec);
                if (ec)
                    return finish(ec);
                updatePort(port);
            }
            state_.request = makeConnectRequest(host_, port_);
            logger_.trace("emitting connect request: ", dump(state_.request));
            BOOST_ASIO_CORO_YIELD boost::asio::async_write(socket, boost::asio::buffer(state_.request),
                                                           std::move(*this));
            if (ec)
                return finish(ec);

            // Still holds the method or login answer; from here on it collects the pieces of the
            // connect reply.
            state_.reply.clear();
            // Version and result come first, so a refusal is reported without waiting for the rest
            // of the reply.
            state_.part.assign(2, 0);
            BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.part), std::move(*this));
            if (ec)
                return finish(ec);
            ec = checkReply(state_.part);
            if (ec)
                return finish(ec);
            append();
            state_.part.assign(2, 0);
            BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.part), std::move(*this));
            if (ec)
                return finish(ec);
            append();
            remaining_ = socks5::boundAddressSize(state_.part[1], ec);
            if (ec)
                return finish(ec);
            // Zero without an error means a name: one length byte comes first, then the name and a
            // 2-byte port. A length of 11 leaves 13 bytes; the range is 2 to 257.
            if (remaining_ == 0) {
                state_.part.assign(1, 0);
                BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.part),
                                                              std::move(*this));
                if (ec)
                    return finish(ec);
                append();
                remaining_ = std::size_t(state_.part[0]) + 2;
            }
            // The bound address is only logged, but it must be taken off the socket, or its bytes
            // would be read as the start of the target's own data.
            state_.part.assign(remaining_, 0);
            BOOST_ASIO_CORO_YIELD boost::asio::async_read(socket, boost::asio::buffer(state_.part), std::move(*this));
            if (ec)
                return finish(ec);
            append();
            logger_.trace("got connect response: ", dump(state_.reply));
            finish({});
        }
    }

    // The manipulator points at the bytes without copying them, so the vector, even a temporary,
    // must live until the log call is done.
    static auto dump(const Bytes& bytes) { return boost::log::dump(bytes.data(), bytes.size()); }

    void append() { state_.reply.insert(state_.reply.end(), state_.part.begin(), state_.part.end()); }

    void logEnd(const boost::system::error_code& ec) {
        logger_.warning_format("coro finished with ec = %1%, %2%, proxy = %3%:%4%, host = %5%, service = %6%",
                               errorText(ec), ec.message(), data.address, data.port, host_, service_);
    }

    // Called only after a resume, hence true: the handler may run directly. Completing frees
    // state_, so it comes last.
    void finish(const boost::system::error_code& ec) {
        if (ec)
            logEnd(ec);
        this->complete(true, ec);
    }

    std::string password_;
    std::string host_;
    std::string service_;
    std::uint16_t port_ = 0;
    bool authenticate_ = false;
    std::size_t remaining_ = 0;
    // A reference, so the defaulted move keeps pointing at the same block.
    Data& state_;
    logger_t<0> logger_;
};

}  // namespace connect
}  // namespace detail
}  // namespace http
}  // namespace corvane
