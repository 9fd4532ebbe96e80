#include "DownloadStreamOpen.h"

#include "HttpUrl.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include <cctype>

namespace corvane {
namespace http {

namespace bhttp = boost::beast::http;

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Scheme, host and port (the scheme's default when none is given), for the origin test.
std::string originOf(const std::string& url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return {};
    const std::string scheme = lower(std::string(parsed->scheme()));
    std::string port = std::string(parsed->port());
    if (port.empty())
        port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
    return scheme + "://" + lower(std::string(parsed->encoded_host_address())) + ":" + port;
}

// "scheme://host" of a URL, for a log line that must not show its path or query.
std::string schemeAndHost(const std::string& url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return "(unparsable address)";
    return std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host_address());
}

// The Location resolved against the URL it came from (RFC 3986); as received when either
// does not parse.
std::string resolveLocation(const std::string& base, const std::string& location) {
    const auto parsedBase = boost::urls::parse_uri(base);
    const auto reference = boost::urls::parse_uri_reference(location);
    if (!parsedBase || !reference)
        return location;
    boost::urls::url resolved;
    if (!boost::urls::resolve(*parsedBase, *reference, resolved))
        return location;
    return std::string(resolved.buffer());
}

// An http or https address, with or without a host.
bool isWebScheme(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = lower(url.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

}  // namespace

bool DownloadStream::setStream(StreamVariant stream, std::uint64_t closes) {
    StreamVariant old;
    {
        boost::lock_guard<boost::mutex> lock(streamMutex_);
        if (closes_ != closes)
            return false;
        old = stream_;
        stream_ = std::move(stream);
    }
    // The old stream goes here, outside the lock.
    return true;
}

StreamVariant DownloadStream::currentStream() const {
    boost::lock_guard<boost::mutex> lock(streamMutex_);
    return stream_;
}

std::uint64_t DownloadStream::received() const {
    const std::uint64_t current = boost::apply_visitor(visitors::ReceivedBytes(), currentStream());
    const std::uint64_t earlier = receivedEarlier_;
    return current > UINT64_MAX - earlier ? UINT64_MAX : earlier + current;
}

bool DownloadStream::isOpen() const { return boost::apply_visitor(visitors::IsOpen(), currentStream()); }

boost::system::error_code DownloadStream::close() {
    StreamVariant stream;
    {
        boost::lock_guard<boost::mutex> lock(streamMutex_);
        ++closes_;
        stream = stream_;
    }
    return boost::apply_visitor(visitors::Close(), stream);
}

std::uint64_t DownloadStream::closeCount() const {
    boost::lock_guard<boost::mutex> lock(streamMutex_);
    return closes_;
}

const bhttp::fields& DownloadStream::responseHeaders() const {
    const StreamVariant stream = currentStream();
    return boost::apply_visitor(visitors::ResponseHeaders(), stream);
}

HttpHeaders DownloadStream::responseHeaderList() const {
    const StreamVariant stream = currentStream();
    HttpHeaders list;
    const bhttp::fields& fields = boost::apply_visitor(visitors::ResponseHeaders(), stream);
    // The fields live in the stream's parser, which the copy above keeps alive.
    for (const auto& field : fields)
        list.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return list;
}

boost::system::error_code DownloadStream::statusAsErrorCode() const {
    return boost::apply_visitor(visitors::StatusAsErrorCode(), currentStream());
}

void DownloadStream::setRedirectCallback(RedirectCallback callback) { redirectCallback_.swap(callback); }

void DownloadStream::restoreRequest() {
    RedirectChanges changes;
    std::swap(changes, redirectChanges_);
    if (changes.rewritten) {
        options_.erase("method");
        options_.erase("content");
        if (changes.method)
            options_.put("method", *changes.method);
        if (changes.content)
            options_.put("content", *changes.content);
    }
    for (const auto& header : changes.droppedHeaders)
        options_.add("additional." + header.first, header.second);
}

bool DownloadStream::isHttpKind() const {
    const StreamVariant stream = currentStream();
    return stream.which() != 0;
}

std::uint64_t DownloadStream::maxRedirects() const {
    return options_.get_optional<std::uint64_t>("max_redirects").value_or(0);
}

void DownloadStream::splitUrl(const std::string& url) {
    std::string scheme, host, service, target;
    if (const auto parsed = boost::urls::parse_uri(url)) {
        scheme = std::string(parsed->scheme());
        host = std::string(parsed->encoded_host_address());
        service = parsed->has_port() && !parsed->port().empty() ? std::string(parsed->port()) : scheme;
        if (boost::algorithm::iequals(scheme, "file")) {
            // A local path: percent-escapes decoded, no query.
            target = std::string(parsed->path());
        } else {
            target = std::string(parsed->encoded_path());
            if (parsed->has_query() && !parsed->encoded_query().empty())
                target += "?" + std::string(parsed->encoded_query());
        }
    }
    options_.put("scheme", scheme);
    if (!host.empty())
        options_.put("host", host);
    options_.put("service", service);
    options_.put("target", target.empty() ? std::string("/") : target);
    options_.put("original_url", url);
}

bool DownloadStream::prepareStream(const std::string& url, const std::string& previousUrl, bool redirected,
                                   std::uint64_t closes, boost::system::error_code& ec) {
    ec = {};
    if (isOpen()) {
        media::log_warning(boost::format("expected closed stream, original = %1%, new = %2%") %
                           log_escaped(previousUrl) % log_escaped(url));
        // The stream's own close: not the owner's, which would end this open.
        const boost::system::error_code closed = boost::apply_visitor(visitors::Close(), currentStream());
        if (closed)
            media::log_warning(boost::format("close error, ec = %1%") % closed);
    }
    // One bound over every connection the stream makes: a redirect's hop, and each retry of the
    // open, gets what the connections before it left, and none is made once they used it all up
    // (0 would mean no bound at all). A peer can fail a handshake at will, so a retry is no
    // reason for a fresh bound.
    const std::uint64_t earlier = received();
    receivedEarlier_ = earlier;
    const std::uint64_t limit = options_.get<std::uint64_t>("received_limit", 0);
    if (limit != 0 && earlier >= limit) {
        ec = boost::beast::http::error::body_limit;
        return false;
    }
    const std::string scheme = options_.get<std::string>("scheme", "");
    const bool web = boost::algorithm::iequals(scheme, "http") || boost::algorithm::iequals(scheme, "https");
    StreamVariant next;
    bool readable = true;
    if (boost::algorithm::iequals(scheme, "file") && !redirected)
        next = boost::make_shared<detail::FileStream>(ioContext_);
    else if (web && boost::algorithm::iequals(scheme, "http"))
        next = detail::HttpStream::create(ioContext_, options_);
    else if (web)
        next = detail::HttpSStream::create(ioContext_, options_);
    else {
        // Nothing to read from: a read now completes with not_connected at once.
        next = boost::shared_ptr<detail::FileStream>();
        readable = false;
    }
    if (limit != 0)
        boost::apply_visitor(visitors::SetReceivedLimit(limit - earlier), next);
    if (!setStream(next, closes)) {
        ec = boost::asio::error::operation_aborted;
        return false;
    }
    return readable && boost::apply_visitor(visitors::IsSet(), currentStream());
}

bool DownloadStream::checkRedirect(std::string& url, bool withinLimit) {
    const StreamVariant stream = currentStream();
    if (boost::apply_visitor(visitors::HttpStatus(), stream) / 100 != 3)
        return false;
    const bhttp::fields& fields = boost::apply_visitor(visitors::ResponseHeaders(), stream);
    const auto location = fields.find(bhttp::field::location);
    if (location == fields.end()) {
        media::log_warning(boost::format("redirect to nowhere from %1%") %
                           log_escaped(options_.get<std::string>("original_url", "(undefined)")));
        return false;
    }
    const std::string current = url;
    url = resolveLocation(current, std::string(location->value()));
    if (!withinLimit)
        return false;
    // "https:/x" resolves to itself, without a host: taken as given, it would be asked of the
    // previous host.
    if (isWebScheme(url) && !isWebAddressWithHost(url)) {
        media::log_warning(boost::format("refused a redirect to a web address without a host"));
        BOOST_THROW_EXCEPTION(boost::system::system_error(
            boost::system::errc::make_error_code(boost::system::errc::operation_not_permitted)));
    }
    // A request that must stay on https ends here rather than send anything in clear text.
    if (options_.get<bool>("https_only", false)) {
        const auto parsed = boost::urls::parse_uri(url);
        if (!parsed || !boost::algorithm::iequals(parsed->scheme(), "https")) {
            media::log_warning(boost::format("refused a redirect that leaves https, to %1%") % schemeAndHost(url));
            BOOST_THROW_EXCEPTION(boost::system::system_error(
                boost::system::errc::make_error_code(boost::system::errc::operation_not_permitted)));
        }
    }
    // The caller's credentials belong to the origin they were given for.
    if (originOf(url).empty() || originOf(url) != originOf(current)) {
        if (auto additional = options_.get_child_optional("additional")) {
            for (const auto& header : *additional)
                if (boost::algorithm::iequals(header.first, "Cookie") ||
                    boost::algorithm::iequals(header.first, "Authorization"))
                    redirectChanges_.droppedHeaders.emplace_back(header.first, header.second.data());
            additional->erase("Cookie");
            additional->erase("Authorization");
        }
    }
    return redirectCallback_ ? redirectCallback_(current, url) : true;
}

void DownloadStream::prepareRedirectRequest() {
    const unsigned status = boost::apply_visitor(visitors::HttpStatus(), currentStream());
    const auto method = static_cast<bhttp::verb>(options_.get<unsigned>("method", static_cast<unsigned>(bhttp::verb::get)));
    const bool toGet = (status == 303 && method != bhttp::verb::head) ||
                       ((status == 301 || status == 302) && method == bhttp::verb::post);
    if (toGet) {
        if (!redirectChanges_.rewritten) {
            redirectChanges_.rewritten = true;
            redirectChanges_.method = options_.get_optional<std::string>("method");
            redirectChanges_.content = options_.get_optional<std::string>("content");
        }
        options_.put("method", static_cast<unsigned>(bhttp::verb::get));
        options_.erase("content");
    }
}

}  // namespace http
}  // namespace corvane
