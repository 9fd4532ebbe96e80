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
// - text the stream reader cannot read to its end without error, nesting deeper than any feed
//   goes, or more nodes than a reader builds in a moment.
// Feeds are fetched with feedRequest, whose transport stops reading a body once it passes the
// gate's bound, or its bytes as received pass a few times that: the gate then refuses it as too
// large without being given it. A feed request also ends at a time bound.
#include "HttpTypes.h"

#include <QString>

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QDomDocument;

namespace Feedback {

constexpr std::size_t maxFeedBytes = std::size_t{2} << 20;
// Ten times what any feed needs (the advertisement feed uses 6 levels): each level costs the
// document builders work on every node below it.
constexpr int maxFeedNesting = 64;
// Elements, each of their attributes, texts, comments and processing instructions: a thousand
// appcast items with their indentation take some thirty thousand.
constexpr int maxFeedNodes = 50000;
// Per tag; an appcast enclosure has about ten.
constexpr int maxFeedAttributes = 64;
// From the start of a feed's request to the end of its body: two megabytes take seconds on a
// slow line, and a server that sends a byte now and then must not hold a request (and the
// thread or the program's end waiting for it) for as long as it likes.
constexpr std::int64_t feedTimeLimitMs = 60000;

// What the gate made of a feed's body.
struct FeedText {
    // The decoded body, for the feed's reader; empty when refused.
    QString text;
    // Why the feed is refused, for the log (no text of the feed in it); empty when admitted.
    std::string refusal;
    // Refused as no XML at all (not UTF-8, not well-formed), rather than as a document past
    // the gate's bounds.
    bool unreadable = false;
    bool admitted() const { return refusal.empty(); }
};

// `cut`: the transport stopped reading the body once it passed maxFeedBytes (feedCut); it is
// refused as too large, unread.
FeedText admitFeed(std::string_view body, bool cut = false);

// A GET of the feed at `url` whose transport stops reading the body once it passes `bodyLimit`
// (or the bytes received for it pass their bound), that ends after feedTimeLimitMs, and which
// never follows a redirect from https to clear text. Banners are fetched so too, with a bound
// of their own.
corvane::http::HttpRequestParams feedRequest(const std::string& url, std::size_t bodyLimit = maxFeedBytes);

// True for the error of a feedRequest whose body passed maxFeedBytes: the feed is then
// refused as the gate refuses it (admitFeed with `cut`), not counted as a failed download.
bool feedCut(const boost::system::error_code& transportError);

// Builds `document` from an admitted text with the reader the gate used (namespaces not
// processed, as the feeds write prefixes without declaring them). False when it cannot.
bool readFeedDocument(const QString& text, QDomDocument& document);

}  // namespace Feedback
