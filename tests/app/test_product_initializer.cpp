// The converter's layer of the start-up chain: its links object is installed as soon as the
// initializer exists, its feeds and crash endpoints come from the configured hosts unchanged,
// its pages gain the link parameters at every call, and it sets the alert sound.
#include "TralumeAppInitializer.h"
#include "TralumeApplicationLinks.h"

#include "HttpApplicationContext.h"
#include "feedback/UrlParams.h"
#include "feedback_test_support.h"
#include "isolated_home.h"
#include "notification/UserNotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// One object for the whole program, built during static initialization before a test body runs, so
// the tests share whatever it sets up.
tralume::test::isolated_home home;

// The using-declaration makes initializeServices public here, so a test can run that step by
// itself.
class ProductInitializer : public Tralume::AppInitializer {
public:
    explicit ProductInitializer(corvane::http::HttpApplicationContext* context)
        : Tralume::AppInitializer(QStringLiteral("qrc:/qml/Main.qml"), AppUtils::ApplicationInfo{}, context, {}) {}
    using Pelorin::Qml::AppInitializer::initializeServices;
};

// Store ends in a slash while Site and Download do not, yet the links expected below have exactly
// one slash after the host in either case.
const QString kConfig = QStringLiteral(
    "[Links]\nSite=http://site.test\nStore=https://store.test/\nDownload=https://download.test\n"
    "[Crash]\nUploadUrl=https://crash.test/api/7/minidump?key=secret\n");

TEST(ProductInitializer, InstallsTheConvertersLinksWhenItIsMade) {
    corvane::http::HttpApplicationContext context;
    // The instance is global and an earlier test may have left one. Cleared first, a non-null
    // result can only come from the constructor below.
    Feedback::Links::setInstance(nullptr);
    ProductInitializer first(&context);
    // The cast gives null both when nothing was installed and when the installed object is of
    // another type.
    auto* links = dynamic_cast<Tralume::ApplicationLinks*>(Feedback::Links::instance());
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(Pelorin::ApplicationLinks::instance(), links);
    // Made while the first one is still alive. The check asks only that some instance remains, not
    // which of the two.
    ProductInitializer second(&context);
    EXPECT_NE(Feedback::Links::instance(), nullptr);
}

TEST(ProductLinks, FeedsAndCrashEndpointsComeFromTheConfiguredHosts) {
    // Declared before links, so the configuration is in place when links is made and outlives it.
    tralume::test::services_config config(kConfig);
    Tralume::ApplicationLinks links;
    EXPECT_EQ(links.appcastUrl(), "https://download.test/app/appcast/tralume.xml");
    EXPECT_EQ(links.messagesUrl(), "https://download.test/app/messages/tralume.xml");
    EXPECT_EQ(links.advertisementUrl(), "https://download.test/app/advertisement/tralume.xml");
    EXPECT_EQ(links.crashSettingsUrl(), "https://download.test/app/settings/tralume.crash.json");
    // The upload address is taken whole, path and query included, whereas the crash settings
    // address above is put together from the Download host.
    EXPECT_EQ(links.crashUploadUrl(), "https://crash.test/api/7/minidump?key=secret");
    EXPECT_EQ(links.custom1(), "");
    EXPECT_EQ(links.custom2(), "");
}

TEST(ProductLinks, PagesGainTheLinkParametersAtEveryCall) {
    tralume::test::services_config config(kConfig);
    Tralume::ApplicationLinks links;
    // A static call: the parameters belong to the process and are still set after this test ends.
    Feedback::UrlParams::initialize("tralume", "de");
    const QString store = links.storeUrl();
    EXPECT_EQ(store, "https://store.test/store?source=tralume&redirect-locale=de");
    EXPECT_EQ(links.helpCenterUrl(), "http://site.test/howto/howto-convert-tralume?source=tralume&redirect-locale=de");
    EXPECT_EQ(links.videoTutorialUrl(), "http://site.test/video/how-to-use-tralume?source=tralume&redirect-locale=de");
    Feedback::UrlParams::initialize("tralume", "fr");
    // The string kept from the first call ends in "de", so a link cached inside the object would
    // compare equal and fail here.
    EXPECT_NE(links.storeUrl(), store);  // built anew, never stored
}

TEST(ProductLinks, NothingConfiguredGivesEmptyLinks) {
    // The braces matter: with QString() this line would declare a function instead of an object.
    tralume::test::services_config config(QString{});
    Tralume::ApplicationLinks links;
    // storeUrl is in the list because it gains parameters elsewhere: without a host it must stay
    // empty, not become a bare query.
    for (const QString& link : {links.appcastUrl(), links.messagesUrl(), links.advertisementUrl(),
                                links.crashSettingsUrl(), links.crashUploadUrl(), links.storeUrl()})
        EXPECT_TRUE(link.isEmpty()) << link.toStdString();
}

TEST(ProductInitializer, TheNotificationCentreGetsTheAlertSound) {
    corvane::http::HttpApplicationContext context;
    ProductInitializer product(&context);
    product.initializeServices();
    auto* centre = Notification::ViewModel::UserNotificationCenter::instance();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->alertSound(), ":/audio/alert.wav");
}

}  // namespace
