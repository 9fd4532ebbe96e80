/*
 * Runs a request either to its end inside the call or in the background, and leaves the answer in
 * the helper's fields. Both ways build the header list with the same function, hand it to a
 * transport, then collect the cookies from the response headers and show those headers to the
 * session emulator. The overloads that take params lend their bounds to the helper only while the
 * inner call runs. In the background case the download's callback keeps the helper alive, the
 * events arrive in onEvent, and the completion runs last, when the fields are filled.
 */
#include "HttpDownloaderHelper.h"

#include "BoundedStringOutputStream.h"
#include "HttpCookies.h"
#include "HttpDownloaderImpl.h"
#include "HttpHeaders.h"
#include "HttpRequest.h"
#include "KrInterface.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <sstream>

namespace corvane {
namespace http {

HttpHeaders assembleRequestHeaders(const HttpHeaders& defaults, const HttpCookies& cookies,
                                   const boost::shared_ptr<HttpSessionEmulator>& emulator, const std::string& url,
                                   const HttpHeaders& headers) {
    // The order matters: the emulator gets the defaults with the cookies already folded in, and
    // the request's own headers go in after it, so it never sees them.
    HttpHeaders list = applySessionRequest(emulator, url, addCookies(defaults, cookies));
    setHeaders(list, headers);
    return list;
}

// ---- synchronous ----

HttpDownloaderHelper::HttpDownloaderHelper(const HttpApplicationContext& context)
    : connectionSettings(context.connectionSettings()),
      sessionEmulator(context.sessionEmulator()),
      defaultHeaders(context.headers()) {}

// The settings and the emulator stay shared with the caller, while the default headers are copied:
// a later change to the caller's list does not reach this helper.
HttpDownloaderHelper::HttpDownloaderHelper(boost::shared_ptr<HttpConnectionSettings> settings,
                                           const HttpHeaders& defaultHeaders,
                                           boost::shared_ptr<HttpSessionEmulator> sessionEmulator)
    : connectionSettings(std::move(settings)), sessionEmulator(std::move(sessionEmulator)), defaultHeaders(defaultHeaders) {}

// Blocks until open() returns. The result fields are then overwritten whether it succeeded or not,
// so after a failure they describe the failed request and not the one before it.
bool HttpDownloaderHelper::request(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                                   boost::beast::http::verb method, const std::string& body) {
    const HttpHeaders list = assembleRequestHeaders(defaultHeaders, cookies, sessionEmulator, url, headers);
    HttpRequest request(connectionSettings, list, url, method, sessionEmulator);
    request.setInterruptOnError(interruptOnError);
    request.setInterruptOnHeaders(interruptOnHeaders);
    request.setHttpsOnly(bounds.httpsOnly);
    request.setBodyLimit(bounds.bodyLimit);
    request.setTimeLimit(bounds.timeLimitMs);
    request.setStop(stop);
    if (!body.empty())
        request.setBody(body);
    error_ = request.open();
    responseHeaders_ = request.headers();
    applySessionResponse(sessionEmulator, url, responseHeaders_);
    url_ = request.url();
    // Moved rather than copied, since the request object ends with this call.
    content_ = std::move(request.content());
    // Starting from an empty map drops the cookies of the previous request; a deletion in this
    // response therefore leaves no entry at all.
    HttpCookies fresh;
    applySetCookies(responseHeaders_, fresh);
    cookies_ = std::move(fresh);
    // A TLS body cut without close-notify is a cut body: a whole one ends in eof.
    return error_.value() == 0;
}

namespace {
// The bounds of one request's params, given back to the defaults when it has started or failed.
struct bounds_for_one_request {
    bounds_for_one_request(TransportBounds& held, const HttpRequestParams& params) : held(held) {
        held = TransportBounds::of(params);
    }
    // Runs on an exception too. It restores the defaults, not the earlier values, so a following
    // request by plain URL is not held to HTTPS and has the default body limit and a time limit of
    // 0.
    ~bounds_for_one_request() { held = TransportBounds(); }
    // A copy would reset the bounds a second time, at its own end.
    bounds_for_one_request(const bounds_for_one_request&) = delete;
    bounds_for_one_request& operator=(const bounds_for_one_request&) = delete;
    TransportBounds& held;
};
}  // namespace

bool HttpDownloaderHelper::request(const HttpRequestParams& params) {
    // Needs a name: an unnamed temporary would put the defaults back before the next line reads
    // the bounds.
    bounds_for_one_request one(bounds, params);
    return request(params.url, params.cookies, params.headers, params.method, params.body);
}
bool HttpDownloaderHelper::request(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                                   bool headOnly) {
    return request(url, cookies, headers, headOnly ? boost::beast::http::verb::head : boost::beast::http::verb::get,
                   std::string());
}
bool HttpDownloaderHelper::request(const std::string& url, const HttpCookies& cookies, bool headOnly) {
    return request(url, cookies, HttpHeaders(), headOnly);
}
bool HttpDownloaderHelper::request(const std::string& url, const HttpHeaders& headers, bool headOnly) {
    return request(url, HttpCookies(), headers, headOnly);
}
bool HttpDownloaderHelper::request(const std::string& url, bool headOnly) {
    return request(url, HttpCookies(), HttpHeaders(), headOnly);
}

// Copies, so the helper can still be read afterwards. `openError` is not filled, because the
// blocking helper keeps a single error.
HttpResponseData HttpDownloaderHelper::toResponse() const {
    HttpResponseData r;
    r.error = error_;
    r.cookies = cookies_;
    r.headers = responseHeaders_;
    r.content = content_;
    r.url = url_;
    return r;
}

// ---- asynchronous ----

struct HttpDownloaderHelperAsync::Impl {
    explicit Impl(HttpApplicationContext& context) : context(context) {}
    HttpApplicationContext& context;
    // The download's target is built over this buffer, and onEvent copies it into `content` at the
    // end.
    boost::shared_ptr<std::stringstream> bodyBuffer = boost::make_shared<std::stringstream>(
        std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    // Kept after the start because onEvent consults it about the body limit when the download
    // finishes.
    boost::shared_ptr<BoundedStringOutputStream> target;
    boost::system::error_code error;
    // Holds the outcome of the open until Finished, where it is weighed against the outcome of the
    // body.
    boost::system::error_code openError;
    HttpHeaders responseHeaders;
    std::string content;
    HttpCookies cookies;
    std::string url;
    // The download's pending operations own it, and it owns the helper through its callback:
    // held weakly here, a download whose operations are dropped unrun (its I/O context shut
    // down) takes the helper with it instead of keeping both for ever.
    boost::weak_ptr<HttpDownloaderImpl> downloader;
    TransportBounds bounds;
    // Taken when the request starts: its end, on the I/O thread, reads nothing of the context.
    boost::shared_ptr<HttpSessionEmulator> sessionEmulator;
};

// `impl` is a plain owning pointer, deleted in the destructor; the class being noncopyable keeps
// two helpers from deleting the same one.
HttpDownloaderHelperAsync::HttpDownloaderHelperAsync(HttpApplicationContext& context) : impl(new Impl(context)) {}
HttpDownloaderHelperAsync::~HttpDownloaderHelperAsync() { delete impl; }

// The constructor is protected, hence the wrapper type. The helper has to be held by a shared_ptr,
// because request() and cancel() call shared_from_this().
boost::shared_ptr<HttpDownloaderHelperAsync> HttpDownloaderHelperAsync::create(HttpApplicationContext& context) {
    return boost::make_shared<MakeSharedHelper<HttpDownloaderHelperAsync>>(context);
}

void HttpDownloaderHelperAsync::request(Completion completion, const std::string& url, const HttpCookies& cookies,
                                        const HttpHeaders& headers, boost::beast::http::verb method,
                                        const std::string& body) {
    impl->sessionEmulator = impl->context.sessionEmulator();
    const HttpHeaders list =
        assembleRequestHeaders(impl->context.headers(), cookies, impl->sessionEmulator, url, headers);
    // Bound into the callback, this keeps the helper alive while the download holds it, so the
    // caller may drop its own pointer right after the call.
    auto self = shared_from_this();
    HttpDownloaderImpl::Callback callback = boost::bind(&HttpDownloaderHelperAsync::onEvent, self, completion,
                                                        boost::placeholders::_1, boost::placeholders::_2);
    impl->target = boost::make_shared<BoundedStringOutputStream>(impl->bodyBuffer, impl->bounds.bodyLimit);
    const auto downloader = boost::make_shared<HttpDownloaderImpl>(impl->context.ioContext(),
                                                              impl->context.connectionSettings(), url, impl->target,
                                                              callback, impl->sessionEmulator);
    // A refused header throws here, before anything runs: the download goes with this scope.
    downloader->setMethod(method);
    downloader->addHeaders(list);
    downloader->setHttpsOnly(impl->bounds.httpsOnly);
    // A second bound derived from the same limit: the target watches the body it is given, this
    // one what the download receives.
    downloader->setReceivedLimit(receivedLimitFor(impl->bounds.bodyLimit));
    downloader->setTimeLimit(impl->bounds.timeLimitMs);
    if (!body.empty())
        downloader->setContent(body);
    // Must come before start(): events may arrive on the I/O thread at once, and a Finished that
    // found this pointer empty would return without running the completion.
    impl->downloader = downloader;
    downloader->start();
}

void HttpDownloaderHelperAsync::request(const HttpRequestParams& params, Completion completion) {
    // Ends as soon as the download has started, not when it finishes. That is enough, because the
    // inner request() has already passed the three bounds on to the download and its target.
    bounds_for_one_request one(impl->bounds, params);
    request(std::move(completion), params.url, params.cookies, params.headers, params.method, params.body);
}
void HttpDownloaderHelperAsync::request(Completion completion, const HttpRequestParams& params) {
    request(params, std::move(completion));
}
void HttpDownloaderHelperAsync::request(Completion completion, const std::string& url, const HttpCookies& cookies,
                                        const HttpHeaders& headers, bool headOnly) {
    request(std::move(completion), url, cookies, headers,
            headOnly ? boost::beast::http::verb::head : boost::beast::http::verb::get, std::string());
}
void HttpDownloaderHelperAsync::request(Completion completion, const std::string& url, const HttpCookies& cookies,
                                        bool headOnly) {
    request(std::move(completion), url, cookies, HttpHeaders(), headOnly);
}
void HttpDownloaderHelperAsync::request(Completion completion, const std::string& url, bool headOnly) {
    request(std::move(completion), url, HttpCookies(), HttpHeaders(), headOnly);
}

// Returning true lets the download go on, so redirects are followed and the body of a failed open
// is still read. For a 404 whose page arrives whole, Opened stores the 404 error, Finished brings
// eof, which is cleared, and the stored error then takes its place: the completion gets false and
// `content` holds the page.
bool HttpDownloaderHelperAsync::onEvent(const boost::shared_ptr<HttpDownloaderHelperAsync>& self,
                                        const Completion& completion, int event, boost::system::error_code ec) {
    Impl& d = *self->impl;
    if (event == HttpDownloaderEvent::Opened) {
        d.openError = ec;
        return true;
    }
    // The local strong pointer keeps the download alive while its headers and URL are read below.
    const boost::shared_ptr<HttpDownloaderImpl> downloader = d.downloader.lock();
    if (event != HttpDownloaderEvent::Finished || !downloader)
        return true;
    d.error = bodyLimitOr(*d.target, ec);
    // For a body, eof is the normal end, so it becomes success.
    if (d.error == boost::asio::error::eof)
        d.error = boost::system::error_code();
    // A failed open fails the request even when its error page arrived whole; the page stays
    // in `content` for who wants to show it.
    if (d.error.value() == 0 && d.openError.value() != 0 && d.openError != boost::asio::error::eof)
        d.error = d.openError;
    d.responseHeaders = downloader->responseHeaders();
    d.content = d.bodyBuffer->str();
    HttpCookies fresh;
    applySetCookies(d.responseHeaders, fresh);
    d.cookies = std::move(fresh);
    d.url = downloader->url();
    applySessionResponse(d.sessionEmulator, d.url, d.responseHeaders);
    // Let go before the completion runs, so a cancel() made from there finds nothing to end.
    d.downloader.reset();
    // Comes last, because the completion reads its results from the fields set above.
    completion(self, d.error.value() == 0);
    return true;
}

void HttpDownloaderHelperAsync::cancel() {
    // The downloader is let go of on the I/O thread when the request ends: looked at there.
    auto self = shared_from_this();
    // `self` keeps the helper alive until the posted function runs. The call returns before the
    // download is cancelled; the outcome arrives later through onEvent.
    boost::asio::post(impl->context.ioContext(), [self] {
        if (const auto downloader = self->impl->downloader.lock())
            downloader->cancel();
    });
}

// These getters take no lock, and onEvent writes the fields on the I/O thread, so they are settled
// only once the completion has been called.
boost::system::error_code HttpDownloaderHelperAsync::error() const { return impl->error; }
boost::system::error_code HttpDownloaderHelperAsync::openError() const { return impl->openError; }
// A reference into the helper: copy it, or use toResponse(), to keep the value longer than the
// helper.
const HttpHeaders& HttpDownloaderHelperAsync::responseHeaders() const { return impl->responseHeaders; }
const std::string& HttpDownloaderHelperAsync::content() const { return impl->content; }
const HttpCookies& HttpDownloaderHelperAsync::cookies() const { return impl->cookies; }
const std::string& HttpDownloaderHelperAsync::url() const { return impl->url; }

// Carries both errors, which can differ: when a 404 page is cut short, `error` says how the body
// failed and `openError` still holds the 404.
HttpResponseData HttpDownloaderHelperAsync::toResponse() const {
    HttpResponseData r;
    r.error = impl->error;
    r.openError = impl->openError;
    r.cookies = impl->cookies;
    r.headers = impl->responseHeaders;
    r.content = impl->content;
    r.url = impl->url;
    return r;
}

}  // namespace http
}  // namespace corvane
