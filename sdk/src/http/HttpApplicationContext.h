#pragma once
// The shared state every HTTP request of the application runs through: the I/O thread, the
// bandwidth meter, the connection settings, the default headers and an optional session
// emulator. A copy shares the I/O thread and the meter, owns a copy of the settings and a
// clone of the emulator, and starts without default headers.
#include "HttpBandwidth.h"
#include "HttpConnectionSettings.h"
#include "HttpSessionEmulator.h"
#include "HttpTypes.h"
#include "IoContextWithThread.h"

#include <boost/asio/io_context.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace corvane {
namespace http {

class HttpApplicationContext {
public:
    // Starts the I/O thread and the bandwidth meter. The error handler (may be empty) runs on
    // the I/O thread for every exception a handler throws and must not throw itself.
    explicit HttpApplicationContext(boost::function<void(boost::exception_ptr)> errorHandler = {});
    HttpApplicationContext(const HttpApplicationContext& other);
    // The source is left empty: it may then only be destroyed or assigned to.
    HttpApplicationContext(HttpApplicationContext&& other) noexcept;
    HttpApplicationContext& operator=(const HttpApplicationContext& other);
    HttpApplicationContext& operator=(HttpApplicationContext&& other) noexcept;
    // The last context sharing an I/O thread stops it; this may happen on the I/O thread too.
    ~HttpApplicationContext();

    // The end of the program's requests, of this context and of every copy of it: the I/O
    // thread stops at once (after the handler it runs) and is joined here, and no handler of
    // theirs runs afterwards; what was queued is dropped with the last copy. Not on the I/O
    // thread. Copies made later share the stopped thread and run nothing.
    void shutdown();

    boost::asio::io_context& ioContext() const;
    boost::shared_ptr<HttpBandwidth> bandwidth() const;

    // The settings object itself: changes reach later downloads of this context only.
    boost::shared_ptr<HttpConnectionSettings> connectionSettings() const;
    void setConnectionSettings(boost::shared_ptr<HttpConnectionSettings> settings);

    // Put in front of every request's own headers; callers copy the list.
    const HttpHeaders& headers() const;
    void setHeaders(const HttpHeaders& headers);
    void setUserAgent(const std::string& userAgent);
    // The first "User-Agent" default header ignoring case, or empty.
    std::string userAgent() const;

    const boost::shared_ptr<HttpSessionEmulator>& sessionEmulator() const;
    void setSessionEmulator(boost::shared_ptr<HttpSessionEmulator> emulator);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace http
}  // namespace corvane
