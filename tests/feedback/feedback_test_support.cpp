/*
 * Gives the feedback tests a controlled environment and records what the code under test does in
 * it. The free functions set the application's identity, links and settings. The helper objects
 * hook into Qt or the process environment in their constructors and undo that in their
 * destructors, so each works only while it lives. The waiting methods run the event loop until a
 * count is reached or a minute has passed.
 */
#include "feedback_test_support.h"

#include "UrlParams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace tralume::test {

void set_test_application(const QString& version) {
    QCoreApplication::setOrganizationName(QStringLiteral("TralumeTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackTest"));
    QCoreApplication::setApplicationVersion(version);
}

QString test_links::params(const QString& url) { return Feedback::UrlParams::instance()->addParams(url); }

void install_test_links() {
    Feedback::UrlParams::initialize(QStringLiteral("tralume"), QStringLiteral("de"));
    Feedback::Links::setInstance(std::make_unique<test_links>());
}

void clear_test_settings() {
    // Passing the current version back sets the names and leaves the version alone. The names must
    // come first, as a default QSettings picks its store by them.
    set_test_application(QCoreApplication::applicationVersion());
    QSettings().clear();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QStringLiteral("ApplicationDirectories"))
        .clear();
}

url_recorder::url_recorder(const QStringList& schemes) : schemes_(schemes) {
    // The handler is called by slot name, so `open` has to remain a slot with this spelling.
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
}

url_recorder::~url_recorder() {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

void url_recorder::open(const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); }

bool url_recorder::wait_for(int n) {
    return QTest::qWaitFor([&] { return opened.size() >= n; }, 60000);
}

services_config::services_config(const QString& content) {
    QFile file(path());
    if (file.open(QIODevice::WriteOnly)) file.write(content.toUtf8());
    qputenv("TRALUME_SERVICES_CONFIG", path().toLocal8Bit());
}

services_config::~services_config() { qunsetenv("TRALUME_SERVICES_CONFIG"); }

QString services_config::path() const { return dir_.filePath(QStringLiteral("services.ini")); }

app_call_counter::app_call_counter() { QCoreApplication::instance()->installEventFilter(this); }

app_call_counter::~app_call_counter() { QCoreApplication::instance()->removeEventFilter(this); }

bool app_call_counter::eventFilter(QObject* watched, QEvent* event) {
    // A filter sees the event before it is delivered; returning false lets the call go on to run.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) ++count_;
    return false;
}

bool app_call_counter::wait_for(int n) {
    return QTest::qWaitFor([&] { return count_ >= n; }, 60000);
}

Feedback::Analytics::RequestSender request_log::sender() {
    return [this](const corvane::http::HttpRequestParams& request, bool async) {
        // Senders may be called from several threads. The functor keeps `this`, so the log must
        // outlive it.
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({request, async});
    };
}

std::vector<request_log::entry> request_log::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empties the log under the same lock, so no entry is lost or returned twice.
    return std::exchange(entries_, {});
}

}  // namespace tralume::test
