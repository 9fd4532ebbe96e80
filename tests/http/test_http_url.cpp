// URL tools: path clean-up that never climbs above the host, query parsing, percent-decoding that keeps bad escapes.
#include "HttpUrl.h"

#include <gtest/gtest.h>

namespace {

using namespace corvane::http;

TEST(HttpUrl, BuildUrlTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/./b", "http://h/a/b"},
        {"http://h/a/b/../c", "http://h/a/c"},
        {"http://h/a/../../b/..", nullptr},
        {"http://h/a/", "http://h/a/"},
        {"http://h/a//b", "http://h/a//b"},
        {"http://h", "http://h"},
        {"a/../b", "b"},
        {"/a/./b/", "/a/b/"},
        {"", ""},
        {"http://h/../x", nullptr},  // the host is never removed
        {"http://h/a/../../x", nullptr},
        {"../x", nullptr},
        {"/../x", nullptr},
        {"./../x", nullptr},
    };
    for (const auto& c : cases) {
        std::string url = c.first;
        if (c.second) {
            EXPECT_NO_THROW(buildUrl(url)) << c.first;
            EXPECT_EQ(url, c.second) << c.first;
        } else {
            try {
                buildUrl(url);
                ADD_FAILURE() << c.first << " gave " << url;
            } catch (const std::string& error) {
                EXPECT_EQ(error, "Can't build Url");
                // The address is edited in place, so a refused one must still hold its old text: a
                // half-cleaned path would otherwise stay with the caller.
                EXPECT_EQ(url, c.first) << "left unchanged";
            }
        }
    }
}

TEST(HttpUrl, HasQuery) {
    EXPECT_TRUE(hasQuery("http://h/?a=1"));
    EXPECT_FALSE(hasQuery("http://h/"));
}

TEST(HttpUrl, ParseQuery) {
    // Outer blanks go, "&" and ";" both separate, and "b" without "=" gets an empty value. In
    // "x+y%2B" the plus becomes a space while the escaped one stays a plus. "d=1=2" has two equal
    // signs and is dropped.
    EXPECT_EQ(parseQuery("  a=1&b;c=x+y%2B&d=1=2 "),
              (HttpQuery{{"a", "1"}, {"b", ""}, {"c", "x y+"}}));
    // Empty pieces aren't skipped: the doubled and the trailing "&" each give a pair of empty
    // texts, as does an empty query below.
    EXPECT_EQ(parseQuery("a=1&&b=2&"), (HttpQuery{{"a", "1"}, {"", ""}, {"b", "2"}, {"", ""}}));
    EXPECT_EQ(parseQuery("n+m=%41"), (HttpQuery{{"n m", "A"}}));
    EXPECT_EQ(parseQuery(""), (HttpQuery{{"", ""}}));
}

TEST(HttpUrl, UrlDecodeTable) {
    // Both members are std::string, because the NUL byte that "%00" gives would end a C string and
    // compare as empty.
    const std::pair<std::string, std::string> cases[] = {
        {"%zz%41", "%zzA"},  // a bad escape stays, it never becomes a NUL byte
        {"%4", "%4"},
        {"%", "%"},
        {"a%2", "a%2"},
        {"%4g", "%4g"},
        {"%+1", "% 1"},  // the '+' after a kept '%' is still a space
        {"%e9%E9", "\xE9\xE9"},
        {"a+b", "a b"},
        {"%00", std::string(1, '\0')},
        {"100%", "100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlDecode(c.first), c.second) << c.first;
}

TEST(HttpUrl, UrlEncode) {
    EXPECT_EQ(urlEncode("a b~'()*-_.!"), "a%20b%7E'()*-_.!");
    // A byte above 7F can be negative as a char and still has to give two digits, E9; a small one
    // is padded, 0A.
    EXPECT_EQ(urlEncode("\xE9/\n"), "%E9%2F%0A");
    EXPECT_EQ(urlDecode(urlEncode("x=1&y=\xFF z")), "x=1&y=\xFF z");
}

TEST(HttpUrl, AddressChecksWantTheSchemeAndAHost) {
    struct Case {
        const char* url;
        bool https;
        bool web;
    };
    const Case cases[] = {
        {"https://example.org/feed.xml", true, true},
        {"HTTPS://example.org", true, true},
        {"https://127.0.0.1:8443/x?y=1", true, true},
        {"http://example.org/a", false, true},
        {"HtTp://example.org", false, true},
        {"https:evil", false, false},
        {"https:/evil", false, false},
        {"http:evil", false, false},
        {"https:///path", false, false},
        {"https://", false, false},
        {"ftp://example.org", false, false},
        {"file:///tmp/a.xml", false, false},
        {"//example.org", false, false},
        {"example.org", false, false},
        {"", false, false},
        {"https://exa mple.org", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isHttpsWithHost(c.url), c.https) << c.url;
        EXPECT_EQ(isWebAddressWithHost(c.url), c.web) << c.url;
    }
}

}  // namespace
