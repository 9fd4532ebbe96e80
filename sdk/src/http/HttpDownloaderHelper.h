#pragma once
// One request description (URL, cookies, headers, method, body) turned into one download and
// its answer (headers, body, cookies set, URL, error), on the caller's thread or on the
// context's I/O thread. Both assemble the headers the same way: defaults, the cookie map
// merged into "Cookie", the session emulator's entry, then the request's own headers.
#include "HttpApplicationContext.h"
#include "HttpTypes.h"
#include "RequestStop.h"

#include <boost/beast/http/verb.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace http {

// How far a request's transport may go, as its params say; held for that request only.
struct TransportBounds {
    bool httpsOnly = false;
    std::uint64_t bodyLimit = kDefaultBodyLimit;
    std::int64_t timeLimitMs = 0;

    static TransportBounds of(const HttpRequestParams& params) {
        return {params.httpsOnly, params.bodyLimit, params.timeLimitMs};
    }
};

// Defaults, then the cookie map, the emulator's entry for `url`, then `headers`.
HttpHeaders assembleRequestHeaders(const HttpHeaders& defaults, const HttpCookies& cookies,
                                   const boost::shared_ptr<HttpSessionEmulator>& emulator, const std::string& url,
                                   const HttpHeaders& headers);

class HttpDownloaderHelper {
public:
    explicit HttpDownloaderHelper(const HttpApplicationContext& context);
    HttpDownloaderHelper(boost::shared_ptr<HttpConnectionSettings> settings, const HttpHeaders& defaultHeaders,
                         boost::shared_ptr<HttpSessionEmulator> sessionEmulator);

    // True only for a final 200 whose body (when read) arrived whole.
    bool request(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                 boost::beast::http::verb method, const std::string& body);
    bool request(const HttpRequestParams& params);
    bool request(const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers, bool headOnly);
    bool request(const std::string& url, const HttpCookies& cookies, bool headOnly);
    bool request(const std::string& url, const HttpHeaders& headers, bool headOnly);
    bool request(const std::string& url, bool headOnly);

    boost::system::error_code error() const { return error_; }
    const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    const std::string& content() const { return content_; }
    const HttpCookies& cookies() const { return cookies_; }
    HttpResponseData toResponse() const;

    void setInterruptOnHeaders(bool value) { interruptOnHeaders = value; }
    void setInterruptOnError(bool value) { interruptOnError = value; }
    // Ends the request in flight, and every later one, from another thread (operation_aborted).
    void setStop(boost::shared_ptr<RequestStop> value) { stop = std::move(value); }

private:
    boost::shared_ptr<HttpConnectionSettings> connectionSettings;
    boost::shared_ptr<HttpSessionEmulator> sessionEmulator;
    HttpHeaders defaultHeaders;
    boost::system::error_code error_;
    HttpHeaders responseHeaders_;
    std::string content_;
    std::string url_;
    HttpCookies cookies_;
    bool interruptOnHeaders = false;
    bool interruptOnError = true;
    TransportBounds bounds;
    boost::shared_ptr<RequestStop> stop;
};

class HttpDownloaderHelperAsync : public boost::enable_shared_from_this<HttpDownloaderHelperAsync>,
                                  private boost::noncopyable {
public:
    // The helper and whether the request succeeded; runs on the context's I/O thread.
    using Completion = boost::function<void(boost::shared_ptr<HttpDownloaderHelperAsync>, bool)>;

    // The context must outlive the helper.
    static boost::shared_ptr<HttpDownloaderHelperAsync> create(HttpApplicationContext& context);
    virtual ~HttpDownloaderHelperAsync();

    // Starts the request and returns at once. Success needs a whole body and a good open: a
    // 404 page is kept in `content` but fails with the open's error. A refused header
    // throws std::logic_error and leaves nothing running.
    void request(Completion completion, const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                 boost::beast::http::verb method, const std::string& body);
    void request(const HttpRequestParams& params, Completion completion);
    void request(Completion completion, const HttpRequestParams& params);
    void request(Completion completion, const std::string& url, const HttpCookies& cookies, const HttpHeaders& headers,
                 bool headOnly);
    void request(Completion completion, const std::string& url, const HttpCookies& cookies, bool headOnly);
    void request(Completion completion, const std::string& url, bool headOnly);

    // Ends a request in flight with operation_aborted, from any thread; its completion still
    // runs. Nothing happens once it has ended. The context must still exist.
    void cancel();

    boost::system::error_code error() const;
    boost::system::error_code openError() const;
    const HttpHeaders& responseHeaders() const;
    const std::string& content() const;
    const HttpCookies& cookies() const;
    const std::string& url() const;
    HttpResponseData toResponse() const;

    struct Impl;

protected:
    explicit HttpDownloaderHelperAsync(HttpApplicationContext& context);

private:
    static bool onEvent(const boost::shared_ptr<HttpDownloaderHelperAsync>& self, const Completion& completion,
                        int event, boost::system::error_code ec);

    Impl* impl;
};

}  // namespace http
}  // namespace corvane
