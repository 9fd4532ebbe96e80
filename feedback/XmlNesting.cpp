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

}  // namespace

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
