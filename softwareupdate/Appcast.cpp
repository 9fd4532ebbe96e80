/*
 * Picks the one update to offer out of an appcast feed. parseAppcast passes the bytes through the
 * feed gate, reads them as a document and hands the channel's items in feed order to a Scan. The
 * Scan fills its patch from the first item that qualifies, then only appends the descriptions of
 * later ones, until an item is not newer or the item cap is reached. The outcome carries either an
 * error text, or found with the patch; no error and found false means there is nothing to offer.
 */
#include "Appcast.h"

#include "FeedGate.h"
#include "Version.h"

#include "KrLogText.h"
#include "HttpUrl.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QUrl>

namespace SoftwareUpdate {
namespace {

using corvane::severity_level;

QString childText(const QDomElement& parent, const QString& name) {
    return parent.firstChildElement(name).text();
}

// The conditional version counts only when each of its attributes is "sparkle:beta" and beta
// versions are wanted.
bool conditionalVersionQualifies(const QDomElement& element, bool betaAccessEnabled) {
    // An element without attributes never enters the loop and so qualifies, with or without beta
    // access.
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (name != QLatin1String("sparkle:beta") || !betaAccessEnabled) return false;
    }
    return true;
}

// Falls back to the plain version when the conditional one is absent or does not qualify. The
// result is a null element when the item has neither, which visit tests for.
QDomElement versionElement(const QDomElement& item, bool betaAccessEnabled) {
    const QDomElement conditional = item.firstChildElement(QStringLiteral("sparkle:conditionalVersion"));
    if (!conditional.isNull() && conditionalVersionQualifies(conditional, betaAccessEnabled)) return conditional;
    return item.firstChildElement(QStringLiteral("sparkle:version"));
}

struct Archive {
    QString url, md5, format;
    quint64 length = 0;
};

// The 7z archive when it has an accepted address, else the zip one; an address that is not
// accepted reads as empty.
Archive archiveOf(const QDomElement& enclosure) {
    Archive a;
    a.url = enclosure.attribute(QStringLiteral("sparkle:urlLzma"));
    a.md5 = enclosure.attribute(QStringLiteral("sparkle:md5Lzma"));
    a.format = QStringLiteral("lzma");
    if (!isAcceptedArchiveUrl(a.url)) {
        a.url = enclosure.attribute(QStringLiteral("url"));
        a.md5 = enclosure.attribute(QStringLiteral("md5"));
        a.format = QStringLiteral("zip");
        // The length belongs to the "url" archive; a 7z one has none in the feed.
        bool ok = false;
        const quint64 length = enclosure.attribute(QStringLiteral("length")).toULongLong(&ok);
        // A missing or malformed length becomes 0, which stands for a size the feed does not
        // state.
        a.length = ok ? length : 0;
        // Only the address is cleared; format and digest keep the zip values. The empty address is
        // what makes visit mark the update as manual.
        if (!isAcceptedArchiveUrl(a.url)) a.url.clear();
    }
    return a;
}

// State of one pass over the feed. Until chosen is set, patch may hold parts of an item that was
// then turned down, so it is to be read only when chosen is true.
class Scan {
public:
    explicit Scan(const AppcastQuery& query) : q(query) {}

    // True when `version` is newer than the running one and, for a silent check, than the
    // skipped one.
    bool isOffered(const QString& version) const {
        // The comparison is strict: the running version itself is not offered. With 2.0 running
        // and 2.1 skipped, a silent check refuses 2.1 and accepts 2.2, while a check that is not
        // silent accepts 2.1 too.
        if (!Base::Version::isLess(q.appVersion, version)) return false;
        if (q.silent && !q.skipVersion.isEmpty() && !Base::Version::isLess(q.skipVersion, version)) return false;
        return true;
    }

    // False ends the scan.
    bool visit(const QDomElement& item) {
        const QDomElement versionNode = versionElement(item, q.betaAccessEnabled);
        // An item without a version element is passed over, but an empty or not offered version
        // ends the scan: with the newest first, the items below are older still.
        if (versionNode.isNull()) return true;
        const QString itemVersion = versionNode.text();
        if (itemVersion.isEmpty() || !isOffered(itemVersion)) return false;

        // An enclosure is usable when it fits the platform and its version is offered; it is
        // accepted when the running program also meets its minimum version. Usable without
        // accepted still leads to an offer, but a manual one.
        bool usable = false;
        bool accepted = false;
        QString acceptedUrl;
        for (QDomElement enclosure = item.firstChildElement(QStringLiteral("enclosure")); !enclosure.isNull();
             enclosure = enclosure.nextSiblingElement(QStringLiteral("enclosure"))) {
            const QString os = enclosure.attribute(QStringLiteral("sparkle:os"));
            // An enclosure that names no system fits every platform.
            if (!os.isEmpty() && os != q.platform) continue;
            // The enclosure's own version takes precedence over the item's.
            const QString version = enclosure.attribute(QStringLiteral("sparkle:version"), itemVersion);
            if (!isOffered(version)) continue;
            usable = true;
            // Set before the minimum version check below, so that a manual offer also has a
            // version. A later usable enclosure of the same item overwrites both values.
            if (!chosen) {
                patch.version = version;
                patch.minimumSystemVersion = enclosure.attribute(QStringLiteral("sparkle:minimumSystemVersion"));
            }
            const QString minimumApp = enclosure.attribute(QStringLiteral("sparkle:minimumApplicationVersion"));
            // The running program is too old for this enclosure; a later one in the item may still
            // be accepted.
            if (!minimumApp.isEmpty() && Base::Version::isLess(q.appVersion, minimumApp)) continue;
            const Archive archive = archiveOf(enclosure);
            if (!chosen) {
                patch.archiveUrl = archive.url;
                patch.archiveFormat = archive.format;
                patch.archiveMd5 = archive.md5;
                patch.archiveLength = archive.length;
            }
            accepted = true;
            acceptedUrl = archive.url;
            break;
        }
        // Nothing here for this platform: the item adds no description either, and the scan goes
        // on to older items.
        if (!usable) return true;

        if (!chosen) {
            // Manual when no enclosure was accepted, when the accepted one has no usable address,
            // or when the program cannot replace its files.
            patch.manual = !accepted || acceptedUrl.isEmpty() || q.installBlocked;
            const QDomElement link = item.firstChildElement(QStringLiteral("link"));
            // A manual update needs a page to send the user to.
            if (patch.manual && link.isNull()) return true;
            patch.link = link.text();
            patch.title = childText(item, QStringLiteral("title"));
            patch.pubDate = QDateTime::fromString(childText(item, QStringLiteral("pubDate")), Qt::RFC2822Date);
            chosen = true;
        }
        // Reached by the chosen item and each later usable one. With 1.0 running and a feed of
        // 1.3, 1.2, 1.1 and 1.0, the patch is 1.3 with the descriptions of 1.3, 1.2 and 1.1, and
        // 1.0 ends the scan.
        patch.descriptions.append(childText(item, QStringLiteral("description")));
        return true;
    }

    // A reference, so the query must outlive the scan.
    const AppcastQuery& q;
    Patch patch;
    bool chosen = false;
};

}  // namespace

bool isAcceptedArchiveUrl(const QString& url) { return corvane::http::isHttpsWithHost(url.toStdString()); }

// A file address passes whatever the case of its scheme; everything else must meet the same https
// rule as an archive.
bool isAcceptedAppcastUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && parsed.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) return true;
    return corvane::http::isHttpsWithHost(url.toStdString());
}

AppcastOutcome parseAppcast(const QByteArray& bytes, const AppcastQuery& query, ManagerLogger& logger, bool cut) {
    AppcastOutcome outcome;
    logger.log(severity_level::info, "parsing");
    // The feed comes from outside and may be large: its start only, on one line.
    const QString dump = QStringLiteral("xml data: ") +
                         QString::fromStdString(corvane::log_escaped(bytes.toStdString(), kAppcastLogPrefix));
    const Feedback::FeedText feed =
        Feedback::admitFeed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), cut);
    if (!feed.admitted()) {
        logger.log(severity_level::error, QString::fromStdString(feed.refusal + ", not read"));
        // Bytes that are no XML cannot be read; a document past the gate's bounds is not valid.
        if (feed.unreadable) {
            logger.log(severity_level::trace, dump);
            outcome.error = QStringLiteral("can't read xml data");
        } else {
            outcome.error = QStringLiteral("invalid xml data");
        }
        return outcome;
    }
    try {
        // The gate's node bound keeps the document small; the cap bounds what is looked at.
        QDomDocument document;
        if (!Feedback::readFeedDocument(feed.text, document)) {
            logger.log(severity_level::trace, dump);
            outcome.error = QStringLiteral("can't read xml data");
            return outcome;
        }
        // The root element's name is not checked, only that it has a channel child.
        const QDomElement channel = document.documentElement().firstChildElement(QStringLiteral("channel"));
        if (channel.isNull()) {
            logger.log(severity_level::info, dump);
            outcome.error = QStringLiteral("invalid xml data");
            return outcome;
        }
        Scan scan(query);
        int items = 0;
        for (QDomElement item = channel.firstChildElement(QStringLiteral("item")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("item"))) {
            // Counted before the visit: item 1000 is still looked at, item 1001 logs the warning
            // and stops. What was chosen by then stands.
            if (++items > kMaxAppcastItems) {
                logger.log(severity_level::warning,
                           QStringLiteral("feed lists more than %1 items, the rest is ignored").arg(kMaxAppcastItems));
                break;
            }
            if (!scan.visit(item)) break;
        }
        outcome.found = scan.chosen;
        if (scan.chosen) outcome.patch = scan.patch;
    } catch (...) {
        logger.log(severity_level::trace, dump);
        // Starts from a fresh outcome, so that an error never comes with a half-filled patch.
        outcome = AppcastOutcome();
        outcome.error = QStringLiteral("xml parse exception");
    }
    return outcome;
}

}  // namespace SoftwareUpdate
