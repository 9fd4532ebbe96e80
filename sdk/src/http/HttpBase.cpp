/*
 * Lets several threads look at one connection's state: the closed flag, the status and the headers
 * are each read under the same mutex, and an answer counts only once its whole header is parsed.
 */
#include "HttpBase.h"

#include <boost/thread/lock_guard.hpp>

namespace corvane {
namespace http {
namespace detail {

namespace bhttp = boost::beast::http;

HttpBase::HttpBase(const boost::property_tree::iptree& options)
    : options(options), buffer(kReadBufferLimit), receivedLimit(options.get<std::uint64_t>("received_limit", 0)) {}

HttpBase::~HttpBase() = default;

void HttpBase::markClosed() {
    boost::lock_guard<boost::mutex> lock(mutex);
    closed = true;
}

bool HttpBase::isClosed() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return closed;
}

unsigned HttpBase::status() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    if (!parser || !parser->is_header_done())
        return 501;
    // A 404 comes back as 404, but an unlisted 299 becomes Beast's unknown status and reads as 0.
    return static_cast<unsigned>(bhttp::int_to_status(parser->get().result_int()));
}

const bhttp::fields& HttpBase::responseHeaders() const {
    // Static, so the returned reference outlives the call.
    static const bhttp::fields empty;
    boost::lock_guard<boost::mutex> lock(mutex);
    if (!parser || !parser->is_header_done())
        return empty;
    return parser->get().base();
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
