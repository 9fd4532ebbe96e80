// Cookie text and maps: Set-Cookie values with or without ';', deletions by empty value, joining into "Cookie".
#include "HttpCookies.h"

#include <gtest/gtest.h>

namespace {

using namespace corvane::http;
using Pair = std::pair<std::string, std::string>;

// Text without "=" gives two empty strings. Spaces before the name and after "=" are dropped. A
// value of just two quotes becomes empty, which the map functions take as a deletion, while "x"
// keeps its quotes.
TEST(HttpCookies, ParseSetCookieTable) {
    const std::pair<const char*, Pair> cases[] = {
        {"sid=abc", {"sid", "abc"}},  // no ';' at all
        {"sid=abc; Path=/; HttpOnly", {"sid", "abc"}},
        {"  sid = abc;", {"sid ", "abc"}},  // space before '=' stays in the name
        {"sid=\"\"; Path=/", {"sid", ""}},
        {"sid=\"x\"", {"sid", "\"x\""}},
        {"sid=", {"sid", ""}},
        {"no cookie here", {"", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSetCookie(c.first), c.second) << c.first;
}

// An empty value erases the name, and for a name the map does not hold it adds nothing.
TEST(HttpCookies, UpdateCookie) {
    HttpCookies cookies{{"a", "1"}};
    updateCookie(cookies, "a", "2");
    EXPECT_EQ(cookies, (HttpCookies{{"a", "2"}}));
    updateCookie(cookies, "b", "");
    EXPECT_EQ(cookies, (HttpCookies{{"a", "2"}}));
    updateCookie(cookies, "a", "");
    EXPECT_TRUE(cookies.empty());
}

TEST(HttpCookies, ApplySetCookiesOrdersByValueLength) {
    // Both header orders must give 22: the longer cookie value wins, not the later header. The
    // lengths are those of the parsed values, which is why a deletion, with length 0, loses to any
    // assignment. The differing case of the two header names must not matter either.
    for (bool longFirst : {true, false}) {
        HttpHeaders headers{{"Set-Cookie", "a=22; Path=/"}, {"set-cookie", "a=1"}};
        if (!longFirst)
            std::swap(headers[0], headers[1]);
        EXPECT_EQ(getSetCookies(headers), (HttpCookies{{"a", "22"}})) << longFirst;
    }
    // A deletion next to an assignment of the same name leaves the assignment.
    EXPECT_EQ(getSetCookies({{"Set-Cookie", "a=1"}, {"Set-Cookie", "a=\"\""}}), (HttpCookies{{"a", "1"}}));
    // A deletion alone removes what the map held; other headers are not read.
    HttpCookies cookies{{"gone", "x"}, {"kept", "y"}};
    applySetCookies({{"Set-Cookie", "gone=\"\"; Path=/"}, {"Cookie", "kept=\"\";"}, {"Set-Cookie", "new=1"}},
                    cookies);
    EXPECT_EQ(cookies, (HttpCookies{{"kept", "y"}, {"new", "1"}}));
}

// Here the later pair wins, unlike with Set-Cookie: a=1 then a=3 gives 3, and a=1 then an empty a
// leaves nothing. A piece without "=" is skipped.
TEST(HttpCookies, ParseCookiesTakesTheLastPairToo) {
    EXPECT_EQ(parseCookies("a=1; b=2"), (HttpCookies{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(parseCookies("a=1; b=2;"), (HttpCookies{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(parseCookies("a=1; a=3; b=\"\"; c"), (HttpCookies{{"a", "3"}}));
    EXPECT_EQ(parseCookies("a=1; a=\"\""), HttpCookies{});
    EXPECT_EQ(parseCookies(""), HttpCookies{});
}

TEST(HttpCookies, JoinCookies) {
    EXPECT_EQ(joinCookies({}), "");
    EXPECT_EQ(joinCookies({{"a", "1"}}), "a=1");
    // The order of the pairs is not fixed, so either is accepted; only the "; " between them is.
    const std::string two = joinCookies({{"a", "1"}, {"b", "2"}});
    EXPECT_TRUE(two == "a=1; b=2" || two == "b=2; a=1") << two;
}

// One name for each case: a is erased, b replaced, c added, and d, empty and not present before,
// leaves no entry.
TEST(HttpCookies, MergeCookies) {
    HttpCookies destination{{"a", "1"}, {"b", "2"}};
    mergeCookies(destination, {{"a", ""}, {"b", "3"}, {"c", "4"}, {"d", ""}});
    EXPECT_EQ(destination, (HttpCookies{{"b", "3"}, {"c", "4"}}));
}

// The maps hold at most one cookie, since with two the order in the joined text would not be
// fixed. An existing header keeps its place and spelling, and its old text comes before the new
// pair.
TEST(HttpCookies, AddCookiesTable) {
    struct Case {
        const char* what;
        HttpHeaders before;
        HttpCookies cookies;
        HttpHeaders after;
    };
    const Case cases[] = {
        {"empty map changes nothing", {{"cookie", "a=1"}}, {}, {{"cookie", "a=1"}}},
        {"joins in place, name kept",
         {{"Accept", "*/*"}, {"cookie", "a=1"}, {"X", "y"}},
         {{"b", "2"}},
         {{"Accept", "*/*"}, {"cookie", "a=1; b=2"}, {"X", "y"}}},
        {"empty value gets no separator", {{"Cookie", ""}}, {{"b", "2"}}, {{"Cookie", "b=2"}}},
        {"only the first cookie header", {{"Cookie", "a=1"}, {"Cookie", "c=3"}}, {{"b", "2"}},
         {{"Cookie", "a=1; b=2"}, {"Cookie", "c=3"}}},
        {"appended when absent", {{"Accept", "*/*"}}, {{"b", "2"}}, {{"Accept", "*/*"}, {"Cookie", "b=2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addCookies(c.before, c.cookies), c.after) << c.what;
}

}  // namespace
