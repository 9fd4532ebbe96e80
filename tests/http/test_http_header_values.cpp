// Typed header values: ranges and lengths that do not parse are absent (never thrown), and raw header blocks split as lines.
#include "HttpHeaderValues.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

using namespace corvane::http;

// Feeds header values and raw header text to the parsers and checks both what they accept and how
// they decline. A value that does not parse comes back as an empty optional or as the caller's
// fallback. Where a header occurs more than once, the functions differ: the range looks at the
// first one only, the length goes on to the next usable one.
TEST(HttpHeaderValues, ParseContentRangeTable) {
    struct Case {
        const char* value;
        bool parsed;
        std::uint64_t first, last, total;
    };
    const Case cases[] = {
        {"bytes 0-99/1000", true, 0, 99, 1000},
        {"junk before bytes 5-6/7 and after", true, 5, 6, 7},
        {"bytes 18446744073709551615-0/1", true, 18446744073709551615ULL, 0, 1},
        {"bytes 99-0/1", true, 99, 0, 1},  // not compared with each other
        {"Bytes 0-99/1000", false, 0, 0, 0},
        {"bytes */1000", false, 0, 0, 0},
        {"bytes=0-99/1000", false, 0, 0, 0},
        {"bytes 0-99/*", false, 0, 0, 0},
        {"bytes 0-99/123456789012345678901", false, 0, 0, 0},  // 21 digits
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto range = parseContentRange(c.value);
        ASSERT_EQ(bool(range), c.parsed) << c.value;
        // The numbers in a row count only when it is expected to parse.
        if (range) {
            EXPECT_EQ(range->first, c.first) << c.value;
            EXPECT_EQ(range->last, c.last) << c.value;
            EXPECT_EQ(range->total, c.total) << c.value;
        }
    }
}

TEST(HttpHeaderValues, GetContentRangeReadsTheFirstHeaderOnly) {
    // The first header is bad, and the good one after it is not tried.
    EXPECT_FALSE(getContentRange({{"Content-Range", "bad"}, {"Content-Range", "bytes 1-2/3"}}));
    // Names match in any case.
    const auto range = getContentRange({{"X", "bytes 7-8/9"}, {"content-range", "bytes 1-2/3"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->last, 2u);
    EXPECT_FALSE(getContentRange({}));
}

TEST(HttpHeaderValues, ContentLengthSkipsNonNumbers) {
    EXPECT_EQ(getContentLength({{"Content-Length", "abc"}, {"content-length", "5"}}), boost::optional<std::uint64_t>(5));
    // The whole value must be a number, so a trailing space is enough to reject it.
    EXPECT_EQ(getContentLength({{"Content-Length", "5 "}, {"Content-Length", ""}}), boost::none);
    EXPECT_EQ(getContentLength({{"Content-Length", "123456789012345678901"}}), boost::none);
    // A minus sign is refused and not wrapped round to a huge unsigned number, while a plus sign
    // is accepted.
    EXPECT_EQ(getContentLength({{"Content-Length", "-5"}, {"Content-Length", "+6"}}), boost::optional<std::uint64_t>(6));
    // The second argument is returned only when no header gives a number.
    EXPECT_EQ(getContentLength({{"Content-Length", "x"}}, 42), 42u);
    EXPECT_EQ(getContentLength({{"Content-Length", "7"}}, 42), 7u);
    EXPECT_EQ(getContentLength({}, ~0ULL), ~0ULL);
}

TEST(HttpHeaderValues, ContentTypeAndChunked) {
    EXPECT_EQ(getContentType({{"content-type", "text/html"}, {"Content-Type", "x"}}), "text/html");
    EXPECT_EQ(getContentType({}), "");
    EXPECT_TRUE(isChunked({{"Transfer-Encoding", "gzip"}, {"transfer-encoding", "Chunked"}}));
    // The value is compared as a whole, in any case, so a list that contains chunked does not
    // count.
    EXPECT_FALSE(isChunked({{"Transfer-Encoding", "gzip, chunked"}}));
    EXPECT_FALSE(isChunked({{"X-Transfer-Encoding", "chunked"}}));
}

TEST(HttpHeaderValues, ParseHeadersTable) {
    struct Case {
        const char* what;
        std::string text;
        HttpHeaders headers;
    };
    // White space after the colon is required and skipped, line breaks included, which is why an
    // empty value takes over the following line. White space at the end of a value is kept, as in
    // "12 ".
    const Case cases[] = {
        {"CRLF lines", "Content-Type: text/html\r\nContent-Length:  12 \r\n",
         {{"Content-Type", "text/html"}, {"Content-Length", "12 "}}},
        {"LF lines", "A: 1\nB: 2", {{"A", "1"}, {"B", "2"}}},
        {"no white space after the colon skips the line", "A:1\nB: 2", {{"B", "2"}}},
        {"status line joins the next name", "HTTP/1.1 200 OK\nA: 1", {{"HTTP/1.1 200 OK\nA", "1"}}},
        {"empty value takes the next line", "A: \nB: 2", {{"A", "B: 2"}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHeaders(c.text), c.headers) << c.what;
}

}  // namespace
