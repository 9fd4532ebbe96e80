#pragma once
// Feeds that every feed reader must refuse before parsing, built around a reader's own
// document: a document type whose system literal holds a '[' in front of a deep body, internal
// entities that multiply, UTF-7 that hides a deep body from a byte scan, and a plain deep body.
// `open` is the document up to and with its root's start tag, `close` the rest.
#include <string>
#include <vector>

namespace tralume::test {

struct hostile_feed {
    const char* what;
    std::string text;
    // Harmful only to a reader that decodes as the feed declares; one that reads the bytes as
    // UTF-8 whatever they declare sees harmless text, or none it can parse.
    bool by_encoding = false;
};

inline std::string repeated(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Far deeper than a reader may go: each level costs the readers a recursion.
constexpr int hostile_depth = 30000;

inline std::vector<hostile_feed> hostile_feeds(const std::string& open, const std::string& close) {
    const std::string deep = repeated("<a>", hostile_depth) + "]" + repeated("</a>", hostile_depth);
    return {
        {"a '[' in the document type's system literal", "<!DOCTYPE r SYSTEM \"[\">" + open + deep + close},
        {"internal entities",
         "<!DOCTYPE r [<!ENTITY e \"" + std::string(4000, 'x') + "\">]>" + open + repeated("&e;", 1000) + close},
        {"a lower-case document type", "<!doctype r>" + open + close},
        {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + open + repeated("+ADw-a+AD4-", hostile_depth) +
                      repeated("+ADw-/a+AD4-", hostile_depth) + close,
         true},
        {"UTF-16", std::string("\xFF\xFE<\0r\0/\0>\0", 10), true},
        {"nested too deeply", open + deep + close},
    };
}

}  // namespace tralume::test
