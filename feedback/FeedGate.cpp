#include "FeedGate.h"

#include "HttpUrl.h"

#include <QDomDocument>
#include <QStringView>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <boost/beast/http/error.hpp>

#include <utility>

namespace Feedback {
namespace {

// Why a feed is refused; `why` is empty when it is not.
struct Refusal {
    std::string why;
    bool unreadable = false;
};

Refusal unreadable(std::string why) { return {std::move(why), true}; }
Refusal beyondBounds(std::string why) { return {std::move(why), false}; }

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

// Refuses a start tag that holds more than maxFeedAttributes attributes, or a '<' before its end.
// Every attribute of a start tag the reader accepts has its '=' outside quotes between the tag's
// '<' and its '>', and no '<' stands between them. Comments, CDATA sections and processing
// instructions end where the reader ends them (or it stops there with an error) and hold no tag.
Refusal attributesBounded(const QString& text) {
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
                if (c == '<') return unreadable("the feed has a '<' inside a tag");
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++equals > maxFeedAttributes)
                        return beyondBounds("the feed has a tag with more than " + std::to_string(maxFeedAttributes) +
                                            " attributes");
                } else if (c == '>') {
                    break;
                }
            }
        }
        if (i < size) i = text.indexOf(QLatin1Char('<'), i);
    }
    return {};
}

// One pass of the reader over the whole text.
Refusal readThrough(const QString& text) {
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return beyondBounds("the feed declares a document type");
        case QXmlStreamReader::StartElement:
            if (++depth > maxFeedNesting) return beyondBounds("the feed is nested too deeply");
            // Each attribute costs a reader about as much as an element.
            nodes += reader.attributes().size();
            [[fallthrough]];
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (++nodes > maxFeedNodes) return beyondBounds("the feed holds too many nodes");
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return unreadable("the feed is not well-formed at line " + std::to_string(reader.lineNumber()) +
                          ", column " + std::to_string(reader.columnNumber()));
    return {};
}

Refusal refusalOf(std::string_view body, bool cut, QString& text) {
    if (cut || body.size() > maxFeedBytes)
        return beyondBounds("the feed is larger than " + std::to_string(maxFeedBytes) + " bytes");
    QTextCodec::ConverterState state;
    text = QTextCodec::codecForMib(106)->toUnicode(body.data(), static_cast<int>(body.size()), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0) return unreadable("the feed is not UTF-8");
    if (holdsDoctype(text)) return beyondBounds("the feed declares a document type");
    if (Refusal refusal = attributesBounded(text); !refusal.why.empty()) return refusal;
    return readThrough(text);
}

}  // namespace

FeedText admitFeed(std::string_view body, bool cut) {
    FeedText feed;
    const Refusal refusal = refusalOf(body, cut, feed.text);
    feed.refusal = refusal.why;
    feed.unreadable = refusal.unreadable;
    if (!feed.admitted()) feed.text.clear();
    return feed;
}

corvane::http::HttpRequestParams feedRequest(const std::string& url, std::size_t bodyLimit) {
    corvane::http::HttpRequestParams request;
    request.url = url;
    request.method = boost::beast::http::verb::get;
    // A feed asked for over https is never taken from a redirect to clear text.
    request.httpsOnly = corvane::http::isHttpsWithHost(url);
    request.bodyLimit = bodyLimit;
    request.timeLimitMs = feedTimeLimitMs;
    return request;
}

bool feedCut(const boost::system::error_code& transportError) {
    return transportError == boost::beast::http::error::body_limit;
}

bool readFeedDocument(const QString& text, QDomDocument& document) {
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    return document.setContent(&reader, false);
}

}  // namespace Feedback
