/*
 * Pins down a string-to-string settings store: how typed values become text, how strictly that
 * text is read back, and how whole stores are copied, merged, walked and printed. Values go in
 * through set and are kept as text, so each typed read parses again and can throw
 * boost::bad_lexical_cast. Several tests therefore run tables of raw texts through one key,
 * overwriting it on each pass. The numeric locale is process-wide state, which the one test that
 * changes it puts back.
 */
#include "KrMediaSettings.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

using corvane::media_settings;

namespace {

std::string print(const media_settings& s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

}  // namespace

TEST(MediaSettings, SetReplacesAndChains) {
    auto s = media_settings::create();
    // Each set returns the same shared pointer, which is what makes chaining work, and the second
    // write to "k" replaces the first.
    auto same = s->set("k", "1")->set("k", "2")->set("x", std::string());
    EXPECT_EQ(same, s);
    EXPECT_EQ(s->get("k"), "2");
    EXPECT_TRUE(s->has("x"));
    EXPECT_EQ(s->get("x"), "");
    EXPECT_FALSE(s->has("missing"));
    // get gives "" both for a missing key and for one stored empty; has and get_optional tell the
    // two apart.
    EXPECT_EQ(s->get("missing"), "");
    EXPECT_FALSE(s->get_optional("missing"));
    ASSERT_TRUE(s->get_optional("x"));
    EXPECT_EQ(*s->get_optional("x"), "");
    EXPECT_EQ(print(*s), "{\"k\":\"2\";\"x\":\"\"}");
}

TEST(MediaSettings, TypedWrites) {
    auto s = media_settings::create();
    s->set<int>("neg", -42)->set<int>("zero", 0)->set("big", 2147483647)->set<bool>("t", true)->set("f", false);
    EXPECT_EQ(s->get("neg"), "-42");
    EXPECT_EQ(s->get_int("neg"), -42);
    EXPECT_EQ(s->get("zero"), "0");
    EXPECT_EQ(s->get("big"), "2147483647");
    EXPECT_EQ(s->get("t"), "1");
    EXPECT_EQ(s->get("f"), "0");

    // Doubles are written with up to 17 significant digits, enough to restore the exact value. So
    // 0.1 becomes 0.10000000000000001, while 25.0 stays "25" without trailing zeros.
    const struct {
        double value;
        const char* text;
    } doubles[] = {{1.0, "1"}, {25.0, "25"}, {0.1, "0.10000000000000001"}, {29.97, "29.969999999999999"},
                   {-0.5, "-0.5"}, {std::numeric_limits<double>::infinity(), "inf"},
                   {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const auto& c : doubles) {
        s->set<double>("d", c.value);
        EXPECT_EQ(s->get("d"), c.text) << c.value;
    }
    s->set("n", std::numeric_limits<double>::quiet_NaN());
    // NaN never equals itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(s->get_double("n")));
}

TEST(MediaSettings, DoubleTextDoesNotFollowTheNumericLocale) {
    // A decimal-comma C locale must not change the stored text.
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    for (const char* l : locales) {
        // setlocale returns null and changes nothing when a locale is not installed, so the loop
        // stops at the first one available.
        if (std::setlocale(LC_NUMERIC, l)) {
            switched = true;
            break;
        }
    }
    auto s = media_settings::create();
    s->set("gain", 0.5);
    EXPECT_EQ(s->get("gain"), "0.5");
    EXPECT_DOUBLE_EQ(s->get_double("gain"), 0.5);
    // Restored before the skip, which returns from the test, so later tests do not inherit the
    // comma locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!switched) GTEST_SKIP() << "no decimal-comma locale installed";
}

TEST(MediaSettings, IntReads) {
    auto s = media_settings::create();
    // The whole text must be a number: surrounding spaces, trailing letters and a fraction all
    // fail. 2147483648 is one past the largest int and fails as well.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"+7", true, 7},           {"-2147483648", true, std::numeric_limits<int>::min()},
                 {"2147483647", true, 2147483647},
                 {"12a", false, 0},         {" 12", false, 0},
                 {"12 ", false, 0},         {"12.0", false, 0},
                 {"", false, 0},            {"2147483648", false, 0},
                 {"--1", false, 0},         {"x", false, 0}};
    for (const auto& c : cases) {
        s->set("v", c.text);
        if (c.ok) {
            EXPECT_EQ(s->get_int("v"), c.value) << c.text;
            EXPECT_EQ(s->get_int("v", 99), c.value) << c.text;
        } else {
            EXPECT_THROW(s->get_int("v"), boost::bad_lexical_cast) << c.text;
            // A default does not hide unreadable text. The empty string is left out here because,
            // given a default, it counts as absent and yields that default, as checked below.
            if (*c.text) EXPECT_THROW(s->get_int("v", 7), boost::bad_lexical_cast) << c.text;
        }
    }
    EXPECT_THROW(s->get_int("absent"), boost::bad_lexical_cast);
    EXPECT_EQ(s->get_int("absent", 7), 7);
    s->set("empty", "");
    EXPECT_EQ(s->get_int("empty", 7), 7);
}

TEST(MediaSettings, UnsignedAndBoolReads) {
    auto s = media_settings::create();
    s->set("v", "-1");
    // A leading minus is accepted and wraps around: -1 becomes 2^32 - 1 here and 2^64 - 1 in the
    // 64-bit read.
    EXPECT_EQ(s->get_uint("v"), 4294967295u);
    EXPECT_EQ(s->get_uint64("v"), std::numeric_limits<std::uint64_t>::max());
    s->set("v", "18446744073709551615");
    EXPECT_EQ(s->get_uint64("v"), std::numeric_limits<std::uint64_t>::max());
    // 2^64 - 1 fits the 64-bit read but is out of range for 32 bits, which throws instead of
    // truncating.
    EXPECT_THROW(s->get_uint("v"), boost::bad_lexical_cast);
    EXPECT_THROW(s->get_uint("absent"), boost::bad_lexical_cast);
    EXPECT_THROW(s->get_uint64("absent"), boost::bad_lexical_cast);

    const struct {
        const char* text;
        int expected;  // 0, 1, or -1 for a throw
    } bools[] = {{"0", 0}, {"1", 1}, {"+1", 1}, {"001", 1}, {"-0", 0},
                 {"true", -1}, {"2", -1}, {"-1", -1}, {" 1", -1}};
    for (const auto& c : bools) {
        s->set("b", c.text);
        // The default passed is the opposite of the expected result, so a read that wrongly fell
        // back to it would fail. For "1" the default is false and true is expected.
        if (c.expected < 0)
            EXPECT_THROW(s->get_bool("b", true), boost::bad_lexical_cast) << c.text;
        else
            EXPECT_EQ(s->get_bool("b", c.expected == 0), c.expected == 1) << c.text;
    }
    EXPECT_TRUE(s->get_bool("absent", true));
    EXPECT_FALSE(s->get_bool("absent", false));
    EXPECT_EQ(s->get_string("b"), " 1");
}

TEST(MediaSettings, DoubleReadsRetryWithOneComma) {
    auto s = media_settings::create();
    // When the text does not parse, one comma is tried as a decimal point: "1,5e3" reads as 1.5e3,
    // or 1500. "1,5,0" still has a comma after that and throws.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"1,5", true, 1.5},     {"1.5", true, 1.5},    {"12,5", true, 12.5},  {"29,97", true, 29.97},
                 {"1,5e3", true, 1500},  {"-inf", true, -INFINITY},
                 {"1,5,0", false, 0},    {"1,000,5", false, 0}, {"", false, 0},       {"1e", false, 0},
                 {"1.5+", false, 0},     {" 1.5", false, 0}};
    for (const auto& c : cases) {
        s->set("d", c.text);
        if (c.ok)
            EXPECT_DOUBLE_EQ(s->get_double("d"), c.value) << c.text;
        else
            EXPECT_THROW(s->get_double("d"), boost::bad_lexical_cast) << c.text;
    }
    EXPECT_THROW(s->get_double("absent"), boost::bad_lexical_cast);
}

TEST(MediaSettings, CopyCloneAndMerge) {
    // Copying a null pointer gives an empty store, not null.
    auto empty = media_settings::copy(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(print(*empty), "{}");

    auto source = media_settings::create();
    source->set("a", "1")->set("b", "2")->set("c", "3");
    auto copy = media_settings::copy(source);
    auto clone = source->clone();
    // Changes the source after both copies were taken, so either one sharing storage would show
    // "changed" or "d".
    source->set("a", "changed")->set("d", "4");
    EXPECT_EQ(print(*copy), "{\"a\":\"1\";\"b\":\"2\";\"c\":\"3\"}");
    EXPECT_EQ(print(*clone), print(*copy));

    auto target = media_settings::create();
    target->set("b", "9")->set("c", "3");
    auto other = media_settings::create();
    other->set("a", "1")->set("b", "2");
    // The argument wins on shared keys: b goes from 9 to 2, a is added, and c, which only the
    // target has, stays.
    EXPECT_EQ(target->merge(other), target);
    EXPECT_EQ(print(*target), "{\"a\":\"1\";\"b\":\"2\";\"c\":\"3\"}");
    EXPECT_EQ(target->merge(media_settings::ptr()), target);
    // Merging a store into itself must leave it unchanged.
    target->merge(*target);
    EXPECT_EQ(print(*target), "{\"a\":\"1\";\"b\":\"2\";\"c\":\"3\"}");
}

TEST(MediaSettings, KeysIterateAndPrintInByteOrder) {
    auto s = media_settings::create();
    // Upper case sorts before lower case, a prefix before its extensions, UTF-8 last.
    s->set("b", "2")->set("a", "1")->set("ab", "x")->set("B", "y")->set("\xc3\xa9", "e")->set("", "empty");
    std::vector<std::string> keys;
    for (auto it = s->begin(); it != s->end(); ++it) keys.push_back(it->first);
    // Bytes compare as unsigned, so 0xc3 sorts after every ASCII letter. The empty key is allowed
    // and comes first.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xc3\xa9"}));
    EXPECT_EQ(print(*s), "{\"\":\"empty\";\"B\":\"y\";\"a\":\"1\";\"ab\":\"x\";\"b\":\"2\";\"\xc3\xa9\":\"e\"}");

    // A position survives insertions of other keys.
    auto it = s->begin();
    ++it;
    // "0" lands before the iterator's position at "B" and "zz" after it, so the next step must
    // still reach "a".
    s->set("0", "zero")->set("zz", "last");
    EXPECT_EQ(it->first, "B");
    ++it;
    EXPECT_EQ((*it).first, "a");

    // Nothing is escaped.
    auto q = media_settings::create();
    // The quote, semicolon and brace come out verbatim, so printed text cannot be split back into
    // pairs reliably.
    q->set("k\"", "v;}");
    EXPECT_EQ(print(*q), "{\"k\"\":\"v;}\"}");
}
