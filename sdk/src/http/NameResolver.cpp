#include "NameResolver.h"

#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

namespace corvane {
namespace http {
namespace detail {

namespace {

using Operation = NameResolver::Operation;
using results_type = NameResolver::results_type;

}  // namespace

// One lookup. The thread holds it as long as getaddrinfo runs; everything but `operation` is
// fixed before the thread starts.
struct Lookup : std::enable_shared_from_this<Lookup> {
    Lookup(const NameResolver* owner, LookupService& service, const CoroExecutor& executor, std::string host,
           std::string name, int flags)
        : owner(owner),
          service(service),
          executor(boost::asio::prefer(executor, boost::asio::execution::outstanding_work.untracked)),
          host(std::move(host)),
          name(std::move(name)),
          flags(flags) {}

    // Run by the lookup's thread once getaddrinfo answered: a lookup nobody waits for any
    // more hands nothing over.
    void answered(const boost::system::error_code& ec, const results_type& results);
    // Run on the I/O context.
    void deliver(const boost::system::error_code& ec, const results_type& results);
    // The handler, if it is still here; the lookup is abandoned then.
    std::unique_ptr<Operation> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(operation);
    }

    const NameResolver* const owner;
    // Used on the I/O context only, never by the thread: it goes with the context.
    LookupService& service;
    // Holds no work: the thread may keep it past the context's end.
    const CoroExecutor executor;
    const std::string host;
    const std::string name;
    const int flags;

    std::mutex mutex;
    // Null once handed over or abandoned.
    std::unique_ptr<Operation> operation;
};

// Every lookup of one I/O context whose handler is still pending. The context's end drops
// them all before anything else of it goes, so no lookup's thread posts into it afterwards.
class LookupService : public boost::asio::execution_context::service {
public:
    static boost::asio::execution_context::id id;

    explicit LookupService(boost::asio::execution_context& context) : boost::asio::execution_context::service(context) {}

    // False once the context ends: the lookup is not begun.
    bool add(const std::shared_ptr<Lookup>& lookup) {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended)
            return false;
        pending.push_back(lookup);
        return true;
    }

    void remove(const Lookup* lookup) {
        std::lock_guard<std::mutex> lock(mutex);
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [lookup](const std::shared_ptr<Lookup>& p) { return p.get() == lookup; }),
                      pending.end());
    }

    std::vector<std::shared_ptr<Lookup>> removeOf(const NameResolver* owner) {
        std::vector<std::shared_ptr<Lookup>> taken;
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = pending.begin(); it != pending.end();) {
            if ((*it)->owner == owner) {
                taken.push_back(std::move(*it));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

private:
    void shutdown() override {
        std::vector<std::shared_ptr<Lookup>> all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            all.swap(pending);
        }
        // The handlers go outside every lock: one may hold the last owner of a resolver.
        std::vector<std::unique_ptr<Operation>> dropped;
        for (const auto& lookup : all)
            dropped.push_back(lookup->take());
    }

    std::mutex mutex;
    bool ended = false;
    std::vector<std::shared_ptr<Lookup>> pending;
};

boost::asio::execution_context::id LookupService::id;

void Lookup::answered(const boost::system::error_code& ec, const results_type& results) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!operation)
        return;
    // Under the lock: the context's end takes the handler under it too, so this post comes
    // before that end begins, or not at all.
    try {
        boost::asio::post(executor, [self = shared_from_this(), ec, results] { self->deliver(ec, results); });
    } catch (...) {
        // Out of memory: the handler waits for the request's time limit, a cancel or the end.
    }
}

void Lookup::deliver(const boost::system::error_code& ec, const results_type& results) {
    std::unique_ptr<Operation> handler = take();
    if (!handler)
        return;
    service.remove(this);
    handler->complete(ec, results);
}

namespace {

void* runLookup(void* argument) {
    std::shared_ptr<Lookup> lookup;
    {
        std::unique_ptr<std::shared_ptr<Lookup>> handed(static_cast<std::shared_ptr<Lookup>*>(argument));
        lookup = std::move(*handed);
    }
    // Not the name of the thread that started it (the I/O thread's, often).
    (void)pthread_setname_np(pthread_self(), "name lookup");
    addrinfo hints{};
    hints.ai_flags = lookup->flags;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* answer = nullptr;
    errno = 0;
    const int error = ::getaddrinfo(lookup->host.empty() ? nullptr : lookup->host.c_str(),
                                    lookup->name.empty() ? nullptr : lookup->name.c_str(), &hints, &answer);
    boost::system::error_code ec = lookupError(error, errno);
    results_type results;
    try {
        if (!ec)
            results = results_type::create(answer, lookup->host, lookup->name);
    } catch (const std::bad_alloc&) {
        ec = boost::asio::error::no_memory;
    }
    if (answer)
        ::freeaddrinfo(answer);
    lookup->answered(ec, results);
    return nullptr;
}

// Starts the detached thread of `lookup`; its error number, or 0.
int startThread(const std::shared_ptr<Lookup>& lookup) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0)
        return error;
    error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (error == 0) {
        // Signals stay with the threads that wait for them: the lookup's thread takes none.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        error = pthread_sigmask(SIG_SETMASK, &all, &previous);
        if (error == 0) {
            auto* handed = new (std::nothrow) std::shared_ptr<Lookup>(lookup);
            pthread_t thread;
            error = handed ? pthread_create(&thread, &attributes, &runLookup, handed) : ENOMEM;
            if (error != 0)
                delete handed;
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
    }
    pthread_attr_destroy(&attributes);
    return error;
}

}  // namespace

NameResolver::NameResolver(const executor_type& executor)
    : executor_(executor),
      service_(boost::asio::use_service<LookupService>(boost::asio::query(executor, boost::asio::execution::context))) {}

NameResolver::~NameResolver() { cancel(); }

void NameResolver::start(std::unique_ptr<Operation> operation, std::string host, std::string service,
                         tcp::resolver::flags flags) {
    auto lookup = std::make_shared<Lookup>(this, service_, executor_, std::move(host), std::move(service),
                                           static_cast<int>(flags));
    lookup->operation = std::move(operation);
    // A context that is ending drops the handler, as it drops every pending one.
    if (!service_.add(lookup))
        return;
    const int error = startThread(lookup);
    if (error == 0)
        return;
    service_.remove(lookup.get());
    // A cancel from another thread may have completed it already.
    std::shared_ptr<Operation> handler = lookup->take();
    if (!handler)
        return;
    const boost::system::error_code ec(error, boost::asio::error::get_system_category());
    boost::asio::post(executor_, [handler, ec] { handler->complete(ec, results_type()); });
}

void NameResolver::cancel() {
    for (const auto& lookup : service_.removeOf(this)) {
        std::shared_ptr<Operation> handler = lookup->take();
        if (handler)
            boost::asio::post(executor_, [handler] {
                handler->complete(boost::asio::error::operation_aborted, results_type());
            });
    }
}

boost::system::error_code lookupError(int error, int systemError) {
    switch (error) {
    case 0:
        return {};
    case EAI_AGAIN:
        return boost::asio::error::host_not_found_try_again;
    case EAI_BADFLAGS:
        return boost::asio::error::invalid_argument;
    case EAI_FAIL:
        return boost::asio::error::no_recovery;
    case EAI_FAMILY:
        return boost::asio::error::address_family_not_supported;
    case EAI_MEMORY:
        return boost::asio::error::no_memory;
    case EAI_NONAME:
#if defined(EAI_ADDRFAMILY)
    case EAI_ADDRFAMILY:
#endif
#if defined(EAI_NODATA) && (EAI_NODATA != EAI_NONAME)
    case EAI_NODATA:
#endif
        return boost::asio::error::host_not_found;
    case EAI_SERVICE:
        return boost::asio::error::service_not_found;
    case EAI_SOCKTYPE:
        return boost::asio::error::socket_type_not_supported;
    default:
        // EAI_SYSTEM: the reason is in errno. A lookup that failed without one still failed.
        if (systemError == 0)
            return boost::asio::error::host_not_found;
        return boost::system::error_code(systemError, boost::asio::error::get_system_category());
    }
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
