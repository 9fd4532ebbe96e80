// The feedback records are meta types from the moment the application object exists, and
// keep every field through a QVariant.
#include "Ad.h"
#include "FeedbackMetaTypes.h"
#include "Message.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

namespace {


TEST(FeedbackMetaTypes, RegisteredWhenTheApplicationWasBuiltAndOnlyOnce) {
    const char* names[] = {"Feedback::Ad", "Feedback::MessageAction", "Feedback::Message"};
    int ids[3];
    // No call of this test registered them: the application object's start-up routine did.
    for (int i = 0; i < 3; ++i) {
        ids[i] = QMetaType::type(names[i]);
        EXPECT_NE(ids[i], QMetaType::UnknownType) << names[i];
    }
    Feedback::addFeedbackMetaTypesPreRoutine();
    Feedback::registerFeedbackMetaTypes();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(QMetaType::type(names[i]), ids[i]);
    EXPECT_EQ(qMetaTypeId<Feedback::Message>(), ids[2]);
}

TEST(FeedbackMetaTypes, RecordsTravelByValue) {
    Feedback::Message message;
    message.id = QStringLiteral("m1");
    message.content = QStringLiteral("text");
    message.permanent = true;
    message.actions.append({QStringLiteral("Open"), QStringLiteral("http://x")});
    message.attributes.insert(QStringLiteral("k"), QStringLiteral("v"));
    const auto back = QVariant::fromValue(message).value<Feedback::Message>();
    EXPECT_EQ(back.id, message.id);
    EXPECT_TRUE(back.permanent);
    ASSERT_EQ(back.actions.size(), 1);
    EXPECT_EQ(back.actions[0].url, QStringLiteral("http://x"));
    EXPECT_EQ(back.attributes.value(QStringLiteral("k")), QStringLiteral("v"));

    const Feedback::Ad none;
    EXPECT_FALSE(none.valid);
    EXPECT_TRUE(none.banner.isNull());
    Feedback::Ad ad = QVariant::fromValue(Feedback::Ad{true, "id", "u", "t", {}}).value<Feedback::Ad>();
    EXPECT_TRUE(ad.valid);
    EXPECT_EQ(ad.id, QStringLiteral("id"));
}

}  // namespace
