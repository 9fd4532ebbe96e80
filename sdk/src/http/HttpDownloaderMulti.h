#pragma once
// One resource fetched into the caller's stream by a series of GET requests, one at a time:
// after each the downloader asks for exactly the bytes still missing (Range), so a broken
// connection resumes where it stopped and the stream receives the bytes strictly in order,
// never positioned. Open-ended (one request, resumed when cut) or in chunks of `rangeSpan`.
//
// The shared token holds the cancelled flag and the lock under which events, cancel and the
// notifier in front of the caller's stream run, so no byte reaches the stream once cancel has
// returned. The token outlives the downloader, so a request's late event still reports
// Cancelled after the downloader is gone.
#include "HttpApplicationContext.h"
#include "HttpDownloader.h"
#include "HttpHeaderValues.h"
#include "HttpTypes.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace corvane {

class OutputStream;
class OutputStreamNotifier;

namespace http {

class HttpDownloaderImpl;

class HttpDownloaderMulti : public HttpDownloader,
                            public boost::enable_shared_from_this<HttpDownloaderMulti>,
                            private boost::noncopyable {
public:
    enum State { Running = 0, Paused = 1, Completed = 2, Failed = 3, IoError = 4, Cancelled = 5 };

    struct AsyncToken {
        bool cancelled = false;
        boost::mutex mutex;
        boost::function<void(State)> onState;
        // The request whose events count; a finished or replaced request's late events are
        // dropped.
        std::uint64_t currentRequest = 0;
    };

    using StateCallback = boost::function<void(State)>;
    // (received, total): absolute positions, total the resource's size when known.
    using ProgressCallback = boost::function<void(std::uint64_t, std::uint64_t)>;

    // As a length or last position: to the end; as a size: none received.
    static constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

    // Starts the first request before returning; `target` receives the bytes from
    // `startOffset` on. A refused request header throws std::logic_error. Callbacks run on the
    // context's I/O thread under the token's lock: they must not cancel or destroy the
    // downloader. With `httpsOnly`, a redirect that leaves https fails the request. Above 0,
    // `receivedLimit` bounds the bytes the whole download takes off its connections
    // (framing included, HttpDownloaderImpl::setReceivedLimit): each request gets what the
    // earlier ones left, and the download fails once it is used up instead of resuming.
    static boost::shared_ptr<HttpDownloaderMulti> create(HttpApplicationContext context, const std::string& url,
                                                         const HttpCookies& cookies, const HttpHeaders& headers,
                                                         boost::shared_ptr<OutputStream> target, StateCallback onState,
                                                         ProgressCallback onProgress, std::uint64_t startOffset,
                                                         std::uint64_t rangeSpan, bool httpsOnly = false,
                                                         std::uint64_t receivedLimit = 0);

    void pause() override;
    void resume() override;
    // Safe to repeat and after the end; Cancelled comes with the request's next event.
    void cancel() override;
    ~HttpDownloaderMulti() override;

protected:
    HttpDownloaderMulti(HttpApplicationContext context, const std::string& url, const HttpCookies& cookies,
                        const HttpHeaders& headers, StateCallback onState, ProgressCallback onProgress,
                        std::uint64_t startOffset, std::uint64_t rangeSpan);

private:
    static bool onEvent(const boost::weak_ptr<HttpDownloaderMulti>& weak, const boost::shared_ptr<AsyncToken>& token,
                        std::uint64_t request, int event, boost::system::error_code ec);
    bool handleEvent(int event, const boost::system::error_code& ec);
    bool onResponse(const boost::system::error_code& ec);
    bool onFinished(const boost::system::error_code& ec);
    void onWritten(std::uint64_t total);
    void requestRange(std::uint64_t first, std::uint64_t last);
    void logEvent(int event, const boost::system::error_code& ec) const;

    void reportState(State state) const;
    void reportProgress() const;
    std::uint64_t position() const;
    // Every byte of a resource of known size has been written.
    bool complete() const;

    boost::shared_ptr<AsyncToken> token;
    HttpApplicationContext context;
    // A context copy starts without default headers: the creator's are kept here.
    HttpHeaders defaultHeaders;
    std::string url;
    HttpCookies cookies;
    HttpHeaders headers;
    StateCallback onState;
    ProgressCallback onProgress;
    std::uint64_t startOffset;
    boost::shared_ptr<OutputStreamNotifier> notifier;
    boost::weak_ptr<HttpDownloaderImpl> current;
    std::uint64_t rangeSpan;
    std::uint64_t writtenAtRequest = 0;
    bool headersSeen = false;
    bool endReached = false;
    bool ranged = false;
    bool awaitingFirstResponse = true;
    std::uint64_t resourceSize = 0;
    std::int32_t failures = 0;
    std::uint64_t contentLength = unbounded;
    std::atomic<bool> cancelled{false};
    boost::optional<ContentRange> lastContentRange;
    // lastContentRange belongs to a processed response (it may still be empty).
    bool responseProcessed = false;
    std::uint64_t requestStart = 0;
    std::uint64_t requestEnd = 0;
    bool httpsOnly = false;
    std::uint64_t receivedLimit = 0;
    // What the finished requests took off their connections, against receivedLimit.
    std::uint64_t receivedSpent = 0;
};

}  // namespace http
}  // namespace corvane
