// Finding emoji and emoticons in text and splitting UTF-8 text into its emoji.
#include "emoji_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace emoji_test;

namespace {

class EmojiMatching : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. Until Init has run, At(0) is null, so a loop over
    // the table would end at once and pass without checking a thing, and Split throws.
    static void SetUpTestSuite() { Emoji::Init(); }
};

// Gives the table index plus one, as Emoji::Find does, so that 0 can mean no match.
int emoticon(const QString& s, int* length = nullptr) {
    return Emoji::FindEmoticon(s.constData(), s.constData() + s.size(), length);
}

}  // namespace

TEST_F(EmojiMatching, EveryTableTextMatchesItself) {
    for (int i = 0; const Emoji::Entry* e = Emoji::At(i); ++i) {
        int length = -1;
        ASSERT_EQ(find(e->text, &length), i + 1) << i;
        ASSERT_EQ(length, e->text.size()) << i;
        // Without its selectors the text still finds the same entry.
        const QString bare = QString(e->text).remove(QChar(0xFE0F));
        // The length expected here is that of the shortened input, not of the table's text: the
        // keycap 23 FE0F 20E3 has 3 units, its bare form 2.
        ASSERT_EQ(find(bare, &length), i + 1) << i;
        ASSERT_EQ(length, bare.size()) << i;
    }
}

TEST_F(EmojiMatching, FindTakesTheLongestEntryWithOptionalSelectors) {
    // Adding one turns an index into Find's result, and indexOf's -1 for a missing entry into 0,
    // which Find also gives for no match.
    const int man = indexOf(text({0x1F468})) + 1;
    const int woman = indexOf(text({0x1F469})) + 1;
    const int police = indexOf(text({0x1F46E})) + 1;
    const int thumbsLight = indexOf(text({0x1F44D, 0x1F3FB})) + 1;
    const int family = indexOf(text({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467})) + 1;
    ASSERT_GT(man, 0);
    ASSERT_GT(family, 0);
    struct Case {
        QString input;
        int found, length;
    };
    // Lengths count UTF-16 units, not code points. The family is three surrogate pairs and two
    // joiners, 3 * 2 + 2 = 8, and the smiley after it is left for the next call. When a joined
    // sequence has no entry of its own, the result falls back to the longest entry at its start,
    // as in man, joiner, woman, x, which gives man with length 2.
    const Case cases[] = {
        {text({0x1F600, 0x1F600}), 1, 2},
        {text({0x23, 0x20E3}), 1795, 2},               // keycap without its selector
        {text({0x23, 0xFE0F, 0x20E3}), 1795, 3},
        {text({0x263A, 0xFE0F}), 9, 2},                // selector the table text lacks
        {text({0x263A, 0xFE0F, 0xFE0F}), 9, 2},        // a second selector is not taken
        {text({0x1F3F3, 0x200D, 0x1F308}), 1920, 5},   // rainbow flag without selector
        {text({0x1F575, 0x1F3FB, 0x200D, 0x2640, 0xFE0F}), 410, 7},
        {text({0x1F44D, 0x1F3FB, 0x61}), thumbsLight, 4},
        {text({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x1F600}), family, 8},
        {text({0x1F468, 0x200D, 0x1F469, 0x78}), man, 2},          // broken-off sequence
        {text({0x1F46E, 0x200D, 0x2642, 0xFE0F}), police, 2},      // form outside the table
        {text({0x1F469, 0x200D, 0x2764, 0x200D, 0x1F468}), woman, 2},
        {text({0x1F1EF, 0x1F1F5, 0x1F1EF}), 2032, 4},              // Japan
    };
    for (const Case& c : cases) {
        int length = -1;
        EXPECT_EQ(find(c.input, &length), c.found) << c.input.toStdString();
        EXPECT_EQ(length, c.length) << c.input.toStdString();
    }
}

TEST_F(EmojiMatching, FindReportsNothingAndLeavesTheLengthAlone) {
    // Parts of emoji that are no entry by themselves: a keycap's base character, one regional
    // indicator of a flag's two, a bare selector and the halves of a surrogate pair.
    const QString misses[] = {
        QString(),
        text({0x23}),
        text({0x1F1EF}),
        text({0x2640}),
        text({0xFE0F}),
        text({0xFE0F, 0x1F600}),  // a selector never starts an emoji
        QString(QChar(0xDC00)),   // low surrogate
        QString(QChar(0xD83D)),   // high surrogate cut off at the end
        QStringLiteral("abc"),
    };
    for (const QString& s : misses) {
        // A value no match here would give, so any write to the length on a miss shows up.
        int length = 42;
        EXPECT_EQ(find(s, &length), 0) << s.toStdString();
        EXPECT_EQ(length, 42);
        EXPECT_EQ(Emoji::FindEntry(s.constData(), s.constData() + s.size(), &length), nullptr);
    }
    // The range end is respected: half of a surrogate pair is no emoji.
    const QString smile = text({0x1F600});
    // The end lies between the two halves of the pair; the units past it exist in the string but
    // must not be read as part of the match.
    EXPECT_EQ(Emoji::Find(smile.constData(), smile.constData() + 1), 0);
    EXPECT_EQ(Emoji::Find(smile.constData(), smile.constData() + 2, nullptr), 1);
}

TEST_F(EmojiMatching, FindEntryGivesTheEntry) {
    const QString s = text({0x1F44D, 0x1F3FC});
    int length = 0;
    const Emoji::Entry* e = Emoji::FindEntry(s.constData(), s.constData() + s.size(), &length);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, s);
    // Thumbs up and its skin tone lie outside the BMP, two units each.
    EXPECT_EQ(length, 4);
    // The parent of a skin tone variant is the entry without the tone.
    EXPECT_EQ(e->parent->text, text({0x1F44D}));
}

TEST_F(EmojiMatching, EmoticonsMapToTheirEntries) {
    struct Case {
        const char* text;
        // Zero-based position in the table; the check below adds one to get FindEmoticon's result.
        int index;
        char32_t codePoint;
    };
    const Case cases[] = {
        {":-D", 1, 0x1F603},  {"xD", 4, 0x1F606},    {":-)", 9, 0x1F60A},  {"O:)", 10, 0x1F607},
        {";-)", 13, 0x1F609}, {"3-)", 14, 0x1F60C},  {"8-)", 15, 0x1F60D}, {":-*", 19, 0x1F61A},
        {":-p", 20, 0x1F60B}, {";-P", 21, 0x1F61C},  {"B-)", 27, 0x1F60E}, {":]", 30, 0x1F60F},
        {":-(", 32, 0x1F61E}, {"3(", 33, 0x1F614},   {":((", 41, 0x1F629}, {">(", 43, 0x1F620},
        {">((", 44, 0x1F621}, {":|", 46, 0x1F610},   {"8o", 52, 0x1F632},  {"8|", 54, 0x1F633},
        {":o", 56, 0x1F628},  {";o", 57, 0x1F630},   {":'(", 58, 0x1F622}, {":_(", 61, 0x1F62D},
        {":X", 72, 0x1F637},  {"}:)", 75, 0x1F608},  {"<3", 1643, 0x2764},
    };
    for (const Case& c : cases) {
        // The tail shows that a match ends with the emoticon: ":-D tail" has 8 units, yet the
        // length must be 3.
        const QString s = QString::fromLatin1(c.text) + QStringLiteral(" tail");
        int length = 0;
        EXPECT_EQ(emoticon(s, &length), c.index + 1) << c.text;
        EXPECT_EQ(length, static_cast<int>(qstrlen(c.text))) << c.text;
        const Emoji::Entry* e =
            Emoji::FindEmoticonEntry(s.constData(), s.constData() + s.size(), nullptr);
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->text, text({c.codePoint})) << c.text;
    }
}

TEST_F(EmojiMatching, EmoticonsTakeTheLongestAndAreCaseSensitive) {
    int length = 0;
    // Both ">(" (index 43) and ">((" (index 44) are emoticons. The longer one wins here and gives
    // 44 + 1 = 45; in ">(x" only the shorter fits, which gives 44 with length 2.
    EXPECT_EQ(emoticon(QStringLiteral(">(("), &length), 45);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(emoticon(QStringLiteral(">(x"), &length), 44);
    EXPECT_EQ(length, 2);
    // Set before the misses and checked after the loop, since a miss must leave it as it was. The
    // last miss starts with a space: matching begins at the first character of the range and does
    // not search ahead.
    length = 7;
    for (const char* miss : {":-x", ":-P", ";-p", "XD", ":", "", " :-)"})
        EXPECT_EQ(emoticon(QString::fromLatin1(miss), &length), 0) << miss;
    EXPECT_EQ(length, 7);
    // The range end cuts an emoticon off.
    const QString s = QStringLiteral(">((");
    // The string still holds all three characters, but the range ends after ">(", so the shorter
    // emoticon is found; with only ">" in range there is none.
    EXPECT_EQ(Emoji::FindEmoticon(s.constData(), s.constData() + 2, &length), 44);
    EXPECT_EQ(Emoji::FindEmoticon(s.constData(), s.constData() + 1, &length), 0);
}

TEST_F(EmojiMatching, SplitListsTheTablesFormOfEveryEmoji) {
    using List = std::vector<std::string>;
    const std::string man = utf8({0x1F468}), woman = utf8({0x1F469});
    struct Case {
        std::string input;
        List expected;
    };
    // The expected text is the table's spelling, not the input's: 263A FE0F loses its selector and
    // 23 20E3 gains one. Of three regional indicators the first two make a flag and the odd one is
    // dropped. Man, joiner, woman has no entry, so both come out singly and the joiner vanishes.
    // Malformed bytes must not hide the emoji between them.
    const Case cases[] = {
        {"", {}},
        {"plain text, no emoji", {}},
        {":-)", {}},  // emoticons are not looked for
        {"a" + utf8({0x1F44D, 0x1F3FB}) + "b" + utf8({0x1F44D}),
         {utf8({0x1F44D, 0x1F3FB}), utf8({0x1F44D})}},
        {utf8({0x1F1EF, 0x1F1F5, 0x1F1EF}), {utf8({0x1F1EF, 0x1F1F5})}},
        {utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}),
         {utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467})}},
        {utf8({0x1F468, 0x200D, 0x1F469}), {man, woman}},
        {utf8({0x263A, 0xFE0F}), {"\xE2\x98\xBA"}},
        {utf8({0x23, 0x20E3}), {utf8({0x23, 0xFE0F, 0x20E3})}},
        {utf8({0x1F600, 0x1F600}), {utf8({0x1F600}), utf8({0x1F600})}},  // duplicates kept
        {"x\xFF" + utf8({0x1F600}) + "\xC3", {utf8({0x1F600})}},         // malformed UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(Emoji::Split(c.input), c.expected) << c.input;
}

TEST_F(EmojiMatching, LocateGivesPositionsInTheInput) {
    // In UTF-16 units, "a" is at 0, the first emoji with its selector at 1 and 2, "b" at 3 and the
    // smiley's pair at 4 and 5.
    const QString s = QStringLiteral("a") + text({0x263A, 0xFE0F}) + QStringLiteral("b") +
                      text({0x1F600});
    const std::vector<Emoji::Match> found = Emoji::Locate(s.constData(), s.constData() + s.size());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].offset, 1);
    // Counts the selector found in the input, although the table's text for this entry has none.
    EXPECT_EQ(found[0].length, 2);
    // Match::index is the plain table index, without the one that Find adds: Find gives 9 for this
    // same emoji.
    EXPECT_EQ(found[0].index, 8);
    EXPECT_EQ(found[1].offset, 4);
    EXPECT_EQ(found[1].length, 2);
    EXPECT_EQ(found[1].index, 0);
}
