#pragma once
// Looks up the host names of the connect coroutines without tying anyone's end to the lookup.
// A begun getaddrinfo cannot be stopped, and a name server that does not answer holds it for
// seconds; so each lookup runs on a detached thread of its own that owns only the lookup's
// shared state (name, service, flags), never the handler. The handler stays with the lookup's
// record, which the I/O context's service knows: a cancel or the resolver's end completes it at
// once with operation_aborted (posted, as any completion), and the context's end drops it. The
// thread of an abandoned lookup frees its answer when it comes and ends on its own; it never
// posts into a context that is ending or gone.
#include "CoroFrame.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace corvane {
namespace http {
namespace detail {

class LookupService;

class NameResolver {
public:
    using tcp = boost::asio::ip::tcp;
    using results_type = tcp::resolver::results_type;
    using executor_type = CoroExecutor;

    // A pending lookup's handler, whatever its type.
    class Operation {
    public:
        virtual ~Operation() = default;
        // Hands the answer to the handler, on its associated executor; called once.
        virtual void complete(const boost::system::error_code& ec, const results_type& results) = 0;
    };

    explicit NameResolver(const executor_type& executor);
    // Completes a pending lookup with operation_aborted, as cancel() does.
    ~NameResolver();
    NameResolver(const NameResolver&) = delete;
    NameResolver& operator=(const NameResolver&) = delete;

    executor_type get_executor() const { return executor_; }

    // Looks `host` up for `service` as getaddrinfo does for a TCP stream with these flags. The
    // handler takes (error_code, results_type), with the errors asio's own resolver gives
    // (host_not_found, service_not_found, ...), and never runs inside this call.
    template <class Handler>
    void async_resolve(const std::string& host, const std::string& service, tcp::resolver::flags flags,
                       Handler&& handler) {
        // Copied first: the handler may own the strings, and moving it empties them.
        std::string name = host;
        std::string port = service;
        start(std::make_unique<HandlerOperation<std::decay_t<Handler>>>(std::forward<Handler>(handler), executor_),
              std::move(name), std::move(port), flags);
    }

    // Completes every pending lookup of this resolver at once with operation_aborted; the
    // lookups themselves are left to end on their threads. Safe from any thread.
    void cancel();

private:
    template <class Handler>
    class HandlerOperation final : public Operation {
    public:
        HandlerOperation(Handler&& handler, const executor_type& io)
            : handler_(std::move(handler)),
              io_(io),
              work_(boost::asio::prefer(io, boost::asio::execution::outstanding_work.tracked)) {}

        void complete(const boost::system::error_code& ec, const results_type& results) override {
            const auto executor = boost::asio::get_associated_executor(handler_, io_);
            boost::asio::dispatch(executor, boost::beast::bind_front_handler(std::move(handler_), ec, results));
        }

    private:
        Handler handler_;
        executor_type io_;
        // The context has work while the lookup is pending, as with any asynchronous operation.
        executor_type work_;
    };

    void start(std::unique_ptr<Operation> operation, std::string host, std::string service, tcp::resolver::flags flags);

    executor_type executor_;
    LookupService& service_;
};

// The error asio's resolver gives for getaddrinfo's answer `error` (EAI_*); `systemError` is
// errno after the call, used for EAI_SYSTEM.
boost::system::error_code lookupError(int error, int systemError);

}  // namespace detail
}  // namespace http
}  // namespace corvane
