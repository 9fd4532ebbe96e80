// The context and its copies. Members are released in reverse order, so the I/O thread is
// the last thing a context lets go.
#include "HttpApplicationContext.h"

#include "HttpHeaders.h"

#include <boost/make_shared.hpp>

namespace corvane {
namespace http {

struct HttpApplicationContext::Impl {
    explicit Impl(boost::function<void(boost::exception_ptr)> errorHandler)
        : ioThread(IoContextWithThread::create(std::move(errorHandler))),
          bandwidthMeter(createHttpBandwidth(ioThread->ioContext(), 1000)),
          connectionSettings(boost::make_shared<HttpConnectionSettings>()) {
        // The meter's start calls shared_from_this, so it can run only once a shared_ptr holds the
        // meter. Copies share the running meter and do not start it again.
        bandwidthMeter->start();
    }

    // Settings and emulator may be null, as their setters store whatever they get, so both are
    // tested before they are copied. A null stays null in the copy.
    Impl(const Impl& other)
        : ioThread(other.ioThread),
          bandwidthMeter(other.bandwidthMeter),
          connectionSettings(other.connectionSettings
                                 ? boost::make_shared<HttpConnectionSettings>(*other.connectionSettings)
                                 : boost::shared_ptr<HttpConnectionSettings>()),
          sessionEmulator(other.sessionEmulator ? other.sessionEmulator->clone()
                                                : boost::shared_ptr<HttpSessionEmulator>()) {}

    // Must stay the first member: initialisers run in declaration order, and the meter is built on
    // this thread's io_context.
    boost::shared_ptr<IoContextWithThread> ioThread;
    boost::shared_ptr<HttpBandwidth> bandwidthMeter;
    boost::shared_ptr<HttpConnectionSettings> connectionSettings;
    // Not copied: a User-Agent set on a context does not reach its copies.
    HttpHeaders defaultHeaders;
    boost::shared_ptr<HttpSessionEmulator> sessionEmulator;
};

HttpApplicationContext::HttpApplicationContext(boost::function<void(boost::exception_ptr)> errorHandler)
    : impl(std::make_unique<Impl>(std::move(errorHandler))) {}

// Reads through the source's impl, so the source must not have been moved from.
HttpApplicationContext::HttpApplicationContext(const HttpApplicationContext& other)
    : impl(std::make_unique<Impl>(*other.impl)) {}

HttpApplicationContext::HttpApplicationContext(HttpApplicationContext&& other) noexcept = default;

HttpApplicationContext& HttpApplicationContext::operator=(const HttpApplicationContext& other) {
    if (this != &other) {
        // Built in full before the old state is let go, so an exception while copying leaves this
        // context as it was. The default headers set here before are lost, since the copy starts
        // without any.
        auto copy = std::make_unique<Impl>(*other.impl);
        impl = std::move(copy);
    }
    return *this;
}

HttpApplicationContext& HttpApplicationContext::operator=(HttpApplicationContext&& other) noexcept = default;

HttpApplicationContext::~HttpApplicationContext() = default;

void HttpApplicationContext::shutdown() { impl->ioThread->shutdown(); }

boost::asio::io_context& HttpApplicationContext::ioContext() const {
    return impl->ioThread->ioContext();
}

boost::shared_ptr<HttpBandwidth> HttpApplicationContext::bandwidth() const {
    return impl->bandwidthMeter;
}

boost::shared_ptr<HttpConnectionSettings> HttpApplicationContext::connectionSettings() const {
    return impl->connectionSettings;
}

// Swaps the pointer, not the contents: whoever took the old object keeps it, but changes to it no
// longer reach this context.
void HttpApplicationContext::setConnectionSettings(boost::shared_ptr<HttpConnectionSettings> settings) {
    impl->connectionSettings = std::move(settings);
}

// Refers to the list inside impl, so assigning to this context or destroying it ends the
// reference; a caller that needs the headers longer must copy them.
const HttpHeaders& HttpApplicationContext::headers() const {
    return impl->defaultHeaders;
}

void HttpApplicationContext::setHeaders(const HttpHeaders& headers) {
    // headers() hands out this very list, so it can come back as the argument; there is nothing to
    // copy then.
    if (&headers != &impl->defaultHeaders)
        impl->defaultHeaders = headers;
}

void HttpApplicationContext::setUserAgent(const std::string& userAgent) {
    setHeader(impl->defaultHeaders, "User-Agent", userAgent);
}

std::string HttpApplicationContext::userAgent() const {
    return getHeader(impl->defaultHeaders, "user-agent");
}

// A reference to the member, not a share in the emulator: setSessionEmulator changes what it
// shows. Copy the pointer to keep the emulator alive.
const boost::shared_ptr<HttpSessionEmulator>& HttpApplicationContext::sessionEmulator() const {
    return impl->sessionEmulator;
}

void HttpApplicationContext::setSessionEmulator(boost::shared_ptr<HttpSessionEmulator> emulator) {
    impl->sessionEmulator = std::move(emulator);
}

}  // namespace http
}  // namespace corvane
