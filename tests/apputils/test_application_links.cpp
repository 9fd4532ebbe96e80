// The family's links: addresses from the services configuration, parameters on the site pages,
// empty links for what is not configured, and the family instance behind the global links.
#include "ApplicationLinks.h"

#include "feedback/UrlParams.h"
#include "feedback_test_support.h"

#include <gtest/gtest.h>

namespace {

using tralume::test::services_config;

struct ProductLinks : Pelorin::ApplicationLinks {
    QString appcastUrl() override { return {}; }
    QString storeUrl() override { return {}; }
    QString helpCenterUrl() override { return {}; }
    QString messagesUrl() override { return {}; }
    QString crashUploadUrl() override { return {}; }
    QString crashSettingsUrl() override { return {}; }
    QString videoTutorialUrl() override { return {}; }
    QString advertisementUrl() override { return QStringLiteral("ad"); }
    QString custom1() override { return {}; }
    QString custom2() override { return {}; }
};

const QString kConfigured = QStringLiteral(
    "[Links]\nSite=https://family.example.test/\nFeedback=https://feedback.example.test/form?x=1\n"
    "SupportAddress=support@example.test\nFacebook=https://facebook.example.test/pelorin\n"
    "Twitter=https://twitter.example.test/pelorin\nYouTube=https://youtube.example.test/c/1\n"
    "Reddit=https://reddit.example.test/r/pelorin\nInstagram=https://instagram.example.test/pelorin\n");

TEST(ApplicationLinks, FamilyAddressesFromTheConfiguration) {
    services_config config(kConfigured);
    Feedback::UrlParams::initialize(QStringLiteral("tralume"), QStringLiteral("de"));
    ProductLinks links;
    struct Case {
        const char* name;
        QString value;
        QString expected;
    } cases[] = {
        {"site", links.siteUrl(), "https://family.example.test?source=tralume&redirect-locale=de"},
        {"siteRoot", links.plainSiteUrl(), "https://family.example.test"},
        {"siteHome", links.siteRootUrl(), "https://family.example.test/"},
        {"siteIndex", links.siteRootUrl2(), "https://family.example.test/"},
        {"thanksForInstalling", links.thanksForInstallingUrl(),
         "https://family.example.test/thanks-for-installing?source=tralume&redirect-locale=de"},
        {"feedback", links.feedbackUrl(), "https://feedback.example.test/form?x=1&source=tralume&redirect-locale=de"},
        {"supportMail", links.supportMailUrl(), "mailto:support@example.test"},
        {"facebook", links.facebookUrl(), "https://facebook.example.test/pelorin"},
        {"twitter", links.twitterUrl(), "https://twitter.example.test/pelorin"},
        {"youtube", links.youtubeUrl(), "https://youtube.example.test/c/1"},
        {"reddit", links.redditUrl(), "https://reddit.example.test/r/pelorin"},
        {"instagram", links.instagram(), "https://instagram.example.test/pelorin"},
        {"familyWebName", links.familyWebName(), "pelorin"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.toStdString(), c.expected.toStdString()) << c.name;
    EXPECT_TRUE(links.siteUrl().endsWith(QStringLiteral("?source=tralume&redirect-locale=de")))
        << "the locale parameter follows the source";
}

TEST(ApplicationLinks, ParametersFollowTheCurrentLanguage) {
    services_config config(kConfigured);
    ProductLinks links;
    Feedback::UrlParams::initialize(QStringLiteral("tralume"), QStringLiteral("fr"));
    EXPECT_TRUE(links.siteUrl().endsWith(QStringLiteral("redirect-locale=fr")));
    Feedback::UrlParams::initialize(QStringLiteral("tralume"), QStringLiteral("de"));
    EXPECT_TRUE(links.siteUrl().endsWith(QStringLiteral("redirect-locale=de")));
}

TEST(ApplicationLinks, WhatIsNotConfiguredIsEmpty) {
    services_config config(QStringLiteral("[Links]\nSite=\n"));
    Feedback::UrlParams::initialize(QStringLiteral("tralume"), QStringLiteral("de"));
    ProductLinks links;
    for (const QString& value :
         {links.siteUrl(), links.plainSiteUrl(), links.siteRootUrl(), links.thanksForInstallingUrl(),
          links.feedbackUrl(), links.supportMailUrl(), links.facebookUrl(), links.instagram()})
        EXPECT_TRUE(value.isEmpty()) << value.toStdString();
    EXPECT_EQ(links.familyWebName(), QStringLiteral("pelorin"));
}

TEST(ApplicationLinks, InstanceIsTheGlobalFamilyLinks) {
    Feedback::Links::setInstance(nullptr);
    EXPECT_EQ(Pelorin::ApplicationLinks::instance(), nullptr);

    Feedback::Links::setInstance(std::make_unique<tralume::test::test_links>());
    EXPECT_EQ(Pelorin::ApplicationLinks::instance(), nullptr) << "links of another kind";

    Feedback::Links::setInstance(std::make_unique<ProductLinks>());
    ASSERT_NE(Pelorin::ApplicationLinks::instance(), nullptr);
    EXPECT_EQ(Pelorin::ApplicationLinks::instance()->advertisementUrl(), QStringLiteral("ad"));
    Feedback::Links::setInstance(nullptr);
}

}  // namespace
