#pragma once
// Lets independent requests behave like one browser session: cookies that responses set are
// kept per host and added to later requests for that host. The jar lives in memory only.
#include "HttpTypes.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/unordered_map.hpp>

#include <map>
#include <string>

namespace corvane {
namespace http {

class HttpSessionEmulator {
public:
    virtual ~HttpSessionEmulator() = default;

    // Learns from a response (its URL and cookie map).
    virtual void handleResponse(const HttpResponseData& response) = 0;
    // Adds what it knows for the request's URL to the request's cookie map.
    virtual void handleRequest(HttpRequestParams& request) = 0;
    // Forgets all session state.
    virtual void clear() = 0;
    virtual bool isEnabled() const;
    // An independent copy: later changes to either do not reach the other.
    virtual boost::shared_ptr<HttpSessionEmulator> clone() const = 0;

    // Response entry: the cookies that the headers set reach handleResponse.
    void applyResponse(const std::string& url, const HttpHeaders& headers);
    // Request entry: the emulator sees the URL only; its cookies join the "Cookie" header.
    void applyRequest(const std::string& url, HttpHeaders& headers);
};

// The cookie jar: host (as written in the URL, case-sensitive) to cookie map. No domain or
// path matching, no expiry. Not synchronised: share it behind HttpSessionEmulatorLock.
class HttpSessionEmulatorCookies : public HttpSessionEmulator {
public:
    using Jar = boost::unordered_map<std::string, HttpCookies, boost::hash<std::string>>;

    explicit HttpSessionEmulatorCookies(const std::map<std::string, HttpCookies>& seed = {});
    explicit HttpSessionEmulatorCookies(Jar&& jar);
    ~HttpSessionEmulatorCookies() override;

    void handleResponse(const HttpResponseData& response) override;
    void handleRequest(HttpRequestParams& request) override;
    void clear() override;
    boost::shared_ptr<HttpSessionEmulator> clone() const override;

    // The host of the URL exactly as written, without port; empty when the URL does not
    // parse (strict RFC 3986) or has no host.
    static std::string getHost(const std::string& url);

private:
    Jar jar;
};

// Lets threads share an emulator: requests read together, responses and clear write alone.
class HttpSessionEmulatorLock : public HttpSessionEmulator {
public:
    // `inner` must not be empty.
    explicit HttpSessionEmulatorLock(boost::shared_ptr<HttpSessionEmulator> inner);
    ~HttpSessionEmulatorLock() override;

    void handleResponse(const HttpResponseData& response) override;
    void handleRequest(HttpRequestParams& request) override;
    void clear() override;
    // A new lock of its own around the clone of the inner emulator.
    boost::shared_ptr<HttpSessionEmulator> clone() const override;

private:
    mutable boost::shared_mutex mutex;
    boost::shared_ptr<HttpSessionEmulator> inner;
};

// applyRequest when `emulator` is set; the list comes back either way.
HttpHeaders applySessionRequest(const boost::shared_ptr<HttpSessionEmulator>& emulator,
                                const std::string& url, HttpHeaders headers);
// applyResponse when `emulator` is set.
void applySessionResponse(const boost::shared_ptr<HttpSessionEmulator>& emulator,
                          const std::string& url, const HttpHeaders& headers);

// The standard thread-safe cookie emulator, optionally seeded.
boost::shared_ptr<HttpSessionEmulator> createSessionEmulator();
boost::shared_ptr<HttpSessionEmulator> createSessionEmulator(const std::map<std::string, HttpCookies>& seed);

}  // namespace http
}  // namespace corvane
