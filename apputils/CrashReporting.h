#pragma once
// Crash reports: the handler program started early in the start-up, and the crash settings
// (where reports go, under which key the version travels) fetched at every start and stored
// for the next one.
#include "HttpRequestDispatcher.h"
#include "HttpTypes.h"

#include <QSharedPointer>
#include <QString>

#include <unordered_map>

namespace AppUtils {

// Log channel name -> file path.
using LogFiles = std::unordered_map<QString, QString>;

// Opens the crash database at `crashFolder` (a private folder) with uploads on and starts the
// handler found in CRASHPAD_PATH, else beside the program. Never fails the start: a failure is
// logged (the upload URL with its query redacted) and the program goes on without reports.
void startCrashHandler(const QString& crashFolder, const QString& uploadUrl, const LogFiles& logFiles);

// Posts the crash-settings request; storeCrashSettings handles the answer on the dispatcher's
// thread. Nothing is posted for an empty URL, nor (this is logged) for one that is not https
// with a host.
void fetchCrashSettings(const QSharedPointer<corvane::http::HttpRequestDispatcher>& dispatcher, const QString& url);

// Stores "Crash/ServerUrl" (empty, or https with a host) and "Crash/AppVersionKey" from a
// crash-settings document. A failed request counts as an empty body. A document that is not
// JSON or not of the expected shape changes nothing and logs "Failed to read settings " with
// the reason; nothing escapes.
void storeCrashSettings(const corvane::http::HttpResponseData& response);

// The URL with its query (the access key) and password replaced, for log lines.
QString redactedUrl(const QString& url);

}  // namespace AppUtils
