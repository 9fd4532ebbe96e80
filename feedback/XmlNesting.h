#pragma once
// How deeply the elements of an XML text nest, found without parsing it. Both feed readers
// recurse once per level, so a feed nested a hundred thousand levels deep (a few hundred
// kilobytes) would overflow the stack: they refuse such a feed before reading it.
#include <cstddef>
#include <string_view>

namespace Feedback {

// Deeper than any feed needs (the advertisement feed uses 6 levels), far below what the stack holds.
constexpr std::size_t maxFeedNesting = 1000;

// The deepest element nesting of `text`, counted up to `stopAt` (the scan ends there). Comments,
// CDATA sections, processing instructions, declarations and quoted attribute values are skipped.
// Meant for well-formed text; for other text it gives a count that the parser will refuse anyway.
std::size_t xmlNestingDepth(std::string_view text, std::size_t stopAt = maxFeedNesting + 1);

}  // namespace Feedback
