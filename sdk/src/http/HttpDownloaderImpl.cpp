/*
 * Runs one HTTP transfer as a chain of handlers on an I/O context: start posts doStart, which
 * opens the stream, handleOpen chooses between a retry, a stop and the first read, and handleRead
 * then keeps the chunk loop going until an end is reached. Events go out through doEventNotify,
 * which lets one Finished through per start and drops what follows it. Timer waits, the open and
 * the reads hold a strong pointer to the object, so it lives until the last of them has run.
 * pause, resume and cancel set flags under the mutex and post their work on timers and stream.
 */
#include "HttpDownloaderImpl.h"

#include "DownloadStreamOpen.h"
#include "KrErrors.h"
#include "KrLogFile.h"
#include "PipelineStream.h"
#include "RequestBuilder.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/errinfo_api_function.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/url/parse.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <ostream>

namespace corvane {
namespace http {

namespace errc = boost::system::errc;
namespace bhttp = boost::beast::http;

namespace {

// The kernel gave up connecting: retried at once, at most twice over the object's life.
bool isConnectTimeout(const boost::system::error_code& ec) { return ec == boost::asio::error::timed_out; }

// The TLS layer saw an unexpected record during the handshake: retried after 500 ms.
bool isUnexpectedRecord(const boost::system::error_code& ec) {
    // The value is a packed OpenSSL code, so library and reason are taken out and compared apart;
    // the category check comes first because the same number means something else in another
    // category.
    return ec.category() == boost::asio::error::get_ssl_category() &&
           ERR_GET_LIB(static_cast<unsigned long>(ec.value())) == ERR_LIB_SSL &&
           ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_UNEXPECTED_RECORD;
}

// The diagnostic lines carry their own line ends; the others get one.
void logError(const std::string& text, bool endLine) {
    if (!error_log.stream)
        return;
    error_log.write_prefix();
    *error_log.stream << text;
    error_log.after_write();
    if (endLine)
        *error_log.stream << std::endl;
}

}  // namespace

HttpDownloaderImpl::HttpDownloaderImpl(boost::asio::io_context& io,
                                       const boost::shared_ptr<HttpConnectionSettings>& settings,
                                       const std::string& url, boost::shared_ptr<OutputStream> target,
                                       const Callback& callback,
                                       const boost::shared_ptr<HttpSessionEmulator>& sessionEmulator)
    : io(io),
      stream(DownloadStream::create(io)),
      timeoutTimer(io),
      pauseTimer(io),
      throttleTimer(io),
      retryTimer(io),
      deadlineTimer(io),
      settings(settings),
      url_(url),
      target(std::move(target)),
      callback(callback),
      sessionEmulator(sessionEmulator) {
    // The proxy and the redirect limit are read from the settings once, here; the time-outs and
    // the throttle delay are read again whenever a timer is armed.
    loadProxySettings(*stream, this->settings->proxy);
    stream->setOption("max_redirects", static_cast<std::uint64_t>(this->settings->maxRedirects));
}

HttpDownloaderImpl::~HttpDownloaderImpl() = default;

void HttpDownloaderImpl::setMethod(bhttp::verb method) { stream->setOption("method", method); }

bhttp::verb HttpDownloaderImpl::method() const {
    // setMethod keeps the verb as a stream option, so it is read back as a number; an absent or
    // unreadable value means GET.
    const auto value = stream->options().get_optional<unsigned>("method");
    if (!value)
        return bhttp::verb::get;
    const auto verb = static_cast<bhttp::verb>(*value);
    return bhttp::to_string(verb).empty() ? bhttp::verb::get : verb;
}

void HttpDownloaderImpl::setContent(const std::string& content) { stream->setOption("content", content); }

void HttpDownloaderImpl::addHeaders(const HttpHeaders& headers) {
    for (const auto& header : headers)
        stream->addHeader(header.first, header.second);
}

void HttpDownloaderImpl::setOption(const std::string& name, const std::string& value) {
    stream->setOption(name, value);
}

void HttpDownloaderImpl::setHttpsOnly(bool value) { stream->setOption("https_only", value); }

void HttpDownloaderImpl::setReceivedLimit(std::uint64_t bytes) { stream->setOption("received_limit", bytes); }

// Read when the posted start runs, so a later change does not move a deadline that is already
// armed.
void HttpDownloaderImpl::setTimeLimit(std::int64_t ms) { timeLimitMs = ms; }

// A null pointer turns metering and throttling off.
void HttpDownloaderImpl::setBandwidth(boost::shared_ptr<HttpBandwidth> bandwidth) {
    this->bandwidth = std::move(bandwidth);
}

void HttpDownloaderImpl::setOpenResultHook(OpenResultHook hook) { openResultHook = std::move(hook); }

std::uint64_t HttpDownloaderImpl::received() const { return stream->received(); }

HttpHeaders HttpDownloaderImpl::responseHeaders() const { return stream->responseHeaderList(); }

std::string HttpDownloaderImpl::responseHeadersText() const {
    std::string text;
    for (const auto& header : responseHeaders())
        text += header.first + ": " + header.second + "\n";
    return text;
}

// Does no work on the caller's thread. The cancelled flag is not cleared, so a start after cancel
// ends at once with operation_aborted.
void HttpDownloaderImpl::start() {
    auto self = shared_from_this();
    boost::asio::post(io, [self] {
        // Cleared inside the posted handler because finished has no lock and belongs to the I/O
        // thread.
        self->finished = false;
        // Retries start again within the same limit: the clock runs from the owner's start.
        if (self->timeLimitMs > 0) {
            // The pending wait holds the object and keeps the context busy until it is cancelled,
            // which is why doEventNotify cancels it on Finished.
            self->deadlineTimer.expires_after(std::chrono::milliseconds(self->timeLimitMs));
            self->deadlineTimer.async_wait([self](const boost::system::error_code& ec) { self->onDeadline(ec); });
        }
        self->doStart();
    });
}

// Entered from start and again for each retry, on the same stream object, so options and headers
// set before carry over.
void HttpDownloaderImpl::doStart() {
    auto self = shared_from_this();
    // Checked before anything is opened: a cancel that came before a retry stops it here.
    if (isCancelled()) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::operation_aborted);
        return;
    }
    const auto& options = stream->options();
    try {
        // Bytes of body after which the download stops early; 0, also used when the option cannot
        // be read, means no such stop.
        finishRangeLimit = options.get<std::int64_t>("interruptOnFinishRange", 0);
    } catch (...) {
        finishRangeLimit = 0;
    }
    try {
        interruptOnHeaders = options.get<bool>("interruptOnHeaders", false);
    } catch (...) {
        interruptOnHeaders = false;
    }
    // parse_uri accepts only a URL with a scheme, so a relative one ends with invalid_argument
    // before any connection is tried.
    if (!boost::urls::parse_uri(url_)) {
        boost::asio::post(io, [self] {
            self->doEventNotify(HttpDownloaderEvent::Finished, errc::make_error_code(errc::invalid_argument));
        });
        return;
    }
    // The stream belongs to this object, so a strong pointer in its redirect callback would make a
    // cycle and neither would be freed.
    boost::weak_ptr<HttpDownloaderImpl> weak = self;
    stream->setRedirectCallback([weak](const std::string& current, const std::string& next) {
        const auto owner = weak.lock();
        return owner ? owner->onRedirect(current, next) : true;
    });
    // One time-out covers the whole open, redirects included; handleOpen takes it down, and a
    // retry arms a fresh one.
    armTimeout(settings->openTimeoutMs);
    using Handler = std::function<void(boost::system::error_code)>;
    // The first call with an empty code sets the coroutine going; its handler's strong pointer
    // keeps the download alive until handleOpen.
    auto coro = boost::make_shared<DownloadStream::OpenCoro<Handler>>(
        stream, url_, Handler([self](boost::system::error_code ec) { self->handleOpen(ec); }));
    (*coro)(boost::system::error_code());
}

// Asks the session emulator for headers made for the next URL before the owner hears of the
// redirect, then hands the owner's answer back to the stream.
bool HttpDownloaderImpl::onRedirect(const std::string&, const std::string& next) {
    if (sessionEmulator) {
        for (const auto& header : applySessionRequest(sessionEmulator, next, HttpHeaders()))
            stream->addHeader(header.first, header.second);
    }
    return doEventNotify(HttpDownloaderEvent::Redirected, {});
}

void HttpDownloaderImpl::handleOpen(boost::system::error_code ec) {
    auto self = shared_from_this();
    cancelTimeout();
    // A time-out or deadline has already reported the end and closed the stream; the open's own
    // result comes too late to matter.
    if (finished)
        return;
    // Runs before the retry checks, so a replaced code goes through the same rules as a real one.
    if (openResultHook)
        ec = openResultHook(ec);
    // Both kinds of retry share retryCount. With connect time-outs alone, the first and second are
    // retried and the third falls through to Opened with its error.
    if (isConnectTimeout(ec) && !isCancelled()) {
        stream->close();
        logError("HttpDownloaderImpl::handleOpen: ERROR_SEM_TIMEOUT", true);
        if (++retryCount <= 2) {
            doStart();
            return;
        }
    } else if (isUnexpectedRecord(ec) && !isCancelled()) {
        stream->close();
        if (++retryCount <= 15) {
            const auto now = std::chrono::system_clock::now();
            const auto delay = std::chrono::milliseconds(500);
            // Adding 500 ms to a time close to the clock's maximum would overflow, so the expiry
            // is clamped to that maximum.
            retryTimer.expires_at(now > std::chrono::system_clock::time_point::max() - delay
                                      ? std::chrono::system_clock::time_point::max()
                                      : now + delay);
            retryTimer.async_wait([self](const boost::system::error_code& wait) { self->onRetryTimer(wait); });
            return;
        }
    }
    // A failed open is reported as Opened too, with its error. When the owner answers false the
    // chain ends here and no Finished follows.
    if (!doEventNotify(HttpDownloaderEvent::Opened, ec)) {
        // The owner is done with it: no clock may keep its I/O context busy.
        deadlineTimer.cancel();
        return;
    }
    if (interruptOnHeaders) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::eof);
        return;
    }
    const auto& fields = stream->responseHeaders();
    // The decoder wraps the owner's target, so writeChunk can go on handing over raw body bytes
    // while decoded ones arrive behind it.
    const auto encoding = fields.find(bhttp::field::content_encoding);
    if (encoding != fields.end())
        target = detail::createPipelineStream(encoding->value(), target);
    // Without a target, from the owner or from the decoder factory, there is nowhere to write, so
    // this ends before the first read.
    if (!target) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::no_protocol_option);
        return;
    }
    // An empty result with no bytes enters the loop: nothing is written, and readStep goes on to
    // start the first real read.
    handleRead({}, 0);
}

void HttpDownloaderImpl::onRetryTimer(const boost::system::error_code& ec) {
    // onDeadline cancels this wait and then reports timed_out; the aborted wait runs afterwards
    // and must not add a second end.
    if (finished)
        return;
    if (ec == boost::asio::error::operation_aborted || isCancelled()) {
        logError("HttpDownloaderImpl::handleOpen: operation_aborted", true);
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::operation_aborted);
        return;
    }
    logError("HttpDownloaderImpl::handleOpen: SSL 0x140940f5 RETRY", true);
    doStart();
}

// Turns exceptions from readStep into a Finished event, so none escapes into the I/O context's run
// loop. The two codes matter to HttpDownloaderMulti: it stops on io_error but may send another
// request after bad_address.
void HttpDownloaderImpl::handleRead(const boost::system::error_code& ec, std::size_t bytes) {
    cancelTimeout();
    if (finished)
        return;
    try {
        readStep(ec, bytes);
    } catch (const errors::invalid_operation&) {
        // The target could not take the bytes: a short write, a failed flush, a file that
        // cannot be created.
        logError("HttpDownloaderImpl::handleRead: " + boost::current_exception_diagnostic_information(true), false);
        doEventNotify(HttpDownloaderEvent::Finished, errc::make_error_code(errc::io_error));
    } catch (...) {
        logError("HttpDownloaderImpl::handleRead: " + boost::current_exception_diagnostic_information(true), false);
        doEventNotify(HttpDownloaderEvent::Finished, errc::make_error_code(errc::bad_address));
    }
}

// The order of the checks is the rule here: pause comes before cancel and both before the result
// is used, the bytes are written before an end is reported, and the limits are tested before
// another read starts.
void HttpDownloaderImpl::readStep(const boost::system::error_code& ec, std::size_t bytes) {
    auto self = shared_from_this();
    bool isPaused;
    {
        // The flag is copied and the lock released before the owner is called, since its callback
        // may call resume or cancel, which take the same mutex.
        boost::lock_guard<boost::mutex> lock(mutex);
        isPaused = paused;
    }
    if (isPaused) {
        doEventNotify(HttpDownloaderEvent::Paused, {});
        // The result is set aside unhandled. Its bytes stay intact in buffer because no new read
        // starts until they have been taken.
        park(ec, bytes);
        return;
    }
    if (isCancelled()) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::operation_aborted);
        return;
    }
    if (interruptOnHeaders) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::eof);
        return;
    }
    // A HEAD answer has no body, so the first step, which carries no bytes, ends the download
    // without a read. A TLS connection closed without its closing message counts as a normal end
    // here.
    if (method() == bhttp::verb::head && bytes == 0) {
        doEventNotify(HttpDownloaderEvent::Finished,
                      ec == boost::asio::ssl::error::stream_truncated ? boost::system::error_code(boost::asio::error::eof)
                                                                     : ec);
        return;
    }
    if (ec == boost::asio::error::eof) {
        bytesReceived += static_cast<std::int64_t>(bytes);
        // The last body bytes can arrive together with eof, so they are written before the decoder
        // or target is closed.
        writeChunk(bytes);
        // Closing the decoder here lets a body cut before its end, or with a wrong
        // checksum, fail now instead of silently in the destructor.
        if (auto pipeline = boost::dynamic_pointer_cast<detail::PipelineStreamImpl>(target))
            pipeline->finish();
        else
            target->flush();
        // Sent after the decoder has finished or the target has flushed: if either throws,
        // handleRead reports the failure in place of a good end.
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::eof);
        return;
    }
    // Beast's sign that the buffer is full and the body goes on, so it is handled as an ordinary
    // chunk and not as a failure.
    if (ec == bhttp::error::need_buffer) {
        bytesReceived += static_cast<std::int64_t>(bytes);
        writeChunk(bytes);
    } else if (ec) {
        // The bytes that came with a cut are body bytes all the same: a resumed download
        // continues after them.
        bytesReceived += static_cast<std::int64_t>(bytes);
        writeChunk(bytes);
        doEventNotify(HttpDownloaderEvent::Finished, ec);
        return;
    }
    // Over the limit, no read starts and no read time-out is armed. The timer comes back with zero
    // bytes, which adds nothing to the count and tests the limit again, so the wait repeats for as
    // long as it is exceeded.
    if (bandwidth) {
        bandwidth->addBytes(bytes);
        if (bandwidth->isLimitExceeded()) {
            throttleTimer.expires_from_now(boost::posix_time::milliseconds(settings->throttleDelayMs));
            // The wait's code is ignored on purpose: when a cancel ends it early, readStep sees
            // the flag and reports the end.
            throttleTimer.async_wait([self](const boost::system::error_code&) { self->handleRead({}, 0); });
            return;
        }
    }
    // Counts body bytes before decoding. With a limit of 40000, chunks of 32768 and 7232 bytes
    // bring the count to 40000 and end the download without waiting for eof.
    if (finishRangeLimit > 0 && bytesReceived >= finishRangeLimit) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::eof);
        return;
    }
    // Armed anew for each read, so it bounds the silence between chunks and not the length of the
    // download.
    armTimeout(settings->readTimeoutMs);
    visitors::AsyncReadSome<boost::asio::mutable_buffer, std::function<void(boost::system::error_code, std::size_t)>>
        read(io, boost::asio::buffer(buffer, sizeof(buffer)),
             [self](boost::system::error_code readEc, std::size_t n) { self->handleRead(readEc, n); });
    // The stream is a variant; the visitor starts the read on whichever type it holds. One read is
    // pending at a time, as they all fill the same buffer.
    StreamVariant current = stream->currentStream();
    boost::apply_visitor(read, current);
}

// Tests the flags and arms the timer under one lock, so a resume falls either before it and is
// seen here, or after it, when its posted cancel finds the wait in place.
void HttpDownloaderImpl::park(const boost::system::error_code& ec, std::size_t bytes) {
    auto self = shared_from_this();
    boost::lock_guard<boost::mutex> lock(mutex);
    // A resume or cancel that came while Paused was being reported must not be lost.
    if (!paused || cancelled) {
        boost::asio::post(io, [self, ec, bytes] {
            self->onPauseTimer(ec, bytes, boost::asio::error::operation_aborted);
        });
        return;
    }
    // An infinite expiry never fires by itself; the wait ends through a cancel from resume or
    // closeTimersAndStream.
    pauseTimer.expires_at(boost::posix_time::pos_infin);
    pauseTimer.async_wait(
        [self, ec, bytes](const boost::system::error_code& wait) { self->onPauseTimer(ec, bytes, wait); });
}

// Picks up the parked read result after a pause. A cancel wins over it, and a stream closed in the
// meantime ends the download with the wait's own code.
void HttpDownloaderImpl::onPauseTimer(const boost::system::error_code& parkedEc, std::size_t parkedBytes,
                                      const boost::system::error_code& ec) {
    if (finished)
        return;
    if (isCancelled()) {
        doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::operation_aborted);
    } else if (stream->isOpen()) {
        doEventNotify(HttpDownloaderEvent::Resumed, {});
        // Goes back through the pause check, so a pause set again in the meantime parks the same
        // result once more.
        handleRead(parkedEc, parkedBytes);
    } else {
        doEventNotify(HttpDownloaderEvent::Finished, ec);
    }
}

// Zero bytes never reach the target. A short write throws the type that handleRead maps to
// io_error.
void HttpDownloaderImpl::writeChunk(std::size_t bytes) {
    if (bytes == 0)
        return;
    if (target->write(bytes, buffer) < bytes) {
        errors::invalid_operation e;
        e << boost::errinfo_api_function("write");
        KR_THROW(e);
    }
}

void HttpDownloaderImpl::armTimeout(std::int64_t ms) {
    auto self = shared_from_this();
    // The wait remembers its own number. Armed as 7, then cancelled, the counter stands at 8, so a
    // handler already queued with 7 does nothing.
    const std::uint64_t generation = ++timeoutGeneration;
    timeoutTimer.expires_from_now(boost::posix_time::milliseconds(ms));
    timeoutTimer.async_wait(
        [self, generation](const boost::system::error_code& ec) { self->onTimeout(ec, generation); });
}

void HttpDownloaderImpl::cancelTimeout() {
    // Cancelling the timer cannot call back a handler that is already queued; raising the number
    // makes it harmless.
    ++timeoutGeneration;
    timeoutTimer.cancel();
}

void HttpDownloaderImpl::onTimeout(const boost::system::error_code& ec, std::uint64_t generation) {
    if (ec == boost::asio::error::operation_aborted || generation != timeoutGeneration)
        return;
    // Closing the stream ends the pending open or read, whose handler then finds finished set.
    // That is why this time-out is final, while one reported by the system's connect can be
    // retried.
    stream->close();
    doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::timed_out);
}

void HttpDownloaderImpl::onDeadline(const boost::system::error_code& ec) {
    // A wait that fired just before the download ended, or before a new start re-armed it,
    // finds it finished or its timer set later.
    if (ec == boost::asio::error::operation_aborted || finished ||
        deadlineTimer.expiry() > boost::asio::steady_timer::clock_type::now())
        return;
    // Stops the other waits before the owner is told, so none of them carries the download on past
    // its limit.
    closeTimersAndStream();
    doEventNotify(HttpDownloaderEvent::Finished, boost::asio::error::timed_out);
}

void HttpDownloaderImpl::pause() {
    boost::lock_guard<boost::mutex> lock(mutex);
    // Takes effect at the next readStep: a read under way still completes, and its result is then
    // parked.
    paused = true;
}

void HttpDownloaderImpl::resume() {
    bool wake = false;
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        // Without a pause there is nothing to wake, so a second resume posts nothing.
        if (paused) {
            paused = false;
            wake = true;
        }
    }
    if (wake) {
        auto self = shared_from_this();
        boost::asio::post(io, [self] { self->pauseTimer.cancel(); });
    }
}

void HttpDownloaderImpl::cancel() {
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        // Set at once, so a step already running on the I/O thread can see it; the timers and
        // stream are closed later, on that thread.
        cancelled = true;
    }
    auto self = shared_from_this();
    boost::asio::post(io, [self] { self->closeTimersAndStream(); });
}

// Reports nothing itself: the handlers it wakes, or its caller, send Finished. Must run on the I/O
// thread.
void HttpDownloaderImpl::closeTimersAndStream() {
    throttleTimer.cancel();
    cancelTimeout();
    pauseTimer.cancel();
    retryTimer.cancel();
    deadlineTimer.cancel();
    stream->close();
}

bool HttpDownloaderImpl::isCancelled() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    // Once set, the flag stays set for the object's life.
    return cancelled;
}

bool HttpDownloaderImpl::doEventNotify(HttpDownloaderEvent::Event event, const boost::system::error_code& ec) {
    if (finished)
        return false;
    if (event == HttpDownloaderEvent::Finished) {
        // Set before the callback runs, so any event raised from inside it is dropped.
        finished = true;
        deadlineTimer.cancel();
    }
    if (!callback)
        return true;
    try {
        return callback(event, ec);
    } catch (...) {
        logError("HttpDownloaderImpl::doEventNotify " + boost::current_exception_diagnostic_information(true), false);
        // A callback that throws counts as one that answered true: the download goes on.
        return true;
    }
}

}  // namespace http
}  // namespace corvane
