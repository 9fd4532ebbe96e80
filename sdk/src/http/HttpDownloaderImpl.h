#pragma once
// One download of one URL: opens it through a DownloadStream, reports events to its owner,
// retries two transient open failures, guards the open and every read with a time-out, puts
// a body decoder in front of the target when the response is encoded, and reads the body in
// chunks with pause, resume, cancel, bandwidth metering and two early stops.
//
// Every step runs on the thread of `io`: start, pause-wake-ups and cancel are posted there,
// so the timers and the stream are never touched from two threads. The paused and cancelled
// flags live under `mutex` for callers on other threads.
#include "DownloadStream.h"
#include "HttpBandwidth.h"
#include "HttpConnectionSettings.h"
#include "HttpDownloader.h"
#include "HttpSessionEmulator.h"
#include "HttpTypes.h"
#include "OutputStream.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/system_timer.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace http {

class HttpDownloaderImpl : public HttpDownloader,
                           public boost::enable_shared_from_this<HttpDownloaderImpl>,
                           private boost::noncopyable {
public:
    using Callback = boost::function<bool(HttpDownloaderEvent::Event, boost::system::error_code)>;
    // Sees the open's result before anything else does and may replace it (tests use it to
    // play failures the retry rules react to).
    using OpenResultHook = boost::function<boost::system::error_code(const boost::system::error_code&)>;

    static constexpr std::size_t kBufferSize = 32768;

    HttpDownloaderImpl(boost::asio::io_context& io, const boost::shared_ptr<HttpConnectionSettings>& settings,
                       const std::string& url, boost::shared_ptr<OutputStream> target, const Callback& callback,
                       const boost::shared_ptr<HttpSessionEmulator>& sessionEmulator);
    ~HttpDownloaderImpl() override;

    // Starts (or restarts) the download on the I/O context; returns at once. Must be owned
    // by a boost::shared_ptr.
    void start();

    void setMethod(boost::beast::http::verb method);
    boost::beast::http::verb method() const;
    void setContent(const std::string& content);
    // Throws std::logic_error for a refused name; earlier pairs stay added.
    void addHeaders(const HttpHeaders& headers);
    void setOption(const std::string& name, const std::string& value);
    // Redirects that leave https fail the open with operation_not_permitted.
    void setHttpsOnly(bool value);
    // When above 0: every byte taken off the download's connections (handshake, status line,
    // header, chunk framing, body before any decoding), over every redirect and retry, counts,
    // and the read that would pass this many ends the download with body_limit; the body bytes
    // that came before it are written.
    void setReceivedLimit(std::uint64_t bytes);
    // When above 0: each start ends with timed_out this long after it, wherever the download
    // is; a download that ends or is let go of before stops the clock.
    void setTimeLimit(std::int64_t ms);
    void setBandwidth(boost::shared_ptr<HttpBandwidth> bandwidth);
    void setOpenResultHook(OpenResultHook hook);

    // What the download's connections took off the network, every redirect's hop and every
    // retried open counted against the one bound (setReceivedLimit); 0 before one is open. On
    // the I/O thread only, as the count is kept there.
    std::uint64_t received() const;
    HttpHeaders responseHeaders() const;
    std::string responseHeadersText() const;
    const std::string& url() const { return url_; }

    void pause() override;
    void resume() override;
    // Ends the download with operation_aborted, also during a retry wait; nothing is opened
    // afterwards.
    void cancel() override;

private:
    void doStart();
    bool onRedirect(const std::string& current, const std::string& next);
    void handleOpen(boost::system::error_code ec);
    void onRetryTimer(const boost::system::error_code& ec);
    void handleRead(const boost::system::error_code& ec, std::size_t bytes);
    void readStep(const boost::system::error_code& ec, std::size_t bytes);
    void park(const boost::system::error_code& ec, std::size_t bytes);
    void onTimeout(const boost::system::error_code& ec, std::uint64_t generation);
    void onDeadline(const boost::system::error_code& ec);
    void onPauseTimer(const boost::system::error_code& parkedEc, std::size_t parkedBytes,
                      const boost::system::error_code& ec);
    void armTimeout(std::int64_t ms);
    void cancelTimeout();
    // Hands `bytes` of the buffer to the target; a target that takes fewer throws.
    void writeChunk(std::size_t bytes);
    bool doEventNotify(HttpDownloaderEvent::Event event, const boost::system::error_code& ec);
    bool isCancelled() const;
    void closeTimersAndStream();

    boost::asio::io_context& io;
    boost::shared_ptr<DownloadStream> stream;
    boost::asio::deadline_timer timeoutTimer;
    boost::asio::deadline_timer pauseTimer;
    boost::asio::deadline_timer throttleTimer;
    boost::asio::system_timer retryTimer;
    boost::asio::steady_timer deadlineTimer;
    boost::shared_ptr<HttpConnectionSettings> settings;
    std::string url_;
    boost::shared_ptr<OutputStream> target;
    Callback callback;
    mutable boost::mutex mutex;
    bool paused = false;
    bool cancelled = false;
    char buffer[kBufferSize];
    std::int32_t retryCount = 0;
    boost::shared_ptr<HttpBandwidth> bandwidth;
    std::int64_t bytesReceived = 0;
    std::int64_t finishRangeLimit = 0;
    std::int64_t timeLimitMs = 0;
    bool interruptOnHeaders = false;
    boost::shared_ptr<HttpSessionEmulator> sessionEmulator;
    OpenResultHook openResultHook;
    // Set once Finished went out for the current start: later events of it are dropped.
    bool finished = false;
    // Raised with every arm and cancel of timeoutTimer, so a wait that already fired but was
    // not yet run is recognised as stale.
    std::uint64_t timeoutGeneration = 0;
};

}  // namespace http
}  // namespace corvane
