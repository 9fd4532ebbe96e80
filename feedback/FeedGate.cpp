#include "FeedGate.h"

#include <QDomDocument>
#include <QStringView>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace Feedback {
namespace {

// Anywhere, even in a comment or a CDATA section: no feed has a reason to write it, and a scan
// that skipped those would have to agree with the reader on where they end.
bool holdsDoctype(const QString& text) {
    for (int at = text.indexOf(QLatin1String("<!")); at >= 0; at = text.indexOf(QLatin1String("<!"), at + 2))
        if (QStringView(text).mid(at + 2, 7).compare(QLatin1String("doctype"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The position after `marker` from `from` on, or the end.
int after(const QString& text, int from, QLatin1String marker) {
    const int at = text.indexOf(marker, from);
    return at < 0 ? text.size() : at + marker.size();
}

// False when a start tag holds more than maxFeedAttributes attributes, or a '<' before its end.
// Every attribute of a start tag the reader accepts has its '=' outside quotes between the tag's
// '<' and its '>', and no '<' stands between them. Comments, CDATA sections and processing
// instructions end where the reader ends them (or it stops there with an error) and hold no tag.
bool attributesBounded(const QString& text) {
    const int size = text.size();
    int i = text.indexOf(QLatin1Char('<'));
    while (i >= 0 && i < size) {
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = after(text, i + 4, QLatin1String("-->"));
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            i = after(text, i + 9, QLatin1String("]]>"));
        } else if (rest.startsWith(QLatin1String("<?"))) {
            i = after(text, i + 2, QLatin1String("?>"));
        } else if (rest.startsWith(QLatin1String("<!")) || rest.startsWith(QLatin1String("</"))) {
            // No attributes; a '<' inside is where the next tag starts or the reader stops.
            ++i;
        } else {
            const ushort* const data = text.utf16();
            int equals = 0;
            ushort quote = 0;
            for (++i; i < size; ++i) {
                const ushort c = data[i];
                if (c == '<') return false;
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++equals > maxFeedAttributes) return false;
                } else if (c == '>') {
                    break;
                }
            }
        }
        if (i < size) i = text.indexOf(QLatin1Char('<'), i);
    }
    return true;
}

// One pass of the reader over the whole text; why it is refused, or empty.
std::string readThrough(const QString& text) {
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return "the feed declares a document type";
        case QXmlStreamReader::StartElement:
            if (++depth > maxFeedNesting) return "the feed is nested too deeply";
            // Each attribute costs a reader about as much as an element.
            nodes += reader.attributes().size();
            [[fallthrough]];
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (++nodes > maxFeedNodes) return "the feed holds too many nodes";
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return "the feed is not well-formed at line " + std::to_string(reader.lineNumber()) + ", column " +
               std::to_string(reader.columnNumber());
    return {};
}

std::string refusalOf(std::string_view body, QString& text) {
    if (body.size() > maxFeedBytes) return "the feed is larger than " + std::to_string(maxFeedBytes) + " bytes";
    QTextCodec::ConverterState state;
    text = QTextCodec::codecForMib(106)->toUnicode(body.data(), static_cast<int>(body.size()), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0) return "the feed is not UTF-8";
    if (holdsDoctype(text)) return "the feed declares a document type";
    if (!attributesBounded(text)) return "the feed has a tag with too many attributes, or a broken one";
    return readThrough(text);
}

}  // namespace

FeedText admitFeed(std::string_view body) {
    FeedText feed;
    feed.refusal = refusalOf(body, feed.text);
    if (!feed.admitted()) feed.text.clear();
    return feed;
}

bool readFeedDocument(const QString& text, QDomDocument& document) {
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    return document.setContent(&reader, false);
}

}  // namespace Feedback
