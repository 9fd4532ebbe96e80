// Launch statistics: the count and version kept per launch, the four launch events, the thanks
// page after a version change (in version order) and the store page on its launches.
#include "Analytics.h"
#include "ApplicationDirectories.h"
#include "LaunchStatistics.h"
#include "base/Platform.h"
#include "feedback_test_support.h"
#include "isolated_home.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

tralume::test::isolated_home home;

using Feedback::Analytics;
using tralume::test::request_log;
using tralume::test::url_recorder;

const QString thanks = QStringLiteral("http://site.example.test/thanks-for-installing?source=tralume&redirect-locale=de");

class LaunchStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        tralume::test::set_test_application();
        tralume::test::install_test_links();
        tralume::test::clear_test_settings();
        Feedback::detail::forgetRunCount();
    }
    // Event action and the query text from "&el=" on, without the z value.
    static QStringList events(const std::vector<request_log::entry>& sent) {
        QStringList result;
        for (const auto& e : sent) {
            const QString url = QString::fromStdString(e.request.url);
            const int at = url.indexOf(QStringLiteral("&ea="));
            result << url.mid(at + 4).section(QStringLiteral("&z="), 0, 0);
        }
        return result;
    }
    static void store(const QVariant& count, const QString& version) {
        QSettings settings;
        settings.setValue(QStringLiteral("Notification/runCount"), count);
        settings.setValue(QStringLiteral("Notification/lastVersion"), version);
    }

    tralume::test::services_config config{
        QStringLiteral("[Analytics]\nCorvaneCollector=http://127.0.0.1:8018/collect\nTrackingId=UA-T-1\n")};
};

TEST_F(LaunchStatistics, FirstLaunch) {
    request_log log;
    auto service = Analytics::create(log.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid"),
                                     QStringLiteral("FeedbackTest"), QStringLiteral("1.2.3.4"), Analytics::CorvaneBackend);
    url_recorder recorder;
    Feedback::recordApplicationLaunch(true, true);

    const QString platform = QString::fromLatin1(
        QUrl::toPercentEncoding(QStringLiteral("linux-64-") + Base::Platform::version()));
    // The offscreen screen: 800x600 at 100 dots per inch.
    EXPECT_EQ(events(log.take()), (QStringList{"Run&el=First&ev=0", "Platform&el=" + platform,
                                               "Resolution&el=800x600", "LogicalDPI&el=100"}));
    EXPECT_EQ(recorder.opened, QStringList{thanks});
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Notification/runCount")).toInt(), 1);
    EXPECT_EQ(settings.value(QStringLiteral("Notification/lastVersion")).toString(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(Feedback::applicationDirectories(QStringLiteral("FeedbackTest")).value(0).first,
              QStringLiteral("1.2.3.4"));
    EXPECT_EQ(Feedback::runCount(), 1);
}

TEST_F(LaunchStatistics, RunLabelsAndStoredCounts) {
    request_log log;
    auto service = Analytics::create(log.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid"),
                                     QStringLiteral("FeedbackTest"), QStringLiteral("1.2.3.4"), Analytics::CorvaneBackend);
    struct Case {
        QVariant stored;
        QString event;
        int next;
    } cases[] = {
        {-3, "Run&el=First&ev=0", 1},
        {1, "Run&el=Less%20than%2010&ev=1", 2},
        {9, "Run&el=Less%20than%2010&ev=9", 10},
        {10, "Run&el=Less%20than%20100&ev=10", 11},
        {99, "Run&el=Less%20than%20100&ev=99", 100},
        {150, "Run&el=More%20than%20100&ev=150", 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toInt());
        store(c.stored, QStringLiteral("1.2.3.4"));
        Feedback::recordApplicationLaunch(true, true);
        EXPECT_EQ(events(log.take()).value(0), c.event);
        EXPECT_EQ(QSettings().value(QStringLiteral("Notification/runCount")).toInt(), c.next);
    }
    store(-3, QStringLiteral("1.2.3.4"));
    Feedback::detail::forgetRunCount();
    EXPECT_EQ(Feedback::runCount(), 0);
    // Read once per process: later launches do not change it.
    store(7, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(Feedback::runCount(), 0);
}

TEST_F(LaunchStatistics, EventsOnlyWithServiceAndWhenAsked) {
    request_log log;
    {
        auto service = Analytics::create(log.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid"),
                                         QStringLiteral("FeedbackTest"), QStringLiteral("1"), Analytics::CorvaneBackend);
        Feedback::recordApplicationLaunch(false, false);
    }
    // No service any more: counting goes on.
    Feedback::recordApplicationLaunch(false, true);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(QSettings().value(QStringLiteral("Notification/runCount")).toInt(), 2);
}

TEST_F(LaunchStatistics, ThanksPageWhenTheVersionRose) {
    struct Case {
        QString last;
        QString running;
        bool openWhatsNew;
        bool opens;
    } cases[] = {
        {"9.1.0.0", "10.0.0.0", true, true},
        {"3.0.1.936", "3.0.2.1", true, true},
        {"0.0.0.0", "1.0", true, true},
        {"1.2.3.4", "1.2.3.4", true, false},
        {"10.0.0.0", "9.1.0.0", true, false},
        {"9.1.0.0", "10.0.0.0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.last + " -> " + c.running).toStdString());
        tralume::test::set_test_application(c.running);
        store(4, c.last);
        url_recorder recorder;
        Feedback::recordApplicationLaunch(c.openWhatsNew, true);
        EXPECT_EQ(recorder.opened, c.opens ? QStringList{thanks} : QStringList{});
        // The new version and count are stored whether or not the page opened.
        EXPECT_EQ(QSettings().value(QStringLiteral("Notification/lastVersion")).toString(), c.running);
        EXPECT_EQ(QSettings().value(QStringLiteral("Notification/runCount")).toInt(), 5);
    }
}

TEST_F(LaunchStatistics, StorePageOnItsLaunches) {
    url_recorder recorder;
    // Counts that open nothing are armed first: once the last expected page has opened, any
    // page armed before it would have opened too.
    for (int n : {0, 1, 3, 5, 6, 7, 8, 9, 11, 2, 4, 10, 15}) {
        QSettings().setValue(QStringLiteral("Notification/runCount"), n);
        Feedback::detail::forgetRunCount();
        Feedback::scheduleShowOnRunPage();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.opened.isEmpty());  // not at once
    ASSERT_TRUE(recorder.wait_for(4));
    QCoreApplication::processEvents();
    const QString store = QStringLiteral("https://site.example.test/store?source=tralume&redirect-locale=de");
    EXPECT_EQ(recorder.opened, (QStringList{store + "&ui_source=show-on-run-2", store + "&ui_source=show-on-run-4",
                                            store + "&ui_source=show-on-run-10", store + "&ui_source=show-on-run-15"}));
}

// The store link as each armed page reads it when its timer fires, one answer per call.
class queued_store_links : public tralume::test::test_links {
public:
    QStringList answers;
    QString storeUrl() override { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};

TEST_F(LaunchStatistics, NoStorePageWithoutAWebAddressForIt) {
    auto* links = new queued_store_links;
    const QString web = QStringLiteral("https://site.example.test/store?source=tralume");
    // Nothing configured, no scheme, not a web scheme, no host; the last one is the only page.
    links->answers = QStringList{QString(), QStringLiteral("site.example.test/store"),
                                 QStringLiteral("file:///store?x=1"), QStringLiteral("https:///store?x=1"), web};
    Feedback::Links::setInstance(std::unique_ptr<Feedback::Links>(links));
    // Relative addresses have no scheme: the recorder takes those too.
    url_recorder recorder({QString(), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")});
    QSettings().setValue(QStringLiteral("Notification/runCount"), 2);
    for (int armed = 0; armed < 5; ++armed) Feedback::scheduleShowOnRunPage();
    ASSERT_TRUE(recorder.wait_for(1));
    // Armed in one go, the timers fire in order: the page came from the last one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(links->answers.isEmpty());
    EXPECT_EQ(recorder.opened, QStringList{web + "&ui_source=show-on-run-2"});
    tralume::test::install_test_links();
}

}  // namespace
