#pragma once
// Shared parts of the feedback tests: URLs the program opens, a services configuration of the
// test's own and the requests the analytics hand to their sender.
#include "Analytics.h"
#include "qstring_print.h"
#include "Links.h"
#include "HttpTypes.h"

#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages.
namespace tralume::test {

// Empties the test application's settings and the organisation's folder record.
void clear_test_settings();

// Name used by every feedback test for the organisation and application.
void set_test_application(const QString& version = QStringLiteral("1.2.3.4"));

// Records every URL opened through QDesktopServices for the given schemes while it lives.
class url_recorder : public QObject {
    Q_OBJECT
public:
    explicit url_recorder(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                         QStringLiteral("mailto")});
    ~url_recorder() override;
    QStringList opened;
    // Waits (running events) until at least n URLs were opened; false when none came in time.
    bool wait_for(int n);

public slots:
    void open(const QUrl& url);

private:
    QStringList schemes_;
};

// The product's links as a test sets them: site pages through the link parameters.
class test_links : public Feedback::Links {
public:
    QString appcastUrl() override { return QStringLiteral("https://download.example.test/app/appcast/tralume.xml"); }
    QString supportMailUrl() override { return QStringLiteral("mailto:support@example.test"); }
    QString siteUrl() override { return params(QStringLiteral("http://site.example.test")); }
    QString plainSiteUrl() override { return QStringLiteral("http://site.example.test"); }
    QString storeUrl() override { return params(QStringLiteral("https://site.example.test/store")); }
    QString helpCenterUrl() override { return params(QStringLiteral("https://site.example.test/howto/x")); }
    QString thanksForInstallingUrl() override {
        return params(QStringLiteral("http://site.example.test/thanks-for-installing"));
    }
    QString feedbackUrl() override { return params(QStringLiteral("http://feedback.example.test")); }
    QString facebookUrl() override { return {}; }
    QString messagesUrl() override { return {}; }
    QString twitterUrl() override { return {}; }
    QString youtubeUrl() override { return {}; }
    QString redditUrl() override { return {}; }
    QString siteRootUrl() override { return plainSiteUrl() + QLatin1Char('/'); }
    QString siteRootUrl2() override { return siteRootUrl(); }
    QString familyWebName() override { return QStringLiteral("pelorin"); }
    QString crashUploadUrl() override { return {}; }
    QString crashSettingsUrl() override { return {}; }

private:
    static QString params(const QString& url);
};

// Installs test_links and the link parameters (source "tralume", language "de").
void install_test_links();

// A services.ini of the test named by TRALUME_SERVICES_CONFIG while it lives.
class services_config {
public:
    explicit services_config(const QString& content);
    ~services_config();
    QString path() const;

private:
    QTemporaryDir dir_;
};

// Counts the calls posted to the application object (queued functors) once each has run:
// the feed services hand their results over that way, so a test can wait for a result that
// must change nothing.
class app_call_counter : public QObject {
public:
    app_call_counter();
    ~app_call_counter() override;
    // Outside event processing every call seen has also run.
    int count() const { return count_; }
    // Runs events until `n` calls have run in all; false when they did not come in time.
    bool wait_for(int n);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
};

// What the analytics hand over, in order, from any thread.
class request_log {
public:
    struct entry {
        corvane::http::HttpRequestParams request;
        bool async;
    };
    Feedback::Analytics::RequestSender sender();
    std::vector<entry> take();

private:
    std::mutex mutex_;
    std::vector<entry> entries_;
};

}  // namespace tralume::test
