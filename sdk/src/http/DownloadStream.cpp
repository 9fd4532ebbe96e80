/*
 * Requests are described by writing text into one option tree, and the code here decides what
 * callers may write there. Each typed setter checks the name first and then converts its value, so
 * a refused name leaves the tree as it was. Headers take the same road after stricter checks, as
 * nodes below "additional". Both name checks ignore case and search lists that are sorted once, on
 * first use.
 */
#include "DownloadStream.h"

#include "HttpHeaderText.h"
#include "KrInterface.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <locale>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace http {

namespace {

// Upper-cases through the classic ctype facet; a prefix sorts before the longer name.
struct less_nocase_name {
    // The locale is a copy of the global one made at the first call, so a later change of the
    // global locale cannot make sorting and searching disagree. "Host" and "HOST" count as equal.
    bool operator()(const std::string& a, const std::string& b) const {
        static const std::locale locale;
        const auto& ctype = std::use_facet<std::ctype<char>>(locale);
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
            return ctype.toupper(x) < ctype.toupper(y);
        });
    }
};

std::vector<std::string> sortedNames(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), less_nocase_name());
    return names;
}

// `sorted` must come from sortedNames: a binary search needs the order of the same comparison.
bool contains(const std::vector<std::string>& sorted, const std::string& name) {
    return std::binary_search(sorted.begin(), sorted.end(), name, less_nocase_name());
}

}  // namespace

boost::shared_ptr<DownloadStream> DownloadStream::create(boost::asio::io_context& ioContext) {
    return boost::make_shared<MakeSharedHelper<DownloadStream>>(ioContext);
}

// The tree is copied as given; checkOptionName is not run on its names.
boost::shared_ptr<DownloadStream> DownloadStream::create(boost::asio::io_context& ioContext,
                                                         const boost::property_tree::iptree& options) {
    return boost::make_shared<MakeSharedHelper<DownloadStream>>(ioContext, options);
}

DownloadStream::DownloadStream(boost::asio::io_context& ioContext) : ioContext_(ioContext) {}

DownloadStream::DownloadStream(boost::asio::io_context& ioContext, const boost::property_tree::iptree& options)
    : ioContext_(ioContext), options_(options) {}

DownloadStream::~DownloadStream() {
    redirectCallback_.clear();
    options_.clear();
    // Assigning an empty pointer drops this object's hold on whichever kind of stream was open; a
    // copy of the pointer held elsewhere still keeps that stream alive.
    stream_ = boost::shared_ptr<detail::FileStream>();
}

// The whole dotted path is compared, so "HOST" is reserved while "proxy.host" is not.
bool DownloadStream::isReservedOption(const std::string& name) {
    static const std::vector<std::string> names =
        sortedNames({"scheme", "host", "service", "target", "original_url"});
    return contains(names, name);
}

bool DownloadStream::isRefusedHeader(const std::string& name) {
    static const std::vector<std::string> names =
        sortedNames({"connection", "proxy-connection", "content-length", "transfer-encoding", "upgrade"});
    return contains(names, name);
}

void DownloadStream::checkOptionName(const std::string& name) const {
    if (isReservedOption(name))
        BOOST_THROW_EXCEPTION(std::logic_error((boost::format("reserved option %1%") % name).str()));
}

void DownloadStream::setOption(const std::string& name, const std::string& value) {
    checkOptionName(name);
    options_.put(name, value);
}

// Without this overload a string literal would choose the bool one, since pointer to bool is a
// built-in conversion and std::string is not. `value` must not be null.
void DownloadStream::setOption(const std::string& name, const char* value) {
    setOption(name, std::string(value));
}

// A plain int argument is ambiguous between this overload and the bool one, so callers need a
// std::uint64_t.
void DownloadStream::setOption(const std::string& name, std::uint64_t value) {
    checkOptionName(name);
    options_.put(name, value);
}

void DownloadStream::setOption(const std::string& name, bool value) {
    checkOptionName(name);
    options_.put(name, value);
}

// Stored as the enumerator's number, not its name: verb::get becomes "2", and a reader must
// convert it back.
void DownloadStream::setOption(const std::string& name, boost::beast::http::verb value) {
    checkOptionName(name);
    options_.put(name, static_cast<unsigned>(value));
}

void DownloadStream::setOption(const std::string& name, ProxyType value) {
    checkOptionName(name);
    options_.put(name, static_cast<std::int32_t>(value));
}

void DownloadStream::addOption(const std::string& name, const std::string& value) {
    checkOptionName(name);
    options_.add(name, value);
}

void DownloadStream::addHeader(const std::string& name, const std::string& value) {
    // A dot separates levels in the tree's paths, so "X.Y" would become a node Y below X instead
    // of one header.
    if (name.find('.') != std::string::npos)
        BOOST_THROW_EXCEPTION(std::logic_error("header name shouldn't contain dots"));
    if (isRefusedHeader(name))
        BOOST_THROW_EXCEPTION(std::logic_error((boost::format("unexpected header %1%") % name).str()));
    // A CR or LF in a value would end the line early and inject headers of its own.
    if (!isHeaderToken(name) || !isSafeHeaderValue(value))
        BOOST_THROW_EXCEPTION(std::logic_error((boost::format("invalid header %1%") % name).str()));
    // With the prefix the reserved names no longer match: a "Host" header is stored as
    // "additional.Host" and passes checkOptionName.
    addOption("additional." + name, value);
}

}  // namespace http
}  // namespace corvane
