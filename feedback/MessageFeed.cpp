// The message feed's format: which messages of a feed document pass their platform, date,
// version and launch-count conditions, and the records they become.
#include "MessageCenter.h"

#include "FeedGate.h"
#include "base/Version.h"

#include <QDomDocument>
#include <QDomElement>

#include <exception>

namespace Feedback {
namespace {

// Absent and empty attributes are not tested.
bool has(const QDomElement& element, const char* name) {
    // A null element counts as having no attributes, so callers can pass the result of
    // firstChildElement unchecked: a message without the element has no such condition.
    return !element.isNull() && !element.attribute(QLatin1String(name)).isEmpty();
}

QString value(const QDomElement& element, const char* name) { return element.attribute(QLatin1String(name)); }

// Not a number reads as 0.
int number(const QDomElement& element, const char* name) { return value(element, name).toInt(); }

// A message without a platforms element, or with only nameless platform entries, fits every
// platform. Once an entry has a name, one of the names must equal the given platform, ignoring
// case: "windows" alone passes for "Windows" and fails for the others.
bool platformMatches(const QDomElement& message, const QString& platform) {
    const QDomElement platforms = message.firstChildElement(QStringLiteral("platforms"));
    if (platforms.isNull()) return true;
    bool named = false;
    for (QDomElement p = platforms.firstChildElement(QStringLiteral("platform")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("platform"))) {
        const QString name = p.attribute(QStringLiteral("name"));
        if (name.isEmpty()) continue;
        named = true;
        if (name.compare(platform, Qt::CaseInsensitive) == 0) return true;
    }
    return !named;
}

// A bound that is no valid RFC 2822 date-time cannot be compared: the message is dropped.
bool dateMatches(const QDomElement& message, const QDateTime& now) {
    const QDomElement date = message.firstChildElement(QStringLiteral("date"));
    // Both bounds are inclusive: a message still passes when now equals from or to.
    if (has(date, "from")) {
        const QDateTime from = QDateTime::fromString(value(date, "from"), Qt::RFC2822Date);
        if (!from.isValid() || now < from) return false;
    }
    if (has(date, "to")) {
        const QDateTime to = QDateTime::fromString(value(date, "to"), Qt::RFC2822Date);
        if (!to.isValid() || to < now) return false;
    }
    return true;
}

bool versionMatches(const QDomElement& message, const QString& version) {
    const QDomElement element = message.firstChildElement(QStringLiteral("version"));
    // The exact condition compares text, so "10.0" does not match version "10"; minimum and
    // maximum use version order and admit a version equal to the bound.
    if (has(element, "exact") && value(element, "exact") != version) return false;
    if (has(element, "minimum") && Base::Version::isLess(version, value(element, "minimum"))) return false;
    if (has(element, "maximum") && Base::Version::isLess(value(element, "maximum"), version)) return false;
    return true;
}

// The maximum is exclusive here, unlike the one for versions: minimum 3 with maximum 6 admits
// launches 3, 4 and 5. A bound that is not a number reads as 0, so such a maximum rejects every
// count from 0 up.
bool launchMatches(const QDomElement& message, int launches) {
    const QDomElement launch = message.firstChildElement(QStringLiteral("launch"));
    if (has(launch, "exact") && number(launch, "exact") != launches) return false;
    if (has(launch, "minimum") && launches < number(launch, "minimum")) return false;
    if (has(launch, "maximum") && launches >= number(launch, "maximum")) return false;
    if (has(launch, "each")) {
        // Only a positive step divides; any other value leaves the count unrestricted.
        bool ok = false;
        const int each = value(launch, "each").toInt(&ok);
        // With a step of 5 the counts 0, 5 and 10 pass and 7 does not (7 % 5 is 2). The test for a
        // positive step has to come first, because a remainder by 0 is undefined.
        if (ok && each > 0 && launches % each != 0) return false;
    }
    return true;
}

QString text(const QDomElement& message, const char* name) {
    return message.firstChildElement(QLatin1String(name)).text();
}

}  // namespace

// Passes the body through admitFeed, parses the admitted text and walks the root's direct message
// children; the root's own name is not checked. onFeedDownloaded hands the result to
// filterMessages, which releases new messages in this order. The launch count tested is the one
// held in options, not a fresh read of the settings.
QList<Message> MessageCenter::extractMessages(const QByteArray& body, const QDateTime& now, bool cut) {
    logger.log(corvane::severity_level::info, "extracting messages");
    // Declared outside the try block, so messages completed before an exception are still
    // returned.
    QList<Message> result;
    try {
        QDomDocument document;
        const FeedText feed =
            admitFeed(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), cut);
        if (!feed.admitted()) {
            logger.log(corvane::severity_level::error, "invalid xml data: " + feed.refusal + ", not read");
        } else if (readFeedDocument(feed.text, document)) {
            const QDomElement root = document.documentElement();
            for (QDomElement element = root.firstChildElement(QStringLiteral("message")); !element.isNull();
                 element = element.nextSiblingElement(QStringLiteral("message"))) {
                if (!platformMatches(element, options.platform) || !dateMatches(element, now) ||
                    !versionMatches(element, options.applicationVersion) || !launchMatches(element, options.runCount))
                    continue;
                // Each message may become a notice: a feed cannot bury the user under them.
                if (result.size() == maxFeedMessages) {
                    logger.log(corvane::severity_level::warning,
                               QStringLiteral("feed holds more than %1 messages, the rest is ignored")
                                   .arg(maxFeedMessages)
                                   .toStdString());
                    // Only accepted messages fill the limit: those that fail a condition or lack
                    // an id or content take no place. With 100 collected, the next one whose
                    // conditions hold ends the walk, and the 100 are returned.
                    break;
                }
                Message message;
                message.id = text(element, "id");
                // The id becomes part of the settings key that remembers a message as shown, so
                // messages without one would share a single mark. Duplicate ids are not removed
                // here and do share theirs.
                if (message.id.isEmpty()) continue;
                // Just the word true, in any letter case, makes a message permanent; an absent
                // element or "1" does not.
                message.permanent = text(element, "permanent").toLower() == QLatin1String("true");
                message.title = text(element, "title");
                message.content = text(element, "content");
                if (message.content.isEmpty()) continue;
                const QDomElement actions = element.firstChildElement(QStringLiteral("actions"));
                for (QDomElement a = actions.firstChildElement(QStringLiteral("action")); !a.isNull();
                     a = a.nextSiblingElement(QStringLiteral("action")))
                    message.actions.append({a.attribute(QStringLiteral("title")), a.attribute(QStringLiteral("url"))});
                // The map keeps one value per name: a later attribute with the same name replaces
                // the earlier one.
                const QDomElement attributes = element.firstChildElement(QStringLiteral("attributes"));
                for (QDomElement a = attributes.firstChildElement(QStringLiteral("attribute")); !a.isNull();
                     a = a.nextSiblingElement(QStringLiteral("attribute")))
                    message.attributes.insert(a.attribute(QStringLiteral("name")), a.attribute(QStringLiteral("value")));
                result.append(message);
            }
        }
    } catch (const std::exception& e) {
        logger.log(corvane::severity_level::error, std::string("xml parse exception: ") + e.what());
    } catch (...) {
        // onFeedDownloaded restarts its timer after this method returns, so an exception leaving
        // here would leave the next download unscheduled.
        logger.log(corvane::severity_level::error, "xml parse exception: No diagnostic information available.");
    }
    logger.log(corvane::severity_level::info, QStringLiteral("extracted %1 messages").arg(result.size()).toStdString());
    return result;
}

}  // namespace Feedback
