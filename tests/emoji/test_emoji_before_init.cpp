// What the table offers before Emoji::Init; runs alone in its own process.
#include "emoji_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace emoji_test;

TEST(EmojiBeforeInit, TableReadsAreEmptyMatchersWorkAndSplitRefuses) {
    EXPECT_EQ(Emoji::At(0), nullptr);
    EXPECT_TRUE(Emoji::All().empty());
    EXPECT_TRUE(Emoji::Category(0).empty());
    EXPECT_EQ(Emoji::CategorySize(0), 291);

    const QString smile = text({0x1F600});
    int length = 0;
    EXPECT_EQ(find(smile, &length), 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(Emoji::FindEntry(smile.constData(), smile.constData() + smile.size()), nullptr);
    const QString heart = QStringLiteral("<3");
    EXPECT_EQ(Emoji::FindEmoticon(heart.constData(), heart.constData() + 2), 1644);
    EXPECT_EQ(Emoji::FindEmoticonEntry(heart.constData(), heart.constData() + 2), nullptr);

    try {
        Emoji::Split(utf8({0x1F600}));
        FAIL() << "Split must refuse to run before Init";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Should call Emoji::Init() before splitting");
    }

    // A category asked for before Init is not cached empty for the rest of the run.
    Emoji::Init();
    EXPECT_EQ(Emoji::Category(0).size(), 291u);
    EXPECT_EQ(Emoji::Split(utf8({0x1F600})).size(), 1u);
}
