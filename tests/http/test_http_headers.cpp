// Header lists: look-ups ignore case and take the first match, setters keep the found name's spelling.
#include "HttpHeaders.h"
#include "HttpTypes.h"

#include <gtest/gtest.h>

namespace {

using corvane::http::HttpHeaders;
using namespace corvane::http;

// Each row goes through three forms of the call: a temporary string, a const string and a ready
// name-value pair. Each form gets its own copy of the starting list, because after the first call
// the value would already be "new" and a second form that did nothing would still pass.
TEST(HttpHeaders, SetHeaderTable) {
    struct Case {
        const char* what;
        HttpHeaders before;
        std::string name;
        HttpHeaders after;
    };
    const Case cases[] = {
        {"found in other case keeps its name", {{"user-agent", "x"}}, "User-Agent", {{"user-agent", "new"}}},
        {"first of two changes", {{"Accept", "a"}, {"Accept", "b"}}, "accept", {{"Accept", "new"}, {"Accept", "b"}}},
        {"empty list appends as written", {}, "X-Thing", {{"X-Thing", "new"}}},
        {"missing name appends at the end", {{"A", "1"}}, "B", {{"A", "1"}, {"B", "new"}}},
    };
    for (const auto& c : cases) {
        HttpHeaders copy = c.before;
        // Comparing addresses shows that the call returns the very list it was given, not a copy,
        // so calls can be chained on it.
        EXPECT_EQ(&setHeader(copy, c.name, std::string("new")), &copy);
        EXPECT_EQ(copy, c.after) << c.what << " (moved value)";
        HttpHeaders byRef = c.before;
        const std::string value = "new";
        setHeader(byRef, c.name, value);
        EXPECT_EQ(byRef, c.after) << c.what << " (copied value)";
        HttpHeaders byPair = c.before;
        setHeader(byPair, HttpHeader(c.name, "new"));
        EXPECT_EQ(byPair, c.after) << c.what << " (pair)";
    }
}

TEST(HttpHeaders, SetHeaderWithItsOwnEntry) {
    HttpHeaders headers{{"A", "1"}, {"B", "2"}};
    // The new value is a reference into the list being changed. Clearing or moving out the old
    // value before reading the new one would lose the "2".
    setHeader(headers, headers[1]);
    EXPECT_EQ(headers, (HttpHeaders{{"A", "1"}, {"B", "2"}}));
    // Source and target are one list here. Both names are found, so nothing should be appended
    // while the list is being walked.
    setHeaders(headers, headers);
    EXPECT_EQ(headers, (HttpHeaders{{"A", "1"}, {"B", "2"}}));
}

TEST(HttpHeaders, UserAgentSetTwiceLeavesOneHeader) {
    HttpHeaders headers;
    setUserAgent(headers, "A");
    setUserAgent(headers, "B");
    EXPECT_EQ(headers, (HttpHeaders{{"User-Agent", "B"}}));
    // The lower-case name finds the entry added as "User-Agent". Only its value changes, so the
    // first spelling survives.
    setHeader(headers, "user-agent", "C");
    EXPECT_EQ(headers, (HttpHeaders{{"User-Agent", "C"}}));
}

TEST(HttpHeaders, Lookups) {
    // The two spellings of one name carry different values, which tells a first match from a last
    // one.
    HttpHeaders headers{{"Location", "/first"}, {"LOCATION", "/second"}, {"X", ""}};
    EXPECT_EQ(findHeader(headers, "location") - headers.begin(), 0);
    EXPECT_EQ(findHeader(headers, "nothing"), headers.end());
    EXPECT_EQ(getHeader(headers, "location"), "/first");
    // A missing name gives an empty string, so this result alone can't tell an absent header from
    // one with an empty value; findHeader can.
    EXPECT_EQ(getHeader(headers, "nothing"), "");
    EXPECT_EQ(getLocation(headers), "/first");
    EXPECT_EQ(getLocation(HttpHeaders{}), "");
    EXPECT_TRUE(isLocationHeader("LoCaTiOn"));
    EXPECT_FALSE(isLocationHeader("locations"));
    EXPECT_FALSE(headerNameEquals("Accept", "Accept-Encoding"));

    // The result is a writable reference into the list: "x" reaches the existing "X" entry, while
    // "New" below is first appended and then filled.
    headerValue(headers, "x") = "changed";
    EXPECT_EQ(headers[2], HttpHeader("X", "changed"));
    headerValue(headers, "New") = "v";
    EXPECT_EQ(headers.back(), HttpHeader("New", "v"));
}

TEST(HttpHeaders, SetHeadersOverlaysInOrder) {
    HttpHeaders headers{{"accept", "*/*"}, {"Cookie", "a=1"}};
    // "Accept" overwrites the value in place, "X-New" is appended with "1", and "x-new" then finds
    // that fresh entry and turns it into "2". Cookie isn't named and keeps its value.
    setHeaders(headers, HttpHeaders{{"Accept", "text/html"}, {"X-New", "1"}, {"x-new", "2"}});
    EXPECT_EQ(headers, (HttpHeaders{{"accept", "text/html"}, {"Cookie", "a=1"}, {"X-New", "2"}}));
    setHeaders(headers, {{"COOKIE", "b=2"}});
    EXPECT_EQ(headers[1], HttpHeader("Cookie", "b=2"));
}

TEST(HttpHeaders, GetHeaderMatchingNeedsANonEmptyFirstGroup) {
    const boost::regex charset("charset=([a-z0-9-]*)");
    const HttpHeaders headers{{"Content-Type", "text/html; charset="},
                              {"Other", "text/plain; charset=utf-8"},
                              {"content-type", "text/plain; charset=utf-8"}};
    // The first Content-Type matches with an empty group, since the star accepts no characters,
    // and is passed over. "Other" has the wrong name, so the third entry wins, and its whole value
    // is returned, not the group.
    EXPECT_EQ(getHeaderMatching(headers, "Content-Type", charset), "text/plain; charset=utf-8");
    EXPECT_EQ(getHeaderMatching(headers, "Content-Type", boost::regex("nothing(x)")), "");
    EXPECT_EQ(getHeaderMatching(headers, "Missing", charset), "");
}

TEST(HttpHeaders, UnquoteEmpty) {
    // Only a text of exactly two quotes becomes empty; one quote or three stay as they are.
    EXPECT_EQ(unquoteEmpty("\"\""), "");
    EXPECT_EQ(unquoteEmpty("\""), "\"");
    EXPECT_EQ(unquoteEmpty("\"\"\""), "\"\"\"");
    EXPECT_EQ(unquoteEmpty("abc"), "abc");
}

TEST(HttpRecords, DefaultsAndCopies) {
    HttpRequestParams request;
    EXPECT_EQ(request.method, boost::beast::http::verb::get);
    request.url = "http://h/";
    request.cookies = {{"a", "1"}};
    request.headers = {{"X", "y"}};
    request.method = boost::beast::http::verb::post;
    request.body = "body";
    const HttpRequestParams copy = request;
    EXPECT_EQ(copy.url, request.url);
    EXPECT_EQ(copy.cookies, request.cookies);
    EXPECT_EQ(copy.headers, request.headers);
    EXPECT_EQ(copy.method, request.method);
    EXPECT_EQ(copy.body, request.body);

    const HttpResponseData response;
    EXPECT_FALSE(response.error);
    EXPECT_FALSE(response.openError);
}

}  // namespace
