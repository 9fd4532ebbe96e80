/*
 * Ties the lifetime of a plain TCP exchange to a weak pointer to itself. Creation sets that
 * pointer, the shared accessors turn it into an owning one for the coroutines, and closing takes
 * the same mutex as the calls that start them.
 */
#include "HttpStream.h"

#include "KrInterface.h"

#include <boost/make_shared.hpp>

namespace corvane {
namespace http {
namespace detail {

boost::shared_ptr<HttpStream> HttpStream::create(boost::asio::io_context& ioContext,
                                                 const boost::property_tree::iptree& options) {
    boost::shared_ptr<HttpStream> stream = boost::make_shared<MakeSharedHelper<HttpStream>>(ioContext, options);
    // Only possible once the shared pointer owns the object, so the constructor cannot do it;
    // until this line sharedSelf returns null.
    stream->self = stream;
    return stream;
}

HttpStream::HttpStream(boost::asio::io_context& ioContext, const boost::property_tree::iptree& options)
    : HttpBase(options), socket(ioContext.get_executor()) {}

HttpStream::~HttpStream() {
    boost::lock_guard<boost::mutex> lock(mutex);
    self.reset();
}

boost::shared_ptr<HttpBase> HttpStream::sharedBase() { return self.lock(); }

boost::shared_ptr<HttpStream> HttpStream::sharedSelf() { return self.lock(); }

void HttpStream::close(boost::system::error_code& ec) {
    markClosed();
    boost::lock_guard<boost::mutex> lock(mutex);
    // Closing the socket does not end a name lookup, so that is cancelled separately.
    if (resolver)
        resolver->cancel();
    socket.close(ec);
}

bool HttpStream::isOpen() const {
    boost::lock_guard<boost::mutex> lock(mutex);
    return socket.is_open();
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
