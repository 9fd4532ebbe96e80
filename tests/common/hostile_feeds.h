#pragma once
// Feeds built to crash, hold or fool a feed reader, around a reader's own document: `open` is
// the document up to the place where its entries stand, `close` the entries and the rest. Each
// is refused by the feed gate before any reader (as past its bounds, or as no XML at all), or,
// where its only harm was an encoding that no reader honours, read as plain text: the document
// around it then reads as it does without it.
#include "FeedGate.h"
#include "bounded_wait.h"
#include "thread_cpu_time.h"

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace tralume::test {

enum class hostile_outcome {
    // Refused as past the gate's bounds: size, nesting, nodes, attributes, a document type.
    beyond_bounds,
    // Refused as no XML at all: not UTF-8, or not well-formed.
    unreadable,
    // Read as UTF-8 whatever it declares, it is harmless text.
    read,
};

struct hostile_feed {
    const char* what;
    std::string text;
    hostile_outcome outcome = hostile_outcome::beyond_bounds;
    bool read() const { return outcome == hostile_outcome::read; }
};

inline std::string repeated(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Far deeper than a reader may go: each level costs the recursive readers a call.
constexpr int hostile_depth = 30000;

inline std::vector<hostile_feed> hostile_feeds(const std::string& open, const std::string& close) {
    const std::string deep = repeated("<a>", hostile_depth) + "]" + repeated("</a>", hostile_depth);
    // UTF-7 writes '<' as "+ADw-", '>' as "+AD4-", '"' as "+ACI-", '[' and ']' as "+AFs-" and "+AF0-".
    const std::string utf7Deep = repeated("+ADw-a+AD4-", hostile_depth) + repeated("+ADw-/a+AD4-", hostile_depth);
    const std::string entities = "<!DOCTYPE r [<!ENTITY e \"" + std::string(4000, 'x') + "\">]>";
    const std::string utf7Entities =
        "+ADw-!DOCTYPE r +AFs-+ADw-!ENTITY e +ACI-" + std::string(4000, 'x') + "+ACI-+AD4-+AF0-+AD4-";
    const std::string uses = repeated("&e;", 1000);
    const std::string stylesheet = "<?xml-stylesheet href=\"s.css\" encoding=\"UTF-7\"?>";
    const std::string xmlfoo = "<?xmlfoo encoding=\"UTF-7\"?>";
    const auto attributes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"\"";
        return text;
    };
    // An element of one attribute fewer than a tag may hold: as many nodes as that bound.
    const std::string attributed = "<x" + attributes(Feedback::maxFeedAttributes - 1) + "/>";
    const auto unreadable = hostile_outcome::unreadable;
    const auto read = hostile_outcome::read;
    return {
        {"a '[' in the document type's system literal", "<!DOCTYPE r SYSTEM \"[\">" + open + deep + close},
        {"internal entities", entities + open + uses + close},
        {"a lower-case document type", "<!doctype r>" + open + close},
        {"entities behind a style sheet's instruction", stylesheet + entities + open + uses + close},
        {"entities behind an instruction named xmlfoo", xmlfoo + entities + open + uses + close},
        // Read as UTF-8 there is no document type, and the entities are undeclared.
        {"UTF-7 entities behind a style sheet's instruction", stylesheet + utf7Entities + open + uses + close,
         unreadable},
        {"UTF-7 by the declaration", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + open + utf7Deep + close, read},
        {"UTF-7 by a style sheet's instruction", stylesheet + open + utf7Deep + close, read},
        {"UTF-7 by an instruction named xmlfoo", xmlfoo + open + utf7Deep + close, read},
        {"UTF-16", std::string("\xFF\xFE<\0r\0/\0>\0", 10), unreadable},
        {"an overlong '<'", open + "<x>\xC0\xBC" "a/\xC0\xBE</x>" + close, unreadable},
        {"nested too deeply", open + deep + close},
        {"a declaration with a '[' in its name", open + "<!x[>" + deep + "]>" + close, unreadable},
        {"a quote in a tag name", open + "<q\">" + deep + "</q\">" + close, unreadable},
        {"100,000 attributes on one tag", open + "<x" + attributes(100000) + "/>" + close},
        // A '>' in a value does not end the tag: the attributes after it count too.
        {"a '>' in a value before more attributes than the bound",
         open + "<x v='>'" + attributes(Feedback::maxFeedAttributes) + "/>" + close},
        {"a control character's reference", open + "<x>&#1;</x>" + close, unreadable},
        {"an undeclared entity", open + "<x>&nbsp;</x>" + close, unreadable},
        {"a repeated attribute", open + "<x a=\"1\" a=\"2\"/>" + close, unreadable},
        {"a name of three parts", open + "<a:b:c/>" + close, unreadable},
        {"a surrogate's reference", open + "<x>&#xD800;</x>" + close, unreadable},
        {"a non-character's reference", open + "<x>&#xFFFE;</x>" + close, unreadable},
        {"XML version 2.0", "<?xml version=\"2.0\"?>" + open + close, unreadable},
        {"a body over the bound", open + "<x>" + std::string(Feedback::maxFeedBytes, 'x') + "</x>" + close},
        {"more nodes than the bound", open + repeated("<x/>", Feedback::maxFeedNodes) + close},
        // Fewer elements than the bound, but each attribute is a node too.
        {"more nodes than the bound, counting attributes",
         open + repeated(attributed, Feedback::maxFeedNodes / Feedback::maxFeedAttributes + 1) + close},
    };
}

// Far above the time a reader takes for any of these feeds, far below what a quadratic or
// unbounded read took (tens of seconds); how fast they are read is the benchmark's business.
// Counted in the reader's own processor time: on a loaded machine the wall clock also counts the
// turns of other programs.
constexpr std::chrono::seconds feed_hang_bound{5};

// What `read` gives, read on a thread of its own, within feed_hang_bound of that thread's time.
template <class Read>
auto read_unheld(Read read, const std::string& what) {
    auto result = std::async(std::launch::async, [&read] {
        const auto start = thread_cpu_time();
        auto value = read();
        return std::make_pair(std::move(value), thread_cpu_time() - start);
    });
    EXPECT_TRUE(ready_within(result, "a reader of " + what));
    auto [value, spent] = result.get();
    EXPECT_LT(spent, feed_hang_bound) << "a reader of " << what << " held its thread";
    return value;
}

}  // namespace tralume::test
