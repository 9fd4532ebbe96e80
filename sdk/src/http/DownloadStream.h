#pragma once
// The transport object one download owns for its whole life: everything that describes the
// request and its route is text in one option tree, and it holds the stream currently open
// (a local file, plain HTTP or TLS). Opening, redirects and the operations on the current
// stream live in DownloadStreamOpen.h/.cpp.
#include "HttpConnectionSettings.h"
#include "HttpStreamKinds.h"
#include "HttpTypes.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace http {

class DownloadStream : public boost::enable_shared_from_this<DownloadStream> {
public:
    using RedirectCallback = boost::function<bool(const std::string& current, const std::string& next)>;

    static boost::shared_ptr<DownloadStream> create(boost::asio::io_context& ioContext);
    static boost::shared_ptr<DownloadStream> create(boost::asio::io_context& ioContext,
                                                    const boost::property_tree::iptree& options);
    virtual ~DownloadStream();

    DownloadStream(const DownloadStream&) = delete;
    DownloadStream& operator=(const DownloadStream&) = delete;

    // Replace the value at `name` (a dotted path), creating missing nodes. Throws
    // std::logic_error "reserved option %1%" for a name the URL split owns.
    void setOption(const std::string& name, const std::string& value);
    void setOption(const std::string& name, const char* value);
    void setOption(const std::string& name, std::uint64_t value);
    void setOption(const std::string& name, bool value);
    void setOption(const std::string& name, boost::beast::http::verb value);
    void setOption(const std::string& name, ProxyType value);

    // Append a node at `name` even when one exists. Same refusal as setOption.
    void addOption(const std::string& name, const std::string& value);

    // Append an extra request header; the same name added twice is sent twice. Throws
    // std::logic_error for a dotted name, a header the transport manages itself, or a name or
    // value that would break the request's framing; the tree is unchanged then.
    void addHeader(const std::string& name, const std::string& value);

    const boost::property_tree::iptree& options() const { return options_; }
    boost::asio::io_context& ioContext() const { return ioContext_; }

    // Opens a URL on a new stream of the kind its scheme asks for, following redirects; the
    // handler gets one error code (DownloadStreamOpen.h).
    template <class Handler>
    class OpenCoro;

    // Operations on the current stream. The stream is swapped only on the I/O thread; these
    // may be called from any thread and work on a copy of the pointer taken under a lock.
    bool isOpen() const;
    // owner_dead when there is no stream. An open already begun ends with operation_aborted
    // rather than open a stream after it, a redirect's included.
    boost::system::error_code close();
    // How many times close() was called: an open compares it with the count at its start.
    std::uint64_t closeCount() const;
    // A reference into the current stream's parser: use on the I/O thread only.
    const boost::beast::http::fields& responseHeaders() const;
    // The same fields copied, (name as received, value), safe from any thread.
    HttpHeaders responseHeaderList() const;
    // 200: success; any other status s, including ones Beast does not list: (s, "corvane.http").
    boost::system::error_code statusAsErrorCode() const;
    void setRedirectCallback(RedirectCallback callback);
    // What every connection of every open took off the network, the redirects' hops and the
    // failed tries before the current connection included; 0 before one is made. Safe from any
    // thread.
    std::uint64_t received() const;
    StreamVariant currentStream() const;

    // Opening steps, run by OpenCoro on the I/O thread.
    // Writes scheme, host, service, target and original_url from the URL.
    void splitUrl(const std::string& url);
    // Closes a stream left open and makes a stream for the split scheme; false for a scheme
    // other than file, http and https (only http and https after a redirect: a server must
    // not make the client read local files), and with operation_aborted in `ec` when close()
    // was called since the count `closes` was taken.
    bool prepareStream(const std::string& url, const std::string& previousUrl, bool redirected,
                       std::uint64_t closes, boost::system::error_code& ec);
    // For a 3xx with a Location: `url` becomes the Location resolved against it; the caller's
    // Cookie and Authorization are dropped when the new URL leaves the scheme, host and port;
    // the redirect callback decides. Past the redirect limit the answer is false and
    // neither the headers nor the callback are touched. With the option "https_only" set, a
    // Location that is not https throws operation_not_permitted (the open fails with it).
    bool checkRedirect(std::string& url, bool withinLimit);
    // Before a redirect is followed: a 303, and a 301 or 302 of a POST, go on as GET without
    // a body.
    void prepareRedirectRequest();
    // Puts back what followed redirects changed of the caller's request (a method and body
    // turned into a GET, the Cookie and Authorization dropped for another origin), so that
    // every open, a retry included, starts from the request as the caller set it up.
    void restoreRequest();
    bool isHttpKind() const;
    std::uint64_t maxRedirects() const;

    // Name sets, exposed for the URL split and the request builder.
    static bool isReservedOption(const std::string& name);
    static bool isRefusedHeader(const std::string& name);

protected:
    explicit DownloadStream(boost::asio::io_context& ioContext);
    DownloadStream(boost::asio::io_context& ioContext, const boost::property_tree::iptree& options);

    void checkOptionName(const std::string& name) const;

    boost::asio::io_context& ioContext_;
    StreamVariant stream_;
    boost::property_tree::iptree options_;
    RedirectCallback redirectCallback_;
    // Guards `stream_` against other threads while the I/O thread replaces it.
    mutable boost::mutex streamMutex_;
    // The caller's request as it was before redirects changed it; see restoreRequest.
    struct RedirectChanges {
        bool rewritten = false;
        boost::optional<std::string> method;
        boost::optional<std::string> content;
        std::vector<std::pair<std::string, std::string>> droppedHeaders;
    };
    RedirectChanges redirectChanges_;

    // False, and the stream not set, when close() was called since the count `closes`.
    bool setStream(StreamVariant stream, std::uint64_t closes);
    // What the connections before the current one took, against the one "received_limit".
    std::atomic<std::uint64_t> receivedEarlier_{0};
    std::uint64_t closes_ = 0;
};

}  // namespace http
}  // namespace corvane
