#pragma once
// The one entry through which services send requests without managing threads: asynchronous
// requests start in posting order from one thread of the dispatcher's own, at most `limit` in
// flight, and answer on the I/O thread; synchronous ones answer on the caller's thread.
#include "ConcurrentSet.h"
#include "HttpApplicationContext.h"
#include "HttpDownloaderHelper.h"
#include "HttpTypes.h"
#include "KrThreadPool.h"

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace corvane {
namespace http {

class HttpRequestDispatcher : private boost::noncopyable {
public:
    using Handler = boost::function<void(const HttpResponseData&)>;
    using RunningSet = corvane::utils::ConcurrentSet<boost::shared_ptr<HttpDownloaderHelperAsync>>;

    // The context must outlive the dispatcher and its requests. A limit below 1 throws
    // std::invalid_argument.
    HttpRequestDispatcher(HttpApplicationContext& context, std::size_t limit);
    // Queued asynchronous requests are dropped unanswered; those in flight still answer.
    ~HttpRequestDispatcher();

    void postRequest(const HttpRequestParams& params, bool async, Handler handler);
    void postRequest(const HttpRequestParams& params, bool async);

    // Asynchronous requests started and not yet ended.
    std::size_t inFlight() const;
    // Asynchronous requests whose start waits for a place (0 or 1: starts are one at a time).
    std::size_t waitingForRoom() const;

private:
    static void runAsyncRequest(const HttpRequestParams& params, const Handler& handler,
                                HttpApplicationContext* context, const boost::weak_ptr<RunningSet>& weakRunning);

    HttpApplicationContext& context;
    corvane::thread_pool pool;
    boost::shared_ptr<RunningSet> running;
};

}  // namespace http
}  // namespace corvane
