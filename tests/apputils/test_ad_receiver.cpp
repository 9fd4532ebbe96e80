// The advertisement receiver: what an advertisement shows (its text, banner picture by its
// identifier), what it reports to the analytics, which pages a click opens, and how its
// enabled flag reaches the advertisement service.
#include "AdReceiver.h"

#include "HttpApplicationContext.h"
#include "base/ImageProvider.h"
#include "feedback/Advertisement.h"
#include "feedback/Analytics.h"
#include "feedback_test_support.h"

#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tralume::test::request_log;
using tralume::test::services_config;
using tralume::test::url_recorder;

// Sets the valid flag, which a default-made Ad is left without; that one serves below as the
// absent advertisement. With no banner given, the pixmap is null.
Feedback::Ad makeAd(const QString& id, const QString& url, const QString& text, const QPixmap& banner = QPixmap()) {
    Feedback::Ad ad;
    ad.valid = true;
    ad.id = id;
    ad.url = url;
    ad.text = text;
    ad.banner = banner;
    return ad;
}

// AdReceiver takes no arguments, so it has to find the analytics and the advertisement service by
// itself. The members here are built before a test body creates its receiver and are destroyed
// after it.
class AdReceiverTest : public ::testing::Test {
protected:

    // The hits the analytics sent, each as "action label".
    std::vector<std::string> hits() {
        std::vector<std::string> out;
        // Taking the entries also removes them, so each call returns only the hits since the
        // previous one.
        for (const auto& entry : log.take()) {
            const QString url = QString::fromStdString(entry.request.url);
            // The label must follow the action. In "&ea=Show&el=ad-1&" ea is 0 and el is 8, so
            // four characters from position 4 give "Show". The next ampersand is at 16, so four
            // characters from position 12 give "ad-1".
            const int ea = url.indexOf(QStringLiteral("&ea="));
            const int el = url.indexOf(QStringLiteral("&el="));
            // The search starts one past el to skip the ampersand that opens "&el=" itself.
            const int end = url.indexOf(QLatin1Char('&'), el + 1);
            out.push_back(url.mid(ea + 4, el - ea - 4).toStdString() + " " + url.mid(el + 4, end - el - 4).toStdString());
            EXPECT_TRUE(url.contains(QStringLiteral("&ec=Advertisement&"))) << url.toStdString();
        }
        return out;
    }

    // Comes first because members are initialized in order: the configuration must be in place
    // when the analytics are created.
    services_config config{QStringLiteral("[Analytics]\nCorvaneCollector=http://127.0.0.1:9/collect\n")};
    // The analytics send through this log's sender, and hits() reads the requests back from it.
    request_log log;
    QSharedPointer<Feedback::Analytics> analytics =
        Feedback::Analytics::create(log.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid"),
                                    QStringLiteral("Tralume Test"), QStringLiteral("1.0"), Feedback::Analytics::CorvaneBackend);
    corvane::http::HttpApplicationContext context;
    // No feed address: the service stays idle and the test emits what it would deliver.
    QSharedPointer<Feedback::Advertisement> advertisement =
        Feedback::Advertisement::create(context, QStringLiteral("tralume"), QStringLiteral("1.0"), QString());
    // Refers to the object that the pointer above owns, so it must be declared after that pointer.
    Feedback::Advertisement& service = *advertisement;
};

TEST_F(AdReceiverTest, AdvertisementWithAndWithoutBanner) {
    AppUtils::Qml::AdReceiver receiver;
    QSignalSpy received(&receiver, &AppUtils::Qml::AdReceiver::advertisementReceived);

    QPixmap banner(40, 10);
    banner.fill(Qt::red);
    // The test plays the service's part here and emits its signal directly.
    emit service.retreived(makeAd(QStringLiteral("ad-1"), QStringLiteral("https://ads.example.test/a"),
                                  QStringLiteral("Try it"), banner));
    ASSERT_EQ(received.count(), 1);
    // The signal carries the address, the text and the banner's identifier, in that order.
    EXPECT_EQ(received[0][0].toString(), QStringLiteral("https://ads.example.test/a"));
    EXPECT_EQ(received[0][1].toString(), QStringLiteral("Try it"));
    EXPECT_EQ(received[0][2].toString(), QStringLiteral("ad-1"));
    QSize size;
    // The identifier from the signal is the key to the picture. An empty requested size gives the
    // banner back at its own 40x10.
    EXPECT_EQ(receiver.bannerProvider()->requestPixmap(QStringLiteral("ad-1"), &size, QSize()).size(), QSize(40, 10));
    // The arrival alone is reported as "Show", with the advertisement's identifier as the label;
    // no click is needed.
    EXPECT_EQ(hits(), std::vector<std::string>{"Show ad-1"});

    emit service.retreived(makeAd(QStringLiteral("ad-2"), QStringLiteral("https://ads.example.test/b"),
                                  QStringLiteral("Text only")));
    ASSERT_EQ(received.count(), 2);
    // The third argument names a banner and not the advertisement: it is empty here although the
    // identifier is "ad-2", which the analytics still report below.
    EXPECT_TRUE(received[1][2].toString().isEmpty()) << "no banner: the view shows the link alone";
    EXPECT_FALSE(receiver.bannerProvider()->containsPixmap(QStringLiteral("ad-2")));
    EXPECT_EQ(hits(), std::vector<std::string>{"Show ad-2"});
}

// The feed's text goes on as it is, for the view to show as plain text: no markup is made
// around it that the feed's values could break out of.
TEST_F(AdReceiverTest, TheFeedsTextGoesOnAsItIs) {
    AppUtils::Qml::AdReceiver receiver;
    QSignalSpy received(&receiver, &AppUtils::Qml::AdReceiver::advertisementReceived);
    // Both values hold quotes, angle brackets and ampersands, so escaping or unescaping along the
    // way would change them.
    emit service.retreived(makeAd(QStringLiteral("x"), QStringLiteral("https://a.test/?q=\"><script>&b=1"),
                                  QStringLiteral("<img src=x onerror=y> & more")));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].toString(), QStringLiteral("https://a.test/?q=\"><script>&b=1"));
    EXPECT_EQ(received[0][1].toString(), QStringLiteral("<img src=x onerror=y> & more"));
}

TEST_F(AdReceiverTest, AbsentAdvertisementChangesNothing) {
    AppUtils::Qml::AdReceiver receiver;
    QSignalSpy received(&receiver, &AppUtils::Qml::AdReceiver::advertisementReceived);
    url_recorder urls;
    emit service.retreived(makeAd(QStringLiteral("kept"), QStringLiteral("https://ads.example.test/kept"),
                                  QStringLiteral("Kept")));
    // Discards the "Show" of the first advertisement, so the check below sees only what the absent
    // one causes.
    hits();
    emit service.retreived(Feedback::Ad());
    EXPECT_EQ(received.count(), 1);
    EXPECT_TRUE(hits().empty());
    // The click goes to the last advertisement that was present, so an absent one must not clear
    // the stored address.
    receiver.showAdvertisement();
    ASSERT_TRUE(urls.wait_for(1));
    EXPECT_EQ(urls.opened, QStringList{QStringLiteral("https://ads.example.test/kept")}) << "the earlier one stays";
    EXPECT_EQ(hits(), std::vector<std::string>{"Click kept"});
}

TEST_F(AdReceiverTest, ClickOpensOnlyWebPages) {
    // The recorder is given the refused schemes as well, so that opening one of them would be
    // recorded and upset the count at the end.
    url_recorder urls({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto"),
                       QStringLiteral("javascript")});
    AppUtils::Qml::AdReceiver receiver;
    receiver.showAdvertisement();
    EXPECT_TRUE(hits().empty()) << "before any advertisement: no page, no analytics";

    struct Case {
        const char* url;
        bool opened;
    } cases[] = {{"http://ads.example.test/p", true},
                 {"HTTPS://ads.example.test/p", true},
                 {"file:///etc/passwd", false},
                 {"mailto:x@example.test", false},
                 {"javascript:alert(1)", false},
                 {"/usr/bin/xterm", false},
                 // Web addresses without a host leave the browser to guess one.
                 {"https:evil.example.test", false},
                 {"https:/evil.example.test", false},
                 {"http:evil.example.test", false},
                 {"https:///evil", false},
                 {"", false}};
    // A running total, because the recorder keeps the addresses of earlier rows.
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        emit service.retreived(makeAd(QStringLiteral("id"), QString::fromUtf8(c.url), QStringLiteral("t")));
        // Drops what the arrival reported, so that only the click is looked at below.
        hits();
        receiver.showAdvertisement();
        if (c.opened) {
            ++opened;
            ASSERT_TRUE(urls.wait_for(opened));
            EXPECT_EQ(hits(), std::vector<std::string>{"Click id"});
        } else {
            // A refused click is not reported either: the analytics count pages opened, not
            // attempts.
            EXPECT_TRUE(hits().empty());
        }
    }
    // Checked once more after the last row, so a refused address that was opened late is still
    // noticed.
    EXPECT_EQ(urls.opened.size(), opened);
}

TEST_F(AdReceiverTest, EnabledFlagReachesTheServiceOncePerChange) {
    AppUtils::Qml::AdReceiver receiver;
    QSignalSpy changes(&receiver, &AppUtils::Qml::AdReceiver::advertisementEnabledChanged);
    QSignalSpy visibility(&service, &Feedback::Advertisement::visibleChanged);
    EXPECT_FALSE(receiver.advertisementEnabled());
    // Brings the service in line with the receiver's flag, which starts as false. This call makes
    // the first of the two visibility changes counted below, and the receiver's own call makes the
    // second.
    service.setVisible(false);
    // Set by name through the property system, as QML does, which also proves that the property
    // can be written.
    receiver.setProperty("advertisementEnabled", true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(service.isVisible());
    EXPECT_EQ(visibility.count(), 2);

    receiver.setAdvertisementEnabled(false);
    receiver.setAdvertisementEnabled(false);
    EXPECT_EQ(changes.count(), 2) << "false twice emits once";
    EXPECT_FALSE(service.isVisible());
    EXPECT_EQ(visibility.count(), 3);

    // The service as the view closed it: the receiver's own flag alone decides what it passes.
    service.setVisible(true);
    receiver.setAdvertisementEnabled(false);
    EXPECT_TRUE(service.isVisible()) << "an unchanged flag is not passed on";
}

TEST_F(AdReceiverTest, ReceiverIsAQmlPropertyValue) {
    AppUtils::Qml::AdReceiver receiver;
    // Looked up by name before fromValue is used, because fromValue would register the type itself
    // and hide a missing registration.
    EXPECT_NE(QMetaType::type("AppUtils::Qml::AdReceiver *"), QMetaType::UnknownType);
    const QVariant value = QVariant::fromValue(&receiver);
    EXPECT_EQ(value.value<AppUtils::Qml::AdReceiver*>(), &receiver);
}

}  // namespace

