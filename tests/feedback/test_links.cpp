// The process-wide links object: replaced and deleted by setInstance, kept when handed over again.
#include "Links.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a real set of addresses. The deletion count lives in the test and is reached
// through a pointer, because it has to be read after the object itself is gone.
struct CountingLinks : Feedback::Links {
    explicit CountingLinks(int* deleted) : deleted(deleted) {}
    ~CountingLinks() override { ++*deleted; }
    QString appcastUrl() override { return {}; }
    QString supportMailUrl() override { return {}; }
    QString siteUrl() override { return {}; }
    QString plainSiteUrl() override { return {}; }
    QString storeUrl() override { return {}; }
    QString helpCenterUrl() override { return {}; }
    QString thanksForInstallingUrl() override { return {}; }
    QString feedbackUrl() override { return {}; }
    QString facebookUrl() override { return {}; }
    QString messagesUrl() override { return {}; }
    QString twitterUrl() override { return {}; }
    QString youtubeUrl() override { return {}; }
    QString redditUrl() override { return {}; }
    QString siteRootUrl() override { return {}; }
    QString siteRootUrl2() override { return {}; }
    QString familyWebName() override { return QStringLiteral("family"); }
    QString crashUploadUrl() override { return {}; }
    QString crashSettingsUrl() override { return {}; }
    int* deleted;
};

TEST(Links, SetInstanceOwnsReplacesAndKeeps) {
    int deletedFirst = 0;
    int deletedSecond = 0;
    Feedback::Links::setInstance(std::make_unique<CountingLinks>(&deletedFirst));
    Feedback::Links* first = Feedback::Links::instance();
    ASSERT_NE(first, nullptr);
    // Handing over the current instance again leaves it alive.
    Feedback::Links::setInstance(std::unique_ptr<Feedback::Links>(first));
    // Zero here means the hand-over did not destroy the object it was given, which the next line
    // still calls through instance().
    EXPECT_EQ(deletedFirst, 0);
    EXPECT_EQ(Feedback::Links::instance()->familyWebName(), QStringLiteral("family"));

    Feedback::Links::setInstance(std::make_unique<CountingLinks>(&deletedSecond));
    EXPECT_EQ(deletedFirst, 1);
    // Only the pointer value is compared, as first no longer points to a live object. The second
    // object was allocated while the first still existed, so the two addresses cannot coincide.
    EXPECT_NE(Feedback::Links::instance(), first);
    // Clearing the instance deletes the second object while deletedSecond is still in scope; its
    // destructor writes to that local.
    Feedback::Links::setInstance(nullptr);
    EXPECT_EQ(deletedSecond, 1);
    EXPECT_EQ(Feedback::Links::instance(), nullptr);
}

}  // namespace
