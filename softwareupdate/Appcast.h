#pragma once
// Reading the appcast feed (RSS with Sparkle's elements, read without namespace processing):
// which item is the one update to offer, and what the later qualifying items add to it. The
// feed lists items newest first; the first item that is not newer ends the scan.
#include "ManagerLogger.h"
#include "Patch.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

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

// Items of one feed looked at; the ones after are ignored. A feed lists a few dozen.
constexpr int kMaxAppcastItems = 1000;

// The archive's size when the feed does not state it, and the bounds of its unpacking: far
// above any real package, far below what would fill a disk.
constexpr std::uint64_t kMaxArchiveBytes = 1ull << 30;
constexpr std::uint64_t kMaxUnpackedBytes = 4ull << 30;
constexpr std::uint64_t kMaxUnpackedEntries = 100000;

// A log line takes at most this many bytes of a feed.
constexpr int kAppcastLogPrefix = 256;

// `cut`: the transport stopped reading the feed past the feed gate's bound; it is refused unread.
AppcastOutcome parseAppcast(const QByteArray& bytes, const AppcastQuery& query, ManagerLogger& logger,
                            bool cut = false);

// Archives are fetched over https only: any other address counts as none.
bool isAcceptedArchiveUrl(const QString& url);

// The feed says which archive to install and which digest vouches for it: it is read over
// https, or from a local file named on the command line, never over plain http.
bool isAcceptedAppcastUrl(const QString& url);

}  // namespace SoftwareUpdate
