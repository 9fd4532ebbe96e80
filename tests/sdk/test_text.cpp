/*
 * Checks conversions between UTF-8, wide, UTF-16, UTF-32 and the text of the user's locale, which
 * differ mainly in how they treat bad input. The lenient functions drop broken units and keep the
 * rest, while the strict ones throw std::range_error. The or_empty pair is uneven: bad UTF-8
 * empties the whole result, but a bad wide unit becomes U+FFFD. Expected wide strings hold one
 * wchar_t per code point, so they rely on a 32-bit wchar_t. The locale tests set LC_ALL for the
 * whole process and unset it at their end.
 */
#include "KrText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace corvane;

namespace {
// Takes ints because 0xFF in a list of char would be a narrowing error where char is signed.
// Values are appended one by one, so zero bytes are kept.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}
// Lies beyond 16 bits: four UTF-8 bytes and two UTF-16 units, but one 32-bit wchar_t. A conversion
// that cuts code points to 16 bits fails on it.
const std::string kGrin = bytes({0xF0, 0x9F, 0x98, 0x80});  // U+1F600
}  // namespace

TEST(Text, LenientDropsInvalidSequencesAndKeepsTheRest) {
    struct Case { std::string in; std::wstring out; };
    // Only the bad bytes go. In E2 41 42 the lead byte asks for two continuation bytes, but 41 is
    // none, so E2 is dropped and 41 is read afresh as a letter.
    const Case cases[] = {
        {bytes({0x41, 0xFF, 0x42}), L"AB"},
        {bytes({0x41, 0xE2, 0x82}), L"A"},                    // truncated at the end
        {bytes({0xE2, 0x41, 0x42}), L"AB"},                   // missing continuation: resync
        {bytes({0xC0, 0x80, 0x41}), L"A"},                    // over-long NUL
        {bytes({0xE0, 0x80, 0xAF, 0x41}), L"A"},              // over-long slash
        {bytes({0xED, 0xA0, 0x80, 0x41}), L"A"},              // encoded surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80, 0x41}), L"A"},        // beyond U+10FFFF
        {bytes({0x80, 0xBF, 0x41}), L"A"},                    // stray continuation bytes
        {"h\xC3\xA9llo", L"h\u00E9llo"},
        {kGrin, std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_wide(c.in), c.out) << c.in;
}

TEST(Text, LenientRoundTripsEveryPlane) {
    // Holds sequences of one, two, three and four bytes. The explicit length 2 keeps the zero
    // byte, at which a plain C string would end.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC" + kGrin + std::string("\0z", 2);
    EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text);
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
    const std::u16string grin16 = utf8_to_utf16(kGrin);
    ASSERT_EQ(grin16.size(), 2u);
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(grin16[0], 0xD83D);
    EXPECT_EQ(grin16[1], 0xDE00);
}

TEST(Text, LenientSurrogatesFromWideAndUtf16) {
    // Lone surrogates are dropped; pairs (even inside a wide string) are joined.
    EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "");
    EXPECT_EQ(wide_to_utf8(std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}),
              kGrin);
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, u'A'}), "A");  // the valid unit survives
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'A', 0xDE00}), "A");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), kGrin);
    // One past U+10FFFF, the last code point.
    EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "");
}

TEST(Text, AllOrNothingRejectsAnyInvalidSequence) {
    // The over-long forms sit just below the limit of their length: C1 BF would be U+007F, E0 9F
    // BF U+07FF and F0 8F BF BF U+FFFF, each of which fits in one byte fewer. Inputs that begin
    // with a valid 0x41 show that the good part is given up too.
    const std::string invalid[] = {
        bytes({0x41, 0xFF, 0x42}), bytes({0x41, 0x80}), bytes({0x41, 0xBF}),
        bytes({0xFE}), bytes({0xC3}), bytes({0xE2, 0x82}), bytes({0xE2, 0x41, 0x82}),
        bytes({0xC0, 0x80}), bytes({0xC1, 0xBF}), bytes({0xE0, 0x9F, 0xBF}),
        bytes({0xF0, 0x8F, 0xBF, 0xBF}), bytes({0xED, 0xA0, 0xBD}),
        bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
    };
    for (const auto& in : invalid) EXPECT_EQ(utf8_to_wide_or_empty(in), L"") << testing::PrintToString(in);
    EXPECT_EQ(utf8_to_wide_or_empty("h\xC3\xA9"), L"h\u00E9");
    // A four-byte form keeps its whole code point.
    EXPECT_EQ(utf8_to_wide_or_empty(kGrin), std::wstring(1, static_cast<wchar_t>(0x1F600)));
    // Empty input gives the same result as rejected input, so a caller cannot tell the two apart
    // by the result alone.
    EXPECT_EQ(utf8_to_wide_or_empty(""), L"");
}

TEST(Text, AllOrNothingFromWideJoinsPairsAndReplacesLoneSurrogates) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case { std::wstring in; std::string out; };
    // Each bad unit is replaced by itself and its neighbours stay. The value -1 covers a negative
    // unit where wchar_t is signed, which a check against the upper limit alone would let through.
    const Case cases[] = {
        {{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, kGrin},
        {{static_cast<wchar_t>(0x1F600)}, kGrin},
        {{static_cast<wchar_t>(0xD800)}, fffd},
        {{L'a', static_cast<wchar_t>(0xDE00), L'b'}, "a" + fffd + "b"},
        {{static_cast<wchar_t>(0xD83D), L'x'}, fffd + "x"},
        {{static_cast<wchar_t>(0x110000)}, fffd},
        {{static_cast<wchar_t>(-1)}, fffd},
        {L"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(wide_to_utf8_or_empty(c.in), c.out);
}

TEST(Text, StrictFamilyThrowsOnInvalidInput) {
    EXPECT_THROW(utf8_to_wide_strict(bytes({0x41, 0xFF})), std::range_error);
    EXPECT_THROW(utf8_to_utf16_strict(bytes({0x41, 0xFF})), std::range_error);
    EXPECT_THROW(utf8_to_utf32_strict(bytes({0xE2, 0x82})), std::range_error);
    EXPECT_THROW(utf16_to_utf8_strict(std::u16string{0xD800}), std::range_error);

    EXPECT_EQ(utf8_to_wide_strict(kGrin), std::wstring(1, static_cast<wchar_t>(0x1F600)));
    EXPECT_EQ(wide_to_utf8_strict(std::wstring(1, static_cast<wchar_t>(0x1F600))), kGrin);
    EXPECT_EQ(utf8_to_utf16_strict(kGrin), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(utf16_to_utf8_strict(std::u16string{0xD83D, 0xDE00}), kGrin);
    EXPECT_EQ(utf8_to_utf32_strict(kGrin), std::u32string(1, U'\U0001F600'));
    EXPECT_EQ(utf32_to_utf8_strict(std::u32string(1, U'\U0001F600')), kGrin);
    EXPECT_EQ(utf8_to_wide_strict(""), L"");
}

TEST(Text, UserLocaleConversionsLeaveTheProcessLocaleAlone) {
    // A null locale only queries. The answer is copied into a string because a later setlocale
    // call may overwrite the returned buffer.
    const std::string before = std::setlocale(LC_ALL, nullptr);

    // With a UTF-8 user locale the texts pass unchanged; under "C" only ASCII survives.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(locale_to_utf8("h\xC3\xA9" + kGrin), "h\xC3\xA9" + kGrin);
    EXPECT_EQ(utf8_to_ansi("h\xC3\xA9"), "h\xC3\xA9");
    // One bad byte empties the whole result; the valid A before it is not kept.
    EXPECT_EQ(locale_to_utf8(bytes({0x41, 0xFF})), "");
    EXPECT_EQ(utf8_to_ansi(bytes({0x41, 0xFF})), "");

    ::setenv("LC_ALL", "C", 1);
    // The two bytes of U+00E9 give one question mark, so replacement goes by character and not by
    // byte.
    EXPECT_EQ(utf8_to_ansi("h\xC3\xA9!"), "h?!");
    EXPECT_EQ(utf8_to_ansi(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(locale_to_utf8("plain"), "plain");
    EXPECT_EQ(locale_to_utf8(""), "");
    ::unsetenv("LC_ALL");

    // Setting LC_ALL in the environment does not change the process locale until setlocale is
    // called with an empty name, so a difference here would come from the conversions.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(Text, LocaleConversionsNeverSwitchTheProcessLocale) {
    // Another thread looking at the process locale while conversions run sees no change.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::atomic<bool> done{false};
    std::atomic<int> changed{0};
    std::thread observer([&] {
        // Polls during the conversions, which catches a switch that is undone before the call
        // returns; a comparison before and after would miss it.
        while (!done)
            if (before != std::setlocale(LC_ALL, nullptr)) ++changed;
    });
    // The observer only samples, so many rounds raise its chance of seeing a short switch.
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(locale_to_utf8("h\xC3\xA9"), "h\xC3\xA9");
        EXPECT_EQ(utf8_to_ansi("h\xC3\xA9"), "h\xC3\xA9");
    }
    // Must be set before the join, or the observer would loop forever.
    done = true;
    observer.join();
    ::unsetenv("LC_ALL");
    EXPECT_EQ(changed.load(), 0);
}
