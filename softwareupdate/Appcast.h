#pragma once
// Reading the appcast feed (RSS with Sparkle's elements, read without namespace processing):
// which item is the one update to offer, and what the later qualifying items add to it. The
// feed lists items newest first; the first item that is not newer ends the scan.
#include "ManagerLogger.h"
#include "Patch.h"

#include <QByteArray>
#include <QString>

namespace SoftwareUpdate {

struct AppcastQuery {
    QString appVersion;
    // Compared with an enclosure's "sparkle:os".
    QString platform;
    bool betaAccessEnabled = false;
    // The version the user skipped; honoured only by silent checks.
    QString skipVersion;
    bool silent = false;
    // The program cannot replace its own files (a folder it may not write): every offer is
    // then manual.
    bool installBlocked = false;
};

struct AppcastOutcome {
    // "can't read xml data", "invalid xml data" or "xml parse exception"; empty on success.
    QString error;
    bool found = false;
    Patch patch;
};

AppcastOutcome parseAppcast(const QByteArray& bytes, const AppcastQuery& query, ManagerLogger& logger);

// Archives are fetched over https only: any other address counts as none.
bool isAcceptedArchiveUrl(const QString& url);

}  // namespace SoftwareUpdate
