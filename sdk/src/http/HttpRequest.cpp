/*
 * Gathers the settings of a request in Impl and turns them into one blocking download. The setters
 * only store values, and open reads them to equip a new downloader, so they have to be called
 * before it. While the context runs, events come back through onEventOf into Impl, which notes how
 * the opening and the whole download ended. Then open copies out headers and body and folds both
 * errors and the body cap into one result.
 */
#include "HttpRequest.h"

#include "BoundedStringOutputStream.h"
#include "HttpDownloaderImpl.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <sstream>

namespace corvane {
namespace http {

struct HttpRequest::Impl {
    boost::asio::io_context ioContext;
    std::string content;
    HttpHeaders requestHeaders;
    HttpHeaders responseHeaders;
    boost::shared_ptr<HttpConnectionSettings> connectionSettings;
    std::string url;
    std::int32_t method = static_cast<std::int32_t>(boost::beast::http::verb::get);
    boost::shared_ptr<HttpSessionEmulator> sessionEmulator;
    // Shared with target, which writes the body into it; open reads the text back from here.
    boost::shared_ptr<std::stringstream> bodyBuffer = boost::make_shared<std::stringstream>(
        std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    boost::shared_ptr<BoundedStringOutputStream> target = boost::make_shared<BoundedStringOutputStream>(bodyBuffer);
    // Holds the opening's error until open folds finishError and the cap into it.
    boost::system::error_code error;
    // The error the download ended with; eof for a body read whole.
    boost::system::error_code finishError;
    bool opened = false;
    bool finished = false;
    std::string body;
    bool interruptOnHeaders = false;
    bool interruptOnError = true;
    bool httpsOnly = false;
    std::uint64_t receivedLimit = receivedLimitFor(kDefaultBodyLimit);
    std::int64_t timeLimitMs = 0;
    boost::shared_ptr<RequestStop> stop;

    // Returns false just when ec is set and interruptOnError is on. Eof counts as set here, though
    // open later turns it into success.
    bool onEvent(HttpDownloaderEvent::Event event, boost::system::error_code ec) {
        if (event == HttpDownloaderEvent::Opened) {
            opened = true;
            error = ec;
        } else if (event == HttpDownloaderEvent::Finished) {
            finished = true;
            finishError = ec;
        }
        return !(ec.value() != 0 && interruptOnError);
    }
};

namespace {
// Takes the pointer by reference because a unique_ptr can't be copied into the bind; the
// HttpRequest must therefore not be moved while open runs.
bool onEventOf(std::unique_ptr<HttpRequest::Impl>& impl, HttpDownloaderEvent::Event event, boost::system::error_code ec) {
    return impl->onEvent(event, ec);
}
bool isEof(const boost::system::error_code& ec) { return ec == boost::asio::error::eof; }
}  // namespace

HttpRequest::HttpRequest(boost::shared_ptr<HttpConnectionSettings> settings, const HttpHeaders& headers,
                         const std::string& url, boost::beast::http::verb method,
                         boost::shared_ptr<HttpSessionEmulator> sessionEmulator)
    : impl(std::make_unique<Impl>()) {
    impl->connectionSettings = std::move(settings);
    impl->requestHeaders = headers;
    impl->url = url;
    impl->method = static_cast<std::int32_t>(method);
    impl->sessionEmulator = std::move(sessionEmulator);
}

HttpRequest::HttpRequest(boost::shared_ptr<HttpConnectionSettings> settings, const HttpHeaders& headers,
                         const std::string& url, boost::shared_ptr<HttpSessionEmulator> sessionEmulator, bool headOnly)
    : HttpRequest(std::move(settings), headers, url,
                  headOnly ? boost::beast::http::verb::head : boost::beast::http::verb::get, std::move(sessionEmulator)) {}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it. A moved-from request
// has a null impl and can only be assigned to or destroyed.
HttpRequest::HttpRequest(HttpRequest&&) noexcept = default;
HttpRequest& HttpRequest::operator=(HttpRequest&&) noexcept = default;
HttpRequest::~HttpRequest() = default;

void HttpRequest::setBody(const std::string& body) {
    if (&body != &impl->body)
        impl->body = body;
}
void HttpRequest::setInterruptOnHeaders(bool value) { impl->interruptOnHeaders = value; }
void HttpRequest::setInterruptOnError(bool value) { impl->interruptOnError = value; }
void HttpRequest::setHttpsOnly(bool value) { impl->httpsOnly = value; }
void HttpRequest::setBodyLimit(std::uint64_t bytes) {
    // The new stream writes to the same buffer. A download already begun keeps the stream it was
    // given, so this has to come before open.
    impl->target = boost::make_shared<BoundedStringOutputStream>(impl->bodyBuffer, bytes);
    impl->receivedLimit = receivedLimitFor(bytes);
}
void HttpRequest::setTimeLimit(std::int64_t ms) { impl->timeLimitMs = ms; }
void HttpRequest::setStop(boost::shared_ptr<RequestStop> stop) { impl->stop = std::move(stop); }

boost::system::error_code HttpRequest::open() {
    // A context that has run out of work stays stopped, and without this run would return at once
    // on a second open.
    impl->ioContext.restart();
    HttpDownloaderImpl::Callback callback =
        boost::bind(&onEventOf, boost::ref(impl), boost::placeholders::_1, boost::placeholders::_2);
    auto downloader = boost::make_shared<HttpDownloaderImpl>(impl->ioContext, impl->connectionSettings, impl->url,
                                                             impl->target, callback, impl->sessionEmulator);
    downloader->setMethod(static_cast<boost::beast::http::verb>(impl->method));
    downloader->addHeaders(impl->requestHeaders);
    downloader->setHttpsOnly(impl->httpsOnly);
    downloader->setReceivedLimit(impl->receivedLimit);
    downloader->setTimeLimit(impl->timeLimitMs);
    if (impl->interruptOnHeaders)
        downloader->setOption("interruptOnHeaders", "1");
    if (!impl->body.empty())
        downloader->setContent(impl->body);
    {
        // The lambda shares ownership of the downloader, so a cancel from another thread can't
        // meet a destroyed one.
        const RequestStop::Running running(impl->stop.get(), [downloader] { downloader->cancel(); });
        // When not admitted nothing is started, and headers and content keep what they held
        // before.
        if (!running.admitted()) {
            impl->error = boost::asio::error::operation_aborted;
            return impl->error;
        }
        downloader->start();
        // A failure of the context itself, or a handler's exception, leaves here as it is thrown.
        impl->ioContext.run();
    }
    impl->responseHeaders = downloader->responseHeaders();
    // Copied whatever the outcome, so a failed request still shows the part of the body that
    // reached the buffer.
    impl->content = impl->bodyBuffer->str();
    // A body that failed after a good open (cut, bad encoding, over the cap) is a failure too;
    // without an open the finish is the only word on how the request went.
    if (impl->finished && !isEof(impl->finishError) && impl->finishError.value() != 0 &&
        (!impl->opened || impl->error.value() == 0 || isEof(impl->error)))
        impl->error = impl->finishError;
    // The decoder may swallow the refused write and end in eof: the cap decides alone.
    impl->error = bodyLimitOr(*impl->target, impl->error);
    // Comes last, so that an eof from the opening can still be replaced by a real error above.
    if (isEof(impl->error))
        impl->error = boost::system::error_code();
    downloader.reset();
    callback.clear();
    return impl->error;
}

std::string& HttpRequest::content() { return impl->content; }
const std::string& HttpRequest::content() const { return impl->content; }
HttpHeaders& HttpRequest::headers() { return impl->responseHeaders; }
// Still the URL given at construction, even after redirects, since open never writes it.
const std::string& HttpRequest::url() const { return impl->url; }

}  // namespace http
}  // namespace corvane
