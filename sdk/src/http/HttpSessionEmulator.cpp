// The session emulator's entries, its cookie jar and the reader-writer lock around it. The
// lock covers the single inner call only; building records and headers runs outside it.
#include "HttpSessionEmulator.h"

#include "HttpCookies.h"

#include <boost/make_shared.hpp>
#include <boost/thread/locks.hpp>
#include <boost/url/parse.hpp>


namespace corvane {
namespace http {

bool HttpSessionEmulator::isEnabled() const {
    return true;
}

void HttpSessionEmulator::applyResponse(const std::string& url, const HttpHeaders& headers) {
    HttpResponseData response;
    response.headers = headers;
    response.url = url;
    // The jar learns only from a record's cookie map, so the Set-Cookie headers are read
    // here. Deletions stay in the map as empty values so that the merge removes them; as in
    // applySetCookies the shortest value goes first and the longest of one name stays.
    for (auto& c : setCookiesByLength(headers))
        if (!c.first.empty())
            response.cookies[c.first] = std::move(c.second);
    handleResponse(response);
}

void HttpSessionEmulator::applyRequest(const std::string& url, HttpHeaders& headers) {
    HttpRequestParams request;
    request.url = url;
    request.method = boost::beast::http::verb::get;
    handleRequest(request);
    headers = addCookies(headers, request.cookies);
}

HttpSessionEmulatorCookies::HttpSessionEmulatorCookies(const std::map<std::string, HttpCookies>& seed) {
    jar.max_load_factor(1.0f);
    for (const auto& entry : seed)
        jar.insert(entry);
}

HttpSessionEmulatorCookies::HttpSessionEmulatorCookies(Jar&& jar_) : jar(std::move(jar_)) {
    jar.max_load_factor(1.0f);
}

HttpSessionEmulatorCookies::~HttpSessionEmulatorCookies() = default;

std::string HttpSessionEmulatorCookies::getHost(const std::string& url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return std::string();
    return std::string(parsed->encoded_host());
}

void HttpSessionEmulatorCookies::handleResponse(const HttpResponseData& response) {
    mergeCookies(jar[getHost(response.url)], response.cookies);
}

void HttpSessionEmulatorCookies::handleRequest(HttpRequestParams& request) {
    auto it = jar.find(getHost(request.url));
    if (it != jar.end())
        mergeCookies(request.cookies, it->second);
}

void HttpSessionEmulatorCookies::clear() {
    jar.clear();
}

boost::shared_ptr<HttpSessionEmulator> HttpSessionEmulatorCookies::clone() const {
    Jar copy = jar;
    return boost::make_shared<HttpSessionEmulatorCookies>(std::move(copy));
}

HttpSessionEmulatorLock::HttpSessionEmulatorLock(boost::shared_ptr<HttpSessionEmulator> inner_)
    : inner(std::move(inner_)) {}

HttpSessionEmulatorLock::~HttpSessionEmulatorLock() = default;

void HttpSessionEmulatorLock::handleResponse(const HttpResponseData& response) {
    boost::unique_lock<boost::shared_mutex> lock(mutex);
    inner->handleResponse(response);
}

void HttpSessionEmulatorLock::handleRequest(HttpRequestParams& request) {
    boost::shared_lock<boost::shared_mutex> lock(mutex);
    inner->handleRequest(request);
}

void HttpSessionEmulatorLock::clear() {
    boost::unique_lock<boost::shared_mutex> lock(mutex);
    inner->clear();
}

boost::shared_ptr<HttpSessionEmulator> HttpSessionEmulatorLock::clone() const {
    boost::shared_lock<boost::shared_mutex> lock(mutex);
    return boost::make_shared<HttpSessionEmulatorLock>(inner->clone());
}

HttpHeaders applySessionRequest(const boost::shared_ptr<HttpSessionEmulator>& emulator,
                                const std::string& url, HttpHeaders headers) {
    if (emulator)
        emulator->applyRequest(url, headers);
    return headers;
}

void applySessionResponse(const boost::shared_ptr<HttpSessionEmulator>& emulator,
                          const std::string& url, const HttpHeaders& headers) {
    if (emulator)
        emulator->applyResponse(url, headers);
}

boost::shared_ptr<HttpSessionEmulator> createSessionEmulator() {
    return createSessionEmulator(std::map<std::string, HttpCookies>());
}

boost::shared_ptr<HttpSessionEmulator> createSessionEmulator(const std::map<std::string, HttpCookies>& seed) {
    return boost::make_shared<HttpSessionEmulatorLock>(boost::make_shared<HttpSessionEmulatorCookies>(seed));
}

}  // namespace http
}  // namespace corvane
