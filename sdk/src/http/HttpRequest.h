#pragma once
// One HTTP request run to its end on the calling thread: a private I/O context drives one
// downloader, so any number of threads can each make their own request at once without the
// application's I/O thread. The body is kept in memory, capped (see BoundedStringOutputStream).
#include "HttpConnectionSettings.h"
#include "HttpDownloader.h"
#include "HttpSessionEmulator.h"
#include "HttpTypes.h"
#include "RequestStop.h"

#include <boost/beast/http/verb.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {
namespace http {

class HttpRequest {
public:
    HttpRequest(boost::shared_ptr<HttpConnectionSettings> settings, const HttpHeaders& headers, const std::string& url,
                boost::beast::http::verb method, boost::shared_ptr<HttpSessionEmulator> sessionEmulator);
    HttpRequest(boost::shared_ptr<HttpConnectionSettings> settings, const HttpHeaders& headers, const std::string& url,
                boost::shared_ptr<HttpSessionEmulator> sessionEmulator, bool headOnly);
    HttpRequest(HttpRequest&&) noexcept;
    HttpRequest& operator=(HttpRequest&&) noexcept;
    ~HttpRequest();

    void setBody(const std::string& body);
    void setInterruptOnHeaders(bool value);
    void setInterruptOnError(bool value);
    // Redirects that leave https fail the request with operation_not_permitted.
    void setHttpsOnly(bool value);
    // The cap on the body kept in memory (kDefaultBodyLimit unless set), and with it the cap
    // on the bytes received over a connection for it (receivedLimitFor).
    void setBodyLimit(std::uint64_t bytes);
    // When above 0, the request ends with timed_out this long after `open` began.
    void setTimeLimit(std::int64_t ms);
    // `stop` ends the request from another thread (operation_aborted); may be empty.
    void setStop(boost::shared_ptr<RequestStop> stop);

    // Runs the request. Success for a final status 200 whose body arrived whole; (status,
    // "corvane.http") for another status; the transport's error; or the error that ended the
    // body (body_limit past the in-memory cap, timed_out past the time limit). Refused headers
    // throw std::logic_error.
    boost::system::error_code open();

    std::string& content();
    const std::string& content() const;
    HttpHeaders& headers();
    const std::string& url() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace http
}  // namespace corvane
