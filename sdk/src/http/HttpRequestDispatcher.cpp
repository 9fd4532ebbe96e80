#include "HttpRequestDispatcher.h"

#include "KrLogFile.h"
#include "KrLogText.h"

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/errc.hpp>

#include <exception>
#include <ostream>

namespace corvane {
namespace http {

HttpRequestDispatcher::HttpRequestDispatcher(HttpApplicationContext& context, std::size_t limit)
    : context(context), pool(1), running(boost::make_shared<RunningSet>(limit)) {}

HttpRequestDispatcher::~HttpRequestDispatcher() {
    // A start waiting for room gives up (its request is dropped unanswered) instead of holding
    // the pool's join until a running request ends; running ones still answer.
    running->close();
    running.reset();
}

std::size_t HttpRequestDispatcher::inFlight() const { return running->size(); }

std::size_t HttpRequestDispatcher::waitingForRoom() const { return running->waiting(); }

void HttpRequestDispatcher::postRequest(const HttpRequestParams& params, bool async, Handler handler) {
    if (async) {
        HttpApplicationContext* ctx = &context;
        boost::weak_ptr<RunningSet> weak = running;
        pool.post([params, handler, ctx, weak] { runAsyncRequest(params, handler, ctx, weak); });
        return;
    }
    HttpDownloaderHelper helper(context);
    helper.request(params);
    if (handler)
        handler(helper.toResponse());
}

void HttpRequestDispatcher::postRequest(const HttpRequestParams& params, bool async) {
    postRequest(params, async, Handler());
}

void HttpRequestDispatcher::runAsyncRequest(const HttpRequestParams& params, const Handler& handler,
                                            HttpApplicationContext* context,
                                            const boost::weak_ptr<RunningSet>& weakRunning) {
    auto running = weakRunning.lock();
    if (!running)
        return;
    auto helper = HttpDownloaderHelperAsync::create(*context);
    if (!running->insert(helper))
        return;
    auto completion = [handler, weakRunning](boost::shared_ptr<HttpDownloaderHelperAsync> h, bool) {
        if (auto set = weakRunning.lock())
            set->erase(h);
        if (handler)
            handler(h->toResponse());
    };
    try {
        helper->request(params, completion);
    } catch (const std::exception& e) {
        // A request that could not start must give its place back and still be answered.
        // Both texts come from the caller's request (a refused header names itself).
        warning_log << (std::string("HttpRequestDispatcher: request to ") + log_escaped(params.url) +
                        " not started: " + log_escaped(e.what()) + "\n");
        running->erase(helper);
        if (handler) {
            HttpResponseData response;
            response.error = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
            response.openError = response.error;
            response.url = params.url;
            // Like every other asynchronous answer, on the I/O thread.
            boost::asio::post(context->ioContext(), [handler, response] { handler(response); });
        }
    }
}

}  // namespace http
}  // namespace corvane
