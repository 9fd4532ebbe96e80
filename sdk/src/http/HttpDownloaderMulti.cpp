/*
 * Fetches one resource through a chain of range requests, one at a time, and writes the bytes in
 * order to a single target. create issues the first request; onEvent checks under the token's lock
 * that an event belongs to the current request, and onFinished then either reports an end state or
 * asks for the next range from the position reached. The shared token outlives the downloader, so
 * late events can still be sorted out after it is gone. The notifier's byte total is the measure
 * of progress, and the size learnt from Content-Range decides whether the resource is complete.
 */
#include "HttpDownloaderMulti.h"

#include "HttpDownloaderHelper.h"
#include "HttpDownloaderImpl.h"
#include "HttpErrorCategory.h"
#include "HttpHeaders.h"
#include "KrInterface.h"
#include "KrLogFile.h"
#include "KrLogText.h"
#include "OutputStreamNotifier.h"

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/errc.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace corvane {
namespace http {

namespace {

constexpr std::uint64_t kUnbounded = HttpDownloaderMulti::unbounded;

// A request never leaves fewer bytes than this for one more request.
constexpr std::uint64_t kShortestRemainder = 1024;

// Compares before adding, because the sum itself would wrap: the maximum minus 5, plus 10, gives
// the maximum and not 4.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > kUnbounded - a ? kUnbounded : a + b; }

bool isHttpStatus(const boost::system::error_code& ec, int status) {
    // The category is compared too, since the same number in another category is no HTTP status.
    return ec.value() == status && ec.category() == detail::get_http_category();
}

}  // namespace

// Before C++17 a static constexpr member needs this definition when its address or a reference to
// it is used.
constexpr std::uint64_t HttpDownloaderMulti::unbounded;

boost::shared_ptr<HttpDownloaderMulti> HttpDownloaderMulti::create(HttpApplicationContext context,
                                                                   const std::string& url, const HttpCookies& cookies,
                                                                   const HttpHeaders& headers,
                                                                   boost::shared_ptr<OutputStream> target,
                                                                   StateCallback onState, ProgressCallback onProgress,
                                                                   std::uint64_t startOffset, std::uint64_t rangeSpan,
                                                                   bool httpsOnly, std::uint64_t receivedLimit) {
    // Taken first, because the context is moved into the object by the next statement.
    const HttpHeaders defaults = context.headers();
    boost::shared_ptr<HttpDownloaderMulti> self = boost::make_shared<MakeSharedHelper<HttpDownloaderMulti>>(
        std::move(context), url, cookies, headers, std::move(onState), std::move(onProgress), startOffset, rangeSpan);
    // These three are read by requestRange and must be set before it is called below.
    self->defaultHeaders = defaults;
    self->httpsOnly = httpsOnly;
    self->receivedLimit = receivedLimit;
    // The notifier runs onWritten only while the token is not cancelled, and the destructor
    // cancels first: the plain pointer never outlives the downloader's use of it.
    HttpDownloaderMulti* raw = self.get();
    self->notifier = boost::make_shared<OutputStreamNotifier>(self->token, std::move(target),
                                                              [raw](std::uint64_t total) { raw->onWritten(total); });
    // requestRange changes the token and the current request, so an event arriving on the I/O
    // thread has to wait until both are in place.
    boost::lock_guard<boost::mutex> lock(self->token->mutex);
    // The end is inclusive: start 0 with a span of 1000 asks for bytes 0-1000, which is 1001
    // bytes.
    self->requestRange(startOffset, rangeSpan == unbounded ? unbounded : saturatingAdd(startOffset, rangeSpan));
    return self;
}

HttpDownloaderMulti::HttpDownloaderMulti(HttpApplicationContext context, const std::string& url,
                                         const HttpCookies& cookies, const HttpHeaders& headers, StateCallback onState,
                                         ProgressCallback onProgress, std::uint64_t startOffset,
                                         std::uint64_t rangeSpan)
    : token(boost::make_shared<AsyncToken>()),
      context(std::move(context)),
      url(url),
      cookies(cookies),
      headers(headers),
      onState(std::move(onState)),
      onProgress(std::move(onProgress)),
      startOffset(startOffset),
      rangeSpan(rangeSpan) {
    // The token keeps its own copy so that Cancelled can still be reported once the downloader is
    // gone.
    token->onState = this->onState;
}

// Takes the token's lock, which is not recursive, so the last owner must not let go while holding
// it.
HttpDownloaderMulti::~HttpDownloaderMulti() { cancel(); }

void HttpDownloaderMulti::pause() {
    // The downloader holds its request weakly; the request lives through its own pending handlers,
    // and once it is gone this does nothing.
    if (auto request = current.lock())
        request->pause();
}

void HttpDownloaderMulti::resume() {
    if (auto request = current.lock())
        request->resume();
}

void HttpDownloaderMulti::cancel() {
    boost::lock_guard<boost::mutex> lock(token->mutex);
    token->cancelled = true;
    cancelled = true;
    // Safe under the lock because the request posts its closing work, so no event comes back into
    // onEvent from inside this call.
    if (auto request = current.lock())
        request->cancel();
}

// Replaces the current request by a new one for first to last, both inclusive. Needs the token's
// lock held, which create takes itself and onFinished has from onEvent.
void HttpDownloaderMulti::requestRange(std::uint64_t first, std::uint64_t last) {
    // The mark against which onFinished tells whether this request wrote anything.
    writtenAtRequest = notifier->total();
    requestStart = first;
    requestEnd = last;
    HttpHeaders list = assembleRequestHeaders(defaultHeaders, cookies, context.sessionEmulator(), url, headers);
    // From the first byte with no end, no Range header is sent. First 3000 without an end gives
    // bytes=3000-, and with end 4999 it gives bytes=3000-4999 and a stop after 2000 bytes.
    ranged = first != 0 || last != unbounded;
    if (ranged)
        setHeader(list, "Range",
                  "bytes=" + std::to_string(first) + "-" + (last == unbounded ? std::string() : std::to_string(last)));

    const std::uint64_t id = token->currentRequest + 1;
    // The request's callback holds the downloader weakly, so a running request does not keep it
    // alive.
    boost::weak_ptr<HttpDownloaderMulti> weak = shared_from_this();
    boost::shared_ptr<AsyncToken> sharedToken = token;
    auto request = boost::make_shared<HttpDownloaderImpl>(
        context.ioContext(), context.connectionSettings(), url, notifier,
        [weak, sharedToken, id](HttpDownloaderEvent::Event event, boost::system::error_code ec) {
            return onEvent(weak, sharedToken, id, event, ec);
        },
        context.sessionEmulator());
    request->setMethod(boost::beast::http::verb::get);
    request->addHeaders(list);
    request->setBandwidth(context.bandwidth());
    request->setHttpsOnly(httpsOnly);
    // Each request gets what the earlier ones left: of 10000 bytes with 4000 spent, 6000. The min
    // keeps the subtraction from wrapping to a huge limit.
    request->setReceivedLimit(receivedLimit == 0 ? 0 : receivedLimit - std::min(receivedSpent, receivedLimit));
    // For an open-ended range the count does not fit a signed 64-bit number: no limit.
    if (ranged)
        request->setOption("interruptOnFinishRange", std::to_string(last - first + 1));
    // Set before start, or the new request's first events would be taken for those of a stranger
    // and dropped.
    token->currentRequest = id;
    current = request;
    request->start();
}

bool HttpDownloaderMulti::onEvent(const boost::weak_ptr<HttpDownloaderMulti>& weak,
                                  const boost::shared_ptr<AsyncToken>& token, std::uint64_t request, int event,
                                  boost::system::error_code ec) {
    // Taken before the lock and let go after it: the last owner's destructor cancels, which
    // takes the lock.
    const boost::shared_ptr<HttpDownloaderMulti> self = weak.lock();
    boost::lock_guard<boost::mutex> lock(token->mutex);
    // A request that was replaced or already ended as cancelled has nothing more to say.
    if (request != token->currentRequest)
        return false;
    if (token->cancelled) {
        // Raising the number makes the request's later events stale, so Cancelled is reported
        // once.
        ++token->currentRequest;
        if (token->onState)
            token->onState(Cancelled);
        return false;
    }
    // The last owner has let go, but its destructor has not marked the token yet; no state is
    // reported in this gap.
    if (!self)
        return false;
    return self->handleEvent(event, ec);
}

// The answer travels back to the request: false on Opened makes it stop without a Finished event,
// so the states reported in onResponse are then final.
bool HttpDownloaderMulti::handleEvent(int event, const boost::system::error_code& ec) {
    // A 206 status and eof are the normal course of a range request and stay out of the log.
    if (ec && !isHttpStatus(ec, 206) && ec != boost::asio::error::eof)
        logEvent(event, ec);
    switch (event) {
    case HttpDownloaderEvent::Opened:
    case HttpDownloaderEvent::Resumed:
        return onResponse(ec);
    case HttpDownloaderEvent::Paused:
        reportState(Paused);
        return true;
    case HttpDownloaderEvent::Redirected:
        return true;
    case HttpDownloaderEvent::Finished:
        return onFinished(ec);
    default:
        return false;
    }
}

void HttpDownloaderMulti::logEvent(int event, const boost::system::error_code& ec) const {
    std::ostringstream line;
    line << "HttpDownloaderMulti::onEvent: " << event << ": " << ec.category().name() << ":" << ec.value() << "("
         << ec.message() << ")\t[" << log_escaped(url) << "]";
    if (ec.value() == 416) {
        line << "\nstart pos: " << requestStart << "; end pos " << requestEnd << "\n";
        // Runs before onResponse has read the new answer, so at a failed open the range shown is
        // that of the previous response.
        if (responseProcessed) {
            const ContentRange range = lastContentRange.value_or(ContentRange());
            line << "last valid range: " << range.first << "-" << range.last << " / " << range.total;
        }
    }
    warning_log << line.str() << std::endl;
}

bool HttpDownloaderMulti::onResponse(const boost::system::error_code& ec) {
    // The headers of this request were handled at Opened, so a second arrival is a resume after a
    // pause.
    if (headersSeen) {
        reportState(Running);
        return true;
    }
    // A header that reached the last byte says nothing about a body that was cut afterwards:
    // only the bytes written count.
    if (endReached && complete()) {
        reportProgress();
        reportState(Completed);
        return false;
    }
    const auto request = current.lock();
    if (!request)
        return false;
    const HttpHeaders response = request->responseHeaders();
    lastContentRange = getContentRange(response);
    responseProcessed = true;
    contentLength = getContentLength(response, unbounded);
    // Content-Range 4000-4999/5000 ends at 5000 - 1, so the end is reached. A total of 0 is left
    // out, as subtracting 1 would wrap.
    if (lastContentRange && lastContentRange->total != 0 && lastContentRange->last == lastContentRange->total - 1)
        endReached = true;
    // Without a Content-Range the server is sending the whole resource, so onFinished may take eof
    // as the end.
    if (!lastContentRange)
        ranged = false;
    headersSeen = true;

    const int status = ec.value();
    if (status == 0 || status == 206) {
        // The target is never positioned: a request that continues past the first byte must
        // bring exactly the bytes it asked for, of the same resource.
        if (requestStart != 0 && (status != 206 || !lastContentRange || lastContentRange->first != requestStart ||
                                  (resourceSize != 0 && lastContentRange->total != resourceSize))) {
            reportState(Failed);
            return false;
        }
        // Running goes out once for the whole chain; follow-up requests start without a new
        // report.
        if (awaitingFirstResponse) {
            awaitingFirstResponse = false;
            reportState(Running);
        }
        // The first total told is kept, and later ranges are checked against it.
        if (resourceSize == 0 && lastContentRange)
            resourceSize = lastContentRange->total;
        return true;
    }
    if (status == 416) {
        // Past the end is the end only when nothing is known to be missing.
        if (resourceSize == 0 || complete()) {
            reportProgress();
            reportState(Completed);
        } else {
            reportState(Failed);
        }
        return false;
    }
    reportState(Failed);
    return false;
}

bool HttpDownloaderMulti::onFinished(const boost::system::error_code& ec) {
    // The next request has headers of its own to be read.
    headersSeen = false;
    // The notifier is let go when an end has been settled, so there is nothing more to decide.
    if (!notifier)
        return false;
    // Counts requests in a row that wrote nothing: the third one fails the download, while a
    // single written byte sets the count back to 0.
    if (notifier->total() <= writtenAtRequest)
        ++failures;
    else
        failures = 0;

    bool ending = false;
    if (cancelled || ec == boost::system::error_code(boost::asio::error::operation_aborted)) {
        reportState(Cancelled);
        ending = true;
    }
    if (ec == boost::system::errc::make_error_code(boost::system::errc::io_error)) {
        reportState(IoError);
        ending = true;
    }
    // A whole-body answer is done at eof when its size is unknown; when it is known, the bytes
    // written must reach it, or another request follows.
    if (ec == boost::asio::error::eof && !ranged && (resourceSize == 0 || complete())) {
        reportProgress();
        reportState(Completed);
        ending = true;
    }
    // The bound on bytes received is the whole download's: a request that used up what was
    // left of it is no cut to resume after, a server that cuts each request short of it gets no
    // fresh bound with the next one, and one that sent more than the size it told is no
    // complete download.
    if (receivedLimit != 0) {
        if (const auto request = current.lock())
            receivedSpent = saturatingAdd(receivedSpent, request->received());
    }
    if (failures > 2 || (!ending && ec == boost::beast::http::error::body_limit)) {
        reportState(Failed);
        ending = true;
    }

    // With 5000 bytes in all, next at 3001 and a span of 1500, the end would be 4501. That leaves
    // 499 bytes, no more than 1024, so the request is stretched to 4999 and no small one is needed
    // after it.
    const std::uint64_t next = position();
    std::uint64_t end = rangeSpan == unbounded ? unbounded : saturatingAdd(next, rangeSpan);
    if (resourceSize != 0 && end != unbounded) {
        end = std::min(end, resourceSize - 1);
        if (resourceSize - end <= kShortestRemainder)
            end = resourceSize - 1;
    }
    if (!ending && endReached && (end < next || (resourceSize != 0 && next >= resourceSize))) {
        // Progress is reported before the notifier is let go, because position() falls back to
        // startOffset without it.
        reportProgress();
        reportState(Completed);
        notifier.reset();
        return true;
    }
    // Nothing is left of the bound for another request (a bound of 0 would be none).
    if (!ending && receivedLimit != 0 && receivedSpent >= receivedLimit) {
        reportState(Failed);
        ending = true;
    }
    if (ending) {
        notifier.reset();
        return true;
    }
    // Runs inside the finished request's own callback; the new number makes anything that request
    // still sends stale.
    requestRange(next, end);
    return true;
}

// The count passed in leaves out startOffset, so progress is worked out afresh from position().
void HttpDownloaderMulti::onWritten(std::uint64_t) { reportProgress(); }

std::uint64_t HttpDownloaderMulti::position() const { return startOffset + (notifier ? notifier->total() : 0); }

// An unknown size is never complete, however much has been written.
bool HttpDownloaderMulti::complete() const { return resourceSize != 0 && position() >= resourceSize; }

void HttpDownloaderMulti::reportState(State state) const {
    if (onState)
        onState(state);
}

void HttpDownloaderMulti::reportProgress() const {
    if (!onProgress)
        return;
    std::uint64_t total = resourceSize;
    // Content-Length covers this request alone, so what came before it is added: offset 1000, 500
    // written and a length of 3500 give 5000. Without a length the total is passed on as
    // unbounded.
    if (total == 0)
        total = contentLength == unbounded ? unbounded : saturatingAdd(startOffset + writtenAtRequest, contentLength);
    onProgress(position(), total);
}

}  // namespace http
}  // namespace corvane
