// Requests that must stay on https: a redirect to plain http fails them, whatever its status
// and whichever way the request is made (synchronous, through the dispatcher, in ranges), and
// the plain server gets nothing; a redirect that stays on https is followed, and a request
// without the option still follows the redirect to http.
#include "bounded_wait.h"
#include "redirect_peers.h"

#include "HttpConnectionSettings.h"
#include "HttpDownloaderMulti.h"
#include "HttpRequest.h"
#include "HttpRequestDispatcher.h"
#include "OutputStream.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/system/errc.hpp>

#include <future>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace tralume::test;
namespace http = corvane::http;
namespace errc = boost::system::errc;

const boost::system::error_code kRefused = errc::make_error_code(errc::operation_not_permitted);

boost::system::error_code syncRequest(const std::string& url, boost::beast::http::verb method, bool httpsOnly) {
    http::HttpRequest request(boost::make_shared<http::HttpConnectionSettings>(), {}, url, method, nullptr);
    request.setHttpsOnly(httpsOnly);
    if (method == boost::beast::http::verb::post) request.setBody("report");
    return request.open();
}

http::HttpResponseData dispatched(http::HttpRequestDispatcher& dispatcher, const std::string& url, bool httpsOnly) {
    http::HttpRequestParams params;
    params.url = url;
    params.httpsOnly = httpsOnly;
    // Shared with the callback: an answer after a failed wait finds it still there.
    auto answer = std::make_shared<std::promise<http::HttpResponseData>>();
    dispatcher.postRequest(params, true, [answer](const http::HttpResponseData& r) { answer->set_value(r); });
    return get_within(answer->get_future(), "the dispatcher's answer");
}

http::HttpDownloaderMulti::State ranged(http::HttpApplicationContext& context, const std::string& url) {
    struct end_state {
        std::promise<http::HttpDownloaderMulti::State> promise;
        bool ended = false;
    };
    // Shared with the callback: an end after a failed wait finds it still there.
    auto end = std::make_shared<end_state>();
    auto target = boost::make_shared<corvane::StringOutputStream>(boost::make_shared<std::stringstream>());
    auto downloader = http::HttpDownloaderMulti::create(
        context, url, {}, {}, target,
        [end](http::HttpDownloaderMulti::State state) {
            if (state == http::HttpDownloaderMulti::Running || state == http::HttpDownloaderMulti::Paused || end->ended)
                return;
            end->ended = true;
            end->promise.set_value(state);
        },
        {}, 0, http::HttpDownloaderMulti::unbounded, true);
    return get_within(end->promise.get_future(), "the download's end");
}

TEST(HttpsOnlyRedirects, ARedirectToPlainHttpFailsEveryKindOfRequest) {
    redirect_peers peers;
    http::HttpApplicationContext context;
    http::HttpRequestDispatcher dispatcher(context, 2);
    for (const int status : kRedirectStatuses) {
        SCOPED_TRACE(status);
        EXPECT_EQ(syncRequest(peers.url(status, "get"), boost::beast::http::verb::get, true), kRefused);
        // A POST would go on in clear text (307, 308) or turn into a plain GET (301-303).
        EXPECT_EQ(syncRequest(peers.url(status, "post"), boost::beast::http::verb::post, true), kRefused);
        const http::HttpResponseData response = dispatched(dispatcher, peers.url(status, "dispatched"), true);
        EXPECT_EQ(response.openError.value_or(boost::system::error_code()), kRefused);
        EXPECT_TRUE(response.error);
        EXPECT_EQ(ranged(context, peers.url(status, "ranged")), http::HttpDownloaderMulti::Failed);
    }
    EXPECT_EQ(peers.plain_hits(), "");
}

TEST(HttpsOnlyRedirects, RedirectsWithinHttpsAndRequestsWithoutTheOptionGoOn) {
    redirect_peers peers;
    EXPECT_FALSE(syncRequest(peers.secure_url("/secure/ok"), boost::beast::http::verb::get, true));
    // https -> https -> http: the first step is followed, the second refused.
    EXPECT_EQ(syncRequest(peers.secure_url("/secure/307/twice"), boost::beast::http::verb::get, true), kRefused);
    EXPECT_EQ(peers.plain_hits(), "");
    // Without the option the redirect is followed as before.
    EXPECT_FALSE(syncRequest(peers.url(302, "free"), boost::beast::http::verb::get, false));
    EXPECT_EQ(peers.plain_hits(), "GET /free\n");
}

}  // namespace
