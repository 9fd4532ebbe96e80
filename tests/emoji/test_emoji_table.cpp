// The generated emoji table as Emoji::Init builds it.
#include "emoji_test_util.h"

#include <gtest/gtest.h>

#include <QSet>

#include <set>
#include <vector>

using namespace emoji_test;

namespace {

class EmojiTable : public ::testing::Test {
protected:
    // Runs once before the first test of this fixture, so the tests share one table and may
    // compare entries by address.
    static void SetUpTestSuite() { Emoji::Init(); }
};

// toUcs4 joins surrogate pairs, so the result has one element per code point: U+1F600 is two
// QChars in the string but one element here.
std::vector<char32_t> codePoints(const QString& s) {
    std::vector<char32_t> out;
    for (uint c : s.toUcs4())
        out.push_back(c);
    return out;
}

QString withoutSelectors(QString s) { return s.remove(QChar(0xFE0F)); }

// The order matters: the tone at position k belongs to the variant k + 1 places after its base.
constexpr char32_t kSkinTones[] = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF};

}  // namespace

TEST_F(EmojiTable, InitTwiceKeepsTheSameEntries) {
    const Emoji::Entry* first = Emoji::At(0);
    const Emoji::Entry* variant = Emoji::At(97);
    Emoji::Init();
    // Addresses are compared, not texts, so a second Init that rebuilt the entries elsewhere would
    // fail even with equal content.
    EXPECT_EQ(Emoji::At(0), first);
    EXPECT_EQ(Emoji::At(97), variant);
    EXPECT_EQ(variant->parent, Emoji::At(96));
    EXPECT_TRUE(Emoji::At(96)->hasVariants);
    EXPECT_EQ(Emoji::At(96)->parent, nullptr);
    // Valid indexes run from 0 to 2167. Null on both sides of that range is what ends the `At(i)`
    // loops in the tests below.
    EXPECT_NE(Emoji::At(2167), nullptr);
    EXPECT_EQ(Emoji::At(2168), nullptr);
    EXPECT_EQ(Emoji::At(-1), nullptr);
}

TEST_F(EmojiTable, FixedEntries) {
    struct Case {
        int index;
        QString text;
    };
    const Case cases[] = {
        {0, text({0x1F600})},
        {8, text({0x263A})},
        {96, text({0x1F450})},
        {101, text({0x1F450, 0x1F3FF})},
        {408, text({0x1F575, 0xFE0F, 0x200D, 0x2640, 0xFE0F})},
        {409, text({0x1F575, 0x1F3FB, 0xFE0F, 0x200D, 0x2640, 0xFE0F})},
        {1643, text({0x2764})},
        {1782, text({0x30, 0xFE0F, 0x20E3})},
        {1791, text({0x39, 0xFE0F, 0x20E3})},
        {1794, text({0x23, 0xFE0F, 0x20E3})},
        {1795, text({0x2A, 0xFE0F, 0x20E3})},
        {1919, text({0x1F3F3, 0xFE0F, 0x200D, 0x1F308})},
        {1920, text({0x1F1E6, 0x1F1EB})},  // Afghanistan
        {1921, text({0x1F1E6, 0x1F1FD})},  // Aland Islands
        {2031, text({0x1F1EF, 0x1F1F5})},  // Japan, then the crossed flags
        {2032, text({0x1F38C})},
        {2167, text({0x1F1FF, 0x1F1FC})},  // Zimbabwe
    };
    for (const Case& c : cases) {
        const Emoji::Entry* e = Emoji::At(c.index);
        // A null entry has to end the test here, because the next line dereferences it.
        ASSERT_NE(e, nullptr) << c.index;
        EXPECT_EQ(e->text, c.text) << c.index;
    }
    // A row holds 40 cells, so index 96 is 2 * 40 + 16 and index 2167 is 54 * 40 + 7.
    EXPECT_EQ(Emoji::At(96)->column, 16);
    EXPECT_EQ(Emoji::At(96)->row, 2);
    EXPECT_EQ(Emoji::At(2167)->column, 7);
    EXPECT_EQ(Emoji::At(2167)->row, 54);
    // size() counts UTF-16 units: U+263A fits in one, and the keycap at 1794 needs three (U+0023,
    // U+FE0F, U+20E3).
    EXPECT_EQ(Emoji::At(8)->text.size(), 1);
    EXPECT_EQ(Emoji::At(1794)->text.size(), 3);
    EXPECT_TRUE(Emoji::At(8)->flagA);
    EXPECT_TRUE(Emoji::At(1643)->flagA);
}

TEST_F(EmojiTable, RecordsFollowTheirInvariants) {
    int bases = 0, variants = 0, flagged = 0, units = 0;
    QSet<QString> texts, stripped;
    for (int i = 0; const Emoji::Entry* e = Emoji::At(i); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e->column + 40 * e->row, i);
        // Without this bound the sum above would also accept column 56 in row 1 for index 96.
        EXPECT_LT(e->column, 40);
        units += e->text.size();
        EXPECT_GE(e->text.size(), 1);
        EXPECT_LE(e->text.size(), 11);
        texts.insert(e->text);
        stripped.insert(withoutSelectors(e->text));
        if (e->flagA) {
            ++flagged;
            EXPECT_EQ(e->text.toUcs4().size(), 1) << "flagA only marks single code points";
        }
        // A variant has no variants of its own, so parent links are one level deep.
        if (e->parent) {
            ++variants;
            EXPECT_FALSE(e->flagA || e->hasVariants);
        }
        if (!e->hasVariants)
            continue;
        ++bases;
        // The five variants follow, the tone inserted after the base's first code point.
        const std::vector<char32_t> base = codePoints(e->text);
        for (int k = 0; k < 5; ++k) {
            // Variants sit directly behind their base, so base i owns the indexes i + 1 to i + 5.
            const Emoji::Entry* v = Emoji::At(i + 1 + k);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->parent, e);
            std::vector<char32_t> expected = base;
            // The tone goes in before any U+FE0F or joiner, as in the texts at 408 and 409: 1F575
            // FE0F 200D 2640 FE0F becomes 1F575 1F3FB FE0F 200D 2640 FE0F.
            expected.insert(expected.begin() + 1, kSkinTones[k]);
            EXPECT_EQ(codePoints(v->text), expected);
        }
    }
    EXPECT_EQ(bases, 147);
    // Five for each of the 147 bases. The 2168 - 735 = 1433 records left are the ones Emoji::All()
    // lists.
    EXPECT_EQ(variants, 735);
    EXPECT_EQ(flagged, 131);
    EXPECT_EQ(units, 7584);
    // A set drops duplicates, so this size is reached only if the loop saw 2168 texts and no two
    // were equal.
    EXPECT_EQ(texts.size(), 2168);
    EXPECT_EQ(stripped.size(), 2168) << "texts must differ also without U+FE0F";
}

TEST_F(EmojiTable, ContentStaysWithinUnicode9AndItsSequences) {
    int keycaps = 0, flags = 0, singles = 0;
    bool has1F923 = false, has1F991 = false;
    // Code points that may occur inside a sequence but not as an entry of their own. U+1F926, for
    // instance, is looked up further down only together with a gender sign.
    const std::set<char32_t> neverAlone = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF, 0x2640,
                                           0x2642,  0x2695,  0x23,    0x2A,    0x1F926};
    for (int i = 0; const Emoji::Entry* e = Emoji::At(i); ++i) {
        const std::vector<char32_t> cps = codePoints(e->text);
        for (char32_t c : cps)
            EXPECT_LE(c, 0x1F9C0u) << i;
        if (cps.size() == 1) {
            ++singles;
            EXPECT_EQ(neverAlone.count(cps[0]), 0u) << i;
            EXPECT_FALSE(cps[0] >= 0x1F1E6 && cps[0] <= 0x1F1FF) << i;
            EXPECT_FALSE(cps[0] >= 0x30 && cps[0] <= 0x39) << i;
            has1F923 |= cps[0] == 0x1F923;
            has1F991 |= cps[0] == 0x1F991;
        }
        // The ten digits, U+0023 and U+002A make the 12 keycaps expected below.
        if (cps.size() == 3 && cps[2] == 0x20E3)
            ++keycaps;
        // Two regional indicators form a flag. Flags fill the indexes 1920 to 2167 except 2032,
        // the crossed flags, which gives 248 - 1 = 247.
        if (cps.size() == 2 && cps[0] >= 0x1F1E6 && cps[0] <= 0x1F1FF)
            ++flags;
    }
    EXPECT_EQ(singles, 1072);
    EXPECT_EQ(keycaps, 12);
    EXPECT_EQ(flags, 247);
    EXPECT_TRUE(has1F923 && has1F991);
    // Woman and man only as a couple or kiss of two women or two men.
    EXPECT_EQ(indexOf(text({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F468})), -1);
    EXPECT_NE(indexOf(text({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F469})), -1);
    EXPECT_EQ(indexOf(text({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F466})), -1);
    EXPECT_NE(indexOf(text({0x1F46A})), -1);
    EXPECT_NE(indexOf(text({0x1F441, 0x200D, 0x1F5E8})), -1);
    // Roles: the woman form stands before the single code point, the man form after it.
    const int police = indexOf(text({0x1F46E}));
    // Six places back, because the woman form is followed by its own five tone variants before the
    // single code point comes.
    EXPECT_EQ(Emoji::At(police - 6)->text, text({0x1F46E, 0x200D, 0x2640, 0xFE0F}));
    const int tipping = indexOf(text({0x1F481}));
    EXPECT_EQ(Emoji::At(tipping + 6)->text, text({0x1F481, 0x200D, 0x2642, 0xFE0F}));
    const int facepalm = indexOf(text({0x1F926, 0x200D, 0x2640, 0xFE0F}));
    EXPECT_EQ(Emoji::At(facepalm + 6)->text, text({0x1F926, 0x200D, 0x2642, 0xFE0F}));
}

TEST_F(EmojiTable, CategoriesSliceTheDisplayOrder) {
    const std::vector<const Emoji::Entry*> all = Emoji::All();
    ASSERT_EQ(all.size(), 1433u);
    // The display order lists the entries without a parent, ascending.
    std::vector<const Emoji::Entry*> bases;
    // Rebuilds the expected list from the table itself. Comparing pointers then checks both the
    // order and that All() hands out the table's own entries.
    for (int i = 0; const Emoji::Entry* e = Emoji::At(i); ++i)
        if (!e->parent)
            bases.push_back(e);
    EXPECT_EQ(all, bases);

    // `size` counts entries without a parent, while the record range includes variants: the first
    // category has 291 entries in 896 records, the other 605 being 121 * 5 variants.
    struct Case {
        int size;
        int firstRecord, lastRecord;
        QString first, last;
    };
    const Case cases[] = {
        {291, 0, 895, text({0x1F600}), text({0x2602})},
        {159, 896, 1054, text({0x1F436}), text({0x2614})},
        {86, 1055, 1140, text({0x1F34F}), text({0x1F37D})},
        {80, 1141, 1345, text({0x26BD}), text({0x1F3B0})},
        {119, 1346, 1464, text({0x1F697}), text({0x1F301})},
        {173, 1465, 1642, text({0x231A}), text({0x1F513})},
        {525, 1643, 2167, text({0x2764}), text({0x1F1FF, 0x1F1FC})},
    };
    // Start of the current category within `all`: 0, then 291, then 450. The seven sizes add up to
    // 1433, so the slices cover the list without gap or overlap.
    std::size_t position = 0;
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        const Case& expected = cases[c];
        const std::vector<const Emoji::Entry*> category = Emoji::Category(c);
        EXPECT_EQ(Emoji::CategorySize(c), expected.size);
        // Must hold before the slice is compared, since it keeps the range read from `all` inside
        // its 1433 entries.
        ASSERT_EQ(category.size(), static_cast<std::size_t>(expected.size));
        EXPECT_TRUE(std::equal(category.begin(), category.end(), all.begin() + position));
        EXPECT_EQ(category.front(), Emoji::At(expected.firstRecord));
        EXPECT_EQ(category.front()->text, expected.first);
        EXPECT_EQ(category.back()->text, expected.last);
        // The last record of a category may be a variant of its last entry.
        const Emoji::Entry* lastRecord = Emoji::At(expected.lastRecord);
        EXPECT_TRUE(lastRecord == category.back() || lastRecord->parent == category.back());
        // The next record must not be a variant, or a base would be cut off from its tones. After
        // the last category At(2168) is null, and the && stops there.
        EXPECT_FALSE(Emoji::At(expected.lastRecord + 1) &&
                     Emoji::At(expected.lastRecord + 1)->parent);
        position += category.size();
    }
    // Category numbers outside 0 to 6 give an empty list rather than a failure.
    for (int outside : {7, -1, 100})
        EXPECT_TRUE(Emoji::Category(outside).empty()) << outside;
    for (int outside : {7, -1})
        EXPECT_EQ(Emoji::CategorySize(outside), 0) << outside;
}
