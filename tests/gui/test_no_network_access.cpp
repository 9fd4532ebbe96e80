// The windows' engines refuse every network request, over http as over https, each with one escaped log line naming the address without its credentials, query or fragment.
#include "NoNetworkAccess.h"

#include "trivial_log_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs events until the reply has told its end.
bool endsWithin(QNetworkReply& reply) {
    bool ended = false;
    QObject::connect(&reply, &QNetworkReply::finished, [&ended] { ended = true; });
    QElapsedTimer limit;
    limit.start();
    while (!ended && limit.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ended;
}

TEST(NoNetworkAccess, EveryRequestIsRefusedWithOneEscapedLogLine) {
    QQmlEngine engine;
    Mvvm::Qml::denyNetworkAccess(&engine);
    QNetworkAccessManager* manager = engine.networkAccessManager();
    ASSERT_TRUE(manager);
    // 127.0.0.1:9 answers nobody: a request let through would end with another error.
    struct Case {
        QString url;
        std::string logged;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:9/line\u2028break.png"), "http://127.0.0.1:9/line\\u2028break.png"},
        {QStringLiteral("https://127.0.0.1:9/csi\u009b31m.png?q=1#f"), "https://127.0.0.1:9/csi\\u009b31m.png"},
        {QStringLiteral("https://user:secret@127.0.0.1:9/rlo\u202egnp.png"), "https://127.0.0.1:9/rlo\\u202egnp.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        tralume::test::trivial_log_capture log;
        QScopedPointer<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(c.url))));
        ASSERT_TRUE(endsWithin(*reply));
        EXPECT_EQ(reply->error(), QNetworkReply::ContentAccessDenied) << reply->errorString().toStdString();
        int refusals = 0;
        for (const tralume::test::log_line& line : log.lines()) {
            if (line.message.find("A window asked for") == std::string::npos) continue;
            ++refusals;
            EXPECT_EQ(line.message, "A window asked for " + c.logged + ", refused: the windows do not use the network");
            EXPECT_EQ(line.severity, 3) << "warning";
        }
        EXPECT_EQ(refusals, 1);
    }
}

}  // namespace
