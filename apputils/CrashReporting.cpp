#include "CrashReporting.h"

#include "CrashReportDatabase.h"
#include "CrashUploader.h"
#include "CrashpadClient.h"

#include "HttpUrl.h"
#include "KrLogText.h"
#include "base/Log.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>

#include <boost/beast/http/error.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace AppUtils {
namespace {

const QString kPlace = QStringLiteral("CrashDump");
const QString kServerUrlKey = QStringLiteral("Crash/ServerUrl");
const QString kVersionKeyKey = QStringLiteral("Crash/AppVersionKey");

// Process-wide, created on first use and kept until exit.
struct CrashState {
    std::mutex mutex;
    std::unique_ptr<crashpad::CrashReportDatabase> database;
    std::unique_ptr<crashpad::CrashpadClient> client;
};

CrashState& state() {
    static CrashState* s = new CrashState;  // outlives every static destructor
    return *s;
}

QString handlerFolder() {
    // Present but empty means the root folder, as an empty value would on every system.
    if (qEnvironmentVariableIsSet("CRASHPAD_PATH")) return qEnvironmentVariable("CRASHPAD_PATH");
    return QCoreApplication::applicationDirPath();
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// An address from outside, for a log line: redacted, on one line.
QString escapedUrl(const QString& url) {
    return QString::fromStdString(corvane::log_escaped(crashpad::RedactedUrl(utf8(url))));
}

// The crash settings are a few hundred bytes and three levels deep: a body past these bounds
// is refused before it is parsed (the size) or as soon as the parser reaches the level (the
// depth), which keeps a hostile answer from costing the request thread seconds and gigabytes.
constexpr std::uint64_t kMaxCrashSettingsBytes = 64 * 1024;
constexpr int kMaxCrashSettingsDepth = 16;
// The document is fetched once at start, in the background: a slow line still brings its
// 64 KiB within a minute, as it does a feed.
constexpr std::int64_t kCrashSettingsTimeLimitMs = 60000;

struct CrashSettings {
    std::string url;
    bool hasKeys = false;
    std::string release;
};

// Throws on a document that is not JSON, not of the expected shape or past the bounds (`cut`:
// the transport stopped reading it there); nothing is stored then.
bool readCrashSettings(std::string body, bool cut, CrashSettings* out) {
    if (cut || body.size() > kMaxCrashSettingsBytes)
        throw std::length_error("the document is larger than " + std::to_string(kMaxCrashSettingsBytes) + " bytes");
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    // The depth of a value is the number of objects and arrays around it.
    const auto boundDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxCrashSettingsDepth)
            throw std::length_error("the document is nested deeper than " + std::to_string(kMaxCrashSettingsDepth) +
                                    " levels");
        return true;
    };
    const nlohmann::json document = nlohmann::json::parse(body, boundDepth);
    if (document.is_null() || document.empty()) return false;
    if (!document.is_object()) throw std::runtime_error("the document is not an object");
    const auto crashpad = document.find("crashpad");
    if (crashpad == document.end()) return false;
    if (!crashpad->is_object()) throw std::runtime_error("\"crashpad\" is not an object");
    if (const auto url = crashpad->find("url"); url != crashpad->end()) out->url = url->get<std::string>();
    if (const auto keys = crashpad->find("keys"); keys != crashpad->end()) {
        if (!keys->is_object()) throw std::runtime_error("\"keys\" is not an object");
        out->hasKeys = true;
        if (const auto release = keys->find("release"); release != keys->end()) out->release = release->get<std::string>();
    }
    return true;
}

}  // namespace

QString redactedUrl(const QString& url) { return QString::fromStdString(crashpad::RedactedUrl(utf8(url))); }

void startCrashHandler(const QString& crashFolder, const QString& uploadUrl, const LogFiles&) {
    CrashState& crash = state();
    std::lock_guard<std::mutex> lock(crash.mutex);
    if (!crash.database) {
        crash.database = crashpad::CrashReportDatabase::Initialize(utf8(crashFolder));
        if (crash.database) crash.database->GetSettings()->SetUploadsEnabled(true);
    }

    const QString folder = handlerFolder();
    QString url = uploadUrl;
    try {
        Base::Log::info(kPlace, QStringLiteral("Starting handler at ") + folder);
        std::map<std::string, std::string> annotations = {{"format", "minidump"}};
        const QSettings settings;
        // An empty key stored by an earlier version counts as none.
        QString versionKey = settings.value(kVersionKeyKey).toString();
        if (versionKey.isEmpty()) versionKey = QStringLiteral("sentry[release]");
        url = settings.value(kServerUrlKey, uploadUrl).toString();
        annotations[utf8(versionKey)] = utf8(QCoreApplication::applicationVersion());
        std::vector<std::string> arguments;
        if (qEnvironmentVariableIsSet("DISABLE_CRASH_LIMITS")) arguments.push_back("--no-rate-limit");
        if (!crash.client) crash.client = std::make_unique<crashpad::CrashpadClient>();
        // The log files stay on this machine: a report carries no attachments.
        const bool started = crash.client->StartHandler(utf8(folder + QStringLiteral("/crashpad_handler")),
                                                        utf8(crashFolder), utf8(crashFolder), utf8(url), annotations,
                                                        {}, arguments, true, false);
        if (!started) {
            Base::Log::error(kPlace, QStringLiteral("Failed to initialize crashpad with parameters handlerPath=") +
                                         folder + QStringLiteral(" dbPath=") + crashFolder +
                                         QStringLiteral(" serverUrl= ") + redactedUrl(url));
        }
    } catch (const std::exception& e) {
        Base::Log::error(kPlace, QStringLiteral("Exception ") + QString::fromUtf8(e.what()) +
                                     QStringLiteral(" caught while initializing crashpad with parameters handlerPath=") +
                                     folder + QStringLiteral(" dbPath=") + crashFolder + QStringLiteral(" serverUrl= ") +
                                     redactedUrl(url));
    }
}

void fetchCrashSettings(const QSharedPointer<corvane::http::HttpRequestDispatcher>& dispatcher, const QString& url) {
    if (!dispatcher || url.isEmpty()) return;
    // The settings name where reports go: they are taken over https only, redirects included.
    if (!corvane::http::isHttpsWithHost(utf8(url))) {
        Base::Log::error(kPlace, QStringLiteral("Crash settings not fetched: the address is not https: ") +
                                     escapedUrl(url));
        return;
    }
    corvane::http::HttpRequestParams request;
    request.url = utf8(url);
    request.httpsOnly = true;
    request.bodyLimit = kMaxCrashSettingsBytes;
    request.timeLimitMs = kCrashSettingsTimeLimitMs;
    dispatcher->postRequest(request, true, [](const corvane::http::HttpResponseData& response) {
        storeCrashSettings(response);
    });
}

void storeCrashSettings(const corvane::http::HttpResponseData& response) {
    // A failed request may carry an error page: it counts as no document at all. One whose
    // body passed the bound was cut there by the transport.
    const bool cut = response.error == boost::beast::http::error::body_limit;
    const std::string body = response.error ? std::string() : response.content;
    CrashSettings values;
    try {
        if (!readCrashSettings(body, cut, &values)) return;
    } catch (const std::exception& e) {
        // The parser quotes what it read: text from the server.
        Base::Log::error(kPlace, QStringLiteral("Failed to read settings ") +
                                     QString::fromStdString(corvane::log_escaped(e.what())));
        return;
    } catch (...) {
        Base::Log::error(kPlace, QStringLiteral("Failed to read settings No diagnostic information available."));
        return;
    }
    QSettings settings;
    const QString url = QString::fromStdString(values.url);
    // The handler sends reports only over https, by the same check; another address (one with
    // a line break is never https) is not kept.
    if (url.isEmpty() || corvane::http::isHttpsWithHost(values.url))
        settings.setValue(kServerUrlKey, url);
    else
        Base::Log::error(kPlace, QStringLiteral("Ignored a crash upload address that is not https: ") + escapedUrl(url));
    if (values.hasKeys) {
        // The key names an annotation: an empty one, or one that is not a single line, would
        // make every report malformed. The default stays then.
        const QString key = QString::fromStdString(values.release);
        if (key.isEmpty() || key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')) ||
            key.contains(QLatin1Char('=')))
            Base::Log::error(kPlace, QStringLiteral("Ignored an unusable crash version key"));
        else
            settings.setValue(kVersionKeyKey, key);
    }
}

}  // namespace AppUtils
