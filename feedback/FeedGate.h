#pragma once
// The one gate every feed passes before its reader: the message feed, the advertisement feed
// and the appcast. The body is decoded once, as UTF-8 whatever it declares, and the gate reads
// that text through in full with the same stream reader the feed readers use; a reader is then
// given only that text. What the gate refuses is never read:
// - a body larger than any real feed (a thousand appcast items take one or two megabytes);
// - bytes that are not UTF-8: a reader that decoded by the feed's own declaration would see
//   other markup than the gate saw;
// - a document type, whose entities expand a small feed into gigabytes;
// - more attributes on one tag than any feed writes, counted before the stream reader reads the
//   tag: its check for repeated names costs the square of their number;
// - text the stream reader cannot read to its end without error, nesting deeper than the
//   readers' stacks allow, or more nodes than a reader builds in a moment.
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

class QDomDocument;

namespace Feedback {

constexpr std::size_t maxFeedBytes = std::size_t{2} << 20;
// Deeper than any feed needs (the advertisement feed uses 6 levels), far below what the stack holds.
constexpr int maxFeedNesting = 1000;
// Elements, attributes, texts, comments and processing instructions: a thousand appcast items
// with their indentation take some thirty thousand.
constexpr int maxFeedNodes = 50000;
// Per tag; an appcast enclosure has about ten.
constexpr int maxFeedAttributes = 64;

// What the gate made of a feed's body.
struct FeedText {
    // The decoded body, for the feed's reader; empty when refused.
    QString text;
    // Why the feed is refused, for the log (no text of the feed in it); empty when admitted.
    std::string refusal;
    bool admitted() const { return refusal.empty(); }
};

FeedText admitFeed(std::string_view body);

// Builds `document` from an admitted text with the reader the gate used (namespaces not
// processed, as the feeds write prefixes without declaring them). False when it cannot.
bool readFeedDocument(const QString& text, QDomDocument& document);

}  // namespace Feedback
