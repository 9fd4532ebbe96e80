// Analytics hits: the exact request each event or screen view hands over, per backend set,
// with the escapes, headers and cache buster, and nothing at all without a service or collector.
#include "Analytics.h"
#include "feedback_test_support.h"
#include "isolated_home.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Checks the requests analytics hits turn into by recording them instead of talking to a
// collector. Each test normally puts a services configuration in place, creates a service on the
// sender of a request log, reports events or screen views through the static calls, and takes the
// recorded requests out of the log to compare them. The static calls reach whichever service was
// created last and is still alive, so a test must hold the pointer it got from the creation for as
// long as it expects hits. The random z parameter is cut off and range-checked before URLs are
// compared.
tralume::test::isolated_home home;

using Feedback::Analytics;
using tralume::test::request_log;
using tralume::test::services_config;

// The two collectors differ only in their port, which is how a recorded URL shows which of them it
// was meant for.
const QString maker = QStringLiteral("http://127.0.0.1:8018/collect");
const QString outside = QStringLiteral("http://127.0.0.1:8019/collect");

QString twoCollectors() {
    return QStringLiteral("[Analytics]\nCorvaneCollector=%1\nGoogleCollector=%2\nTrackingId=UA-T-1\n").arg(maker, outside);
}

// The spaces and the ampersand in the application name and version are there to show in the
// expected URLs how each of them is written. The log must outlive the service, so tests declare it
// first.
QSharedPointer<Analytics> makeService(request_log& log, Analytics::Backends backends = Analytics::CorvaneBackend) {
    return Analytics::create(log.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid-1"),
                             QStringLiteral("Tralume Test"), QStringLiteral("1.2 beta&x"), backends);
}

// The URL without its z value, which is checked to be a number in 0..32767 and returned.
std::string withoutZ(const std::string& url, int* z) {
    // Anchored at the end, so z has to be the last parameter, and a z anywhere else is left in the
    // URL for the comparison to catch.
    static const QRegularExpression tail(QStringLiteral("&z=(\\d+)$"));
    const QString text = QString::fromStdString(url);
    const auto match = tail.match(text);
    EXPECT_TRUE(match.hasMatch()) << url;
    // EXPECT_TRUE records a failure but goes on, so the missing match is handled here, and the
    // caller's z keeps the value it had.
    if (!match.hasMatch()) return url;
    *z = match.captured(1).toInt();
    EXPECT_GE(*z, 0);
    EXPECT_LE(*z, 32767);
    return text.left(match.capturedStart()).toStdString();
}

// What every event of makeService starts with under the first collector. The name appears
// percent-encoded, the version as it was given.
const std::string prefix =
    "http://127.0.0.1:8018/collect?v=1&tid=UA-T-1&cid=cid-1&t=event&an=Tralume%20Test&av=1.2 beta&x";

struct EventCase {
    const char* name;
    QString category;
    QString action;
    QString label;
    // None and 0 are different: none leaves the ev parameter out, 0 sends ev=0.
    boost::optional<int> value;
    std::string query;  // after the common prefix, before z
};

TEST(Analytics, EventHitCarriesEveryParameterInOrder) {
    services_config config(twoCollectors());
    request_log log;
    auto service = makeService(log);
    // An empty label drops its parameter, while an empty category or action still appears with
    // nothing after the equals sign. The placeholder case guards against building the query by
    // successive substitution, where a %2 inside one field could be replaced by the next field;
    // each must arrive as %25 and its digit.
    const EventCase cases[] = {
        {"run", "Application", "Run", "Less than 10", 5, "&ec=Application&ea=Run&el=Less%20than%2010&ev=5"},
        {"escapes", "Application", "Run", QStringLiteral("a /\u00e9"), boost::none,
         "&ec=Application&ea=Run&el=a%20%2F%C3%A9"},
        {"placeholder in category", "%1", "%2 act", "%3", boost::none, "&ec=%251&ea=%252%20act&el=%253"},
        {"zero value", "Application", "Run", "", 0, "&ec=Application&ea=Run&ev=0"},
        {"negative value", "Application", "Run", "", -3, "&ec=Application&ea=Run&ev=-3"},
        {"empty fields", "", "", "", boost::none, "&ec=&ea="},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Analytics::addEvent(c.category, c.action, c.label, c.value);
        // Taking must also empty the log, or the second case would find two requests.
        const auto sent = log.take();
        ASSERT_EQ(sent.size(), 1u);
        int z = -1;
        EXPECT_EQ(withoutZ(sent[0].request.url, &z), prefix + c.query);
        EXPECT_TRUE(sent[0].async);
        EXPECT_EQ(sent[0].request.method, boost::beast::http::verb::get);
        // The whole header list is compared, so an additional header fails the test as much as a
        // missing one.
        const corvane::http::HttpHeaders headers{{"User-Agent", "corvane-analytics"},
                                                 {"Cache-Control", "no-cache, no-store"}};
        EXPECT_EQ(sent[0].request.headers, headers);
        EXPECT_TRUE(sent[0].request.cookies.empty());
        EXPECT_TRUE(sent[0].request.body.empty());
    }
}

TEST(Analytics, ScreenViewAndSynchronousHits) {
    services_config config(twoCollectors());
    request_log log;
    auto service = makeService(log);
    // The false asks for a synchronous hit, which the log shows as async being false.
    Analytics::addScreenView(QStringLiteral("Main View"), false);
    const auto sent = log.take();
    ASSERT_EQ(sent.size(), 1u);
    int z = -1;
    EXPECT_EQ(withoutZ(sent[0].request.url, &z),
              "http://127.0.0.1:8018/collect?v=1&tid=UA-T-1&cid=cid-1&t=screenview&an=Tralume%20Test&av=1.2 "
              "beta&x&cd=Main%20View");
    EXPECT_FALSE(sent[0].async);
}

TEST(Analytics, BackendsChooseTheCollectorsMakerFirstWithOneZ) {
    services_config config(twoCollectors());
    struct Case {
        Analytics::Backends backends;
        QStringList endpoints;
    } cases[] = {
        {Analytics::Backends(), {}},
        {Analytics::CorvaneBackend, {maker}},
        {Analytics::GoogleBackend, {outside}},
        {Analytics::CorvaneBackend | Analytics::GoogleBackend, {maker, outside}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.backends));
        // A log and a service per case, so hits of one backend set cannot be counted for the next.
        // The service is declared later and therefore destroyed first.
        request_log log;
        auto service = makeService(log, c.backends);
        EXPECT_EQ(service->endpoints(), c.endpoints);
        Analytics::addEvent(QStringLiteral("c"), QStringLiteral("a"));
        const auto sent = log.take();
        ASSERT_EQ(sent.size(), static_cast<size_t>(c.endpoints.size()));
        std::set<int> zs;
        for (size_t i = 0; i < sent.size(); ++i) {
            // The part before the question mark is the collector's address, and comparing by index
            // also fixes the order of sending.
            EXPECT_EQ(QString::fromStdString(sent[i].request.url).section(QLatin1Char('?'), 0, 0), c.endpoints[int(i)]);
            int z = -1;
            withoutZ(sent[i].request.url, &z);
            zs.insert(z);
        }
        // The set folds equal values together, so one element means both collectors got the same
        // z. Without backends there is no hit and the set is rightly empty.
        if (!sent.empty()) EXPECT_EQ(zs.size(), 1u);
    }
}

TEST(Analytics, NothingIsSentWithoutCollectorOrService) {
    request_log log;
    {
        // An empty configuration: both collectors drop out.
        services_config config(QStringLiteral("[Analytics]\nCorvaneCollector=\nGoogleCollector=\n"));
        // Both backends are asked for, so the empty endpoint list can only come from the
        // configuration.
        auto service = makeService(log, Analytics::CorvaneBackend | Analytics::GoogleBackend);
        EXPECT_TRUE(service->endpoints().isEmpty());
        Analytics::addEvent(QStringLiteral("c"), QStringLiteral("a"));
        Analytics::addScreenView(QStringLiteral("v"));
    }
    {
        // No configuration file at all.
        qputenv("TRALUME_SERVICES_CONFIG", "/nonexistent/services.ini");
        auto service = makeService(log, Analytics::CorvaneBackend | Analytics::GoogleBackend);
        EXPECT_TRUE(service->endpoints().isEmpty());
        // Removed again so that the missing path does not stay in the environment for what
        // follows.
        qunsetenv("TRALUME_SERVICES_CONFIG");
    }
    services_config config(twoCollectors());
    auto service = makeService(log);
    EXPECT_EQ(Analytics::instance(), service.data());
    // The test holds the only strong reference, and the global access does not keep the service
    // alive by itself.
    service.reset();
    // The last strong reference is gone: the global instance reads as empty.
    EXPECT_EQ(Analytics::instance(), nullptr);
    Analytics::addEvent(QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("l"), 1);
    Analytics::addScreenView(QStringLiteral("v"));
    // The log was shared by all the parts above, so this one check covers the hits attempted in
    // each of them.
    EXPECT_TRUE(log.take().empty());
}

TEST(Analytics, SecondCreateTakesOverTheHits) {
    services_config config(twoCollectors());
    request_log first;
    request_log second;
    auto a = makeService(first);
    auto b = makeService(second);
    // The first service is still alive here, so only the later creation explains why its log stays
    // empty.
    Analytics::addEvent(QStringLiteral("c"), QStringLiteral("a"));
    EXPECT_TRUE(first.take().empty());
    EXPECT_EQ(second.take().size(), 1u);
}

TEST(Analytics, ShortFormsThroughTheMetaObject) {
    services_config config(twoCollectors());
    request_log log;
    auto service = makeService(log);
    // The call is looked up at run time by name and argument types, and returns false when no
    // method takes exactly these. It therefore proves that the forms without the optional
    // arguments are known to the meta object, as callers outside C++ need.
    ASSERT_TRUE(QMetaObject::invokeMethod(service.data(), "addEvent", Q_ARG(QString, QStringLiteral("Update")),
                                          Q_ARG(QString, QStringLiteral("Started"))));
    ASSERT_TRUE(QMetaObject::invokeMethod(service.data(), "addScreenView", Q_ARG(QString, QStringLiteral("S"))));
    const auto sent = log.take();
    ASSERT_EQ(sent.size(), 2u);
    int z = -1;
    EXPECT_EQ(withoutZ(sent[0].request.url, &z), prefix + "&ec=Update&ea=Started");
    EXPECT_TRUE(sent[0].async);
    EXPECT_NE(sent[1].request.url.find("&t=screenview&"), std::string::npos);
}

TEST(Analytics, HitsFromManyThreads) {
    services_config config(twoCollectors());
    request_log log;
    auto service = makeService(log, Analytics::CorvaneBackend | Analytics::GoogleBackend);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) Analytics::addEvent(QStringLiteral("c"), QStringLiteral("a"), {}, i);
        });
    // All threads must have finished before the log is read, or hits still under way would be
    // missing from the count.
    for (auto& thread : threads) thread.join();
    const auto sent = log.take();
    // 4 threads with 50 events each make 200 events, and each goes to 2 collectors.
    EXPECT_EQ(sent.size(), 400u);
    // Every cache buster of every thread's generator stays within 0..32767.
    for (const auto& e : sent) {
        int z = -1;
        // Called for its checks on z alone; the shortened URL is not needed.
        withoutZ(e.request.url, &z);
    }
}

}  // namespace
