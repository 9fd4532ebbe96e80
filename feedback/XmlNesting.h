#pragma once
// What the feed readers check of a feed's text before they parse it. Both XML readers
// recurse once per level, so a feed nested a hundred thousand levels deep (a few hundred
// kilobytes) would overflow the stack; a document type declaration can declare entities that
// expand a small feed into gigabytes, and its literals can hide markup from the count; an
// encoding other than UTF-8 (UTF-7 writes '<' as "+ADw-") hides the markup from a byte scan of
// a reader that decodes as the feed declares. No feed needs a document type or another
// encoding: such a feed is refused unread.
#include <cstddef>
#include <string>
#include <string_view>

namespace Feedback {

// Deeper than any feed needs (the advertisement feed uses 6 levels), far below what the stack holds.
constexpr std::size_t maxFeedNesting = 1000;

// The deepest element nesting of `text`, counted up to `stopAt` (the scan ends there). Comments,
// CDATA sections, processing instructions, declarations and quoted attribute values are skipped.
// Meant for well-formed text; for other text it gives a count that the parser will refuse anyway.
std::size_t xmlNestingDepth(std::string_view text, std::size_t stopAt = maxFeedNesting + 1);

// How a reader turns the feed's bytes into text: as UTF-8 whatever the feed declares (the
// checks then see what the parser reads), or by the feed's own declaration and marks.
enum class FeedDecoding { AsUtf8, AsDeclared };

// Why the feed must not be parsed, for the log; empty when it may be: it declares a document
// type, nests deeper than maxFeedNesting or, read as it declares, is not UTF-8 (another
// declared encoding, a UTF-16 or UTF-32 byte order mark, a NUL byte).
std::string feedRefusal(std::string_view text, FeedDecoding decoding);

}  // namespace Feedback
