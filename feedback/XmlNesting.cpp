#include "XmlNesting.h"

namespace Feedback {
namespace {

// The position after `marker` from `from` on, or the end.
std::size_t after(std::string_view text, std::size_t from, std::string_view marker) {
    const std::size_t at = text.find(marker, from);
    return at == std::string_view::npos ? text.size() : at + marker.size();
}

// The position after the '>' that ends a tag, quoted values skipped; sets `selfClosing`.
std::size_t tagEnd(std::string_view text, std::size_t from, bool& selfClosing) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    selfClosing = false;
    return text.size();
}

// A declaration such as <!DOCTYPE ... [ ... ]>: its internal subset may hold '>'.
std::size_t declarationEnd(std::string_view text, std::size_t from) {
    const std::size_t close = text.find('>', from);
    const std::size_t subset = text.find('[', from);
    if (subset != std::string_view::npos && subset < close) return after(text, after(text, subset, "]"), ">");
    return close == std::string_view::npos ? text.size() : close + 1;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[at + i]) != prefix[i]) return false;
    return true;
}

// Anywhere, even in a comment or a CDATA section: no feed has a reason to write it, and a scan
// that skipped those would have to agree with the parser on where they end.
bool holdsDoctype(std::string_view text) {
    for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2))
        if (startsWithNoCase(text, at + 2, "doctype")) return true;
    return false;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding named by the XML declaration at the start of `text`; empty when none is named.
std::string declaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !isXmlSpace(text[5])) return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at += 8;
    while (at < declaration.size() && isXmlSpace(declaration[at])) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return {};
    ++at;
    while (at < declaration.size() && isXmlSpace(declaration[at])) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const std::size_t end = declaration.find(declaration[at], at + 1);
    std::string name(declaration.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
    for (char& c : name) c = asciiLower(c);
    return name.empty() ? std::string("(empty)") : name;
}

bool isUtf8(std::string_view text) {
    static constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
    if (text.substr(0, 3) == utf8Mark) text.remove_prefix(3);
    // UTF-16 and UTF-32 marks; without a mark such text holds NUL bytes.
    if (text.substr(0, 2) == "\xFE\xFF" || text.substr(0, 2) == "\xFF\xFE") return false;
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string encoding = declaredEncoding(text);
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8";
}

}  // namespace

std::string feedRefusal(std::string_view text, FeedDecoding decoding) {
    if (holdsDoctype(text)) return "the feed declares a document type";
    if (decoding == FeedDecoding::AsDeclared && !isUtf8(text)) return "the feed is not UTF-8";
    if (xmlNestingDepth(text) > maxFeedNesting) return "the feed is nested too deeply";
    return {};
}

std::size_t xmlNestingDepth(std::string_view text, std::size_t stopAt) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    std::size_t i = 0;
    while (i < text.size() && deepest < stopAt) {
        const std::size_t open = text.find('<', i);
        if (open == std::string_view::npos) break;
        const std::string_view rest = text.substr(open);
        if (rest.substr(0, 4) == "<!--") {
            i = after(text, open + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            i = after(text, open + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            i = after(text, open + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            i = declarationEnd(text, open + 2);
        } else if (rest.substr(0, 2) == "</") {
            if (depth > 0) --depth;
            i = after(text, open + 2, ">");
        } else {
            bool selfClosing = false;
            i = tagEnd(text, open + 1, selfClosing);
            if (depth + 1 > deepest) deepest = depth + 1;
            if (!selfClosing) ++depth;
        }
    }
    return deepest;
}

}  // namespace Feedback
