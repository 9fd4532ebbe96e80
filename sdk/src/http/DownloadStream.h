#pragma once
// The transport object one download owns for its whole life: everything that describes the
// request and its route is text in one option tree, and it holds the stream currently open
// (a local file, plain HTTP or TLS). Opening and redirects build on this class elsewhere.
#include "HttpConnectionSettings.h"
#include "HttpStreamKinds.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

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
};

}  // namespace http
}  // namespace corvane
