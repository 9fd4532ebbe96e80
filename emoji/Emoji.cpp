/*
 * Finds emoji and emoticons in UTF-16 text and hands out the entries that describe them. Init
 * builds the entry list once from the static tables; until then At, All and Category give nothing
 * and Split throws, while Find, FindEmoticon, Locate and CategorySize read the tables alone. Find
 * walks a trie for the longest match, Locate repeats it along a text, and Split turns the matches
 * into strings. Find and FindEmoticon return numbers from 1, with 0 for no match, whereas At and
 * Match count from 0, hence the subtractions of one.
 */
#include "Emoji.h"

#include "EmojiData.h"

#include "KrText.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace Emoji {

namespace {

constexpr char16_t kVariationSelector = 0xFE0F;

// Filled by Init alone and unchanged afterwards, because callers keep pointers to its elements.
std::vector<Entry> entries;
// Set with release order after the last entry; a thread that reads true with acquire order
// therefore sees the complete list.
std::atomic<bool> built{false};
std::once_flag buildOnce;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The child of node along code point cp, or -1.
int childOf(int node, char32_t cp) {
    // The edges of a node lie side by side, sorted by code point, so a binary search works. It
    // stops at the first edge not below cp, which still has to be compared.
    const Data::TrieNode& n = Data::kTrieNodes[node];
    const Data::TrieEdge* first = Data::kTrieEdges + n.firstEdge;
    const Data::TrieEdge* last = first + n.edgeCount;
    const Data::TrieEdge* it = std::lower_bound(
        first, last, cp, [](const Data::TrieEdge& e, char32_t c) { return e.codePoint < c; });
    return it != last && it->codePoint == cp ? it->node : -1;
}

}  // namespace

void Init() {
    std::call_once(buildOnce, [] {
        // Parents are pointers into the vector, so it must never reallocate while it fills.
        entries.reserve(Data::kRecordCount);
        // The texts lie end to end without separators, in record order. With lengths 2 and 3, the
        // third text starts at unit 5.
        const char16_t* cursor = Data::kTextPool;
        for (const Record& r : Data::kRecords) {
            Entry e;
            // fromRawData does not copy, so the string points into the pool, which has to outlive
            // it.
            e.text = QString::fromRawData(reinterpret_cast<const QChar*>(cursor),
                                          static_cast<int>(r.length));
            cursor += r.length;
            e.column = static_cast<std::int16_t>(r.column);
            e.row = static_cast<std::int16_t>(r.row);
            e.flagA = r.flagA;
            e.hasVariants = r.hasVariants;
            // Parents are numbered from 1, with 0 for none, and must come before their variants: 3
            // means entries[2], which has to exist by now.
            e.parent = r.parent ? &entries[r.parent - 1] : nullptr;
            entries.push_back(e);
        }
        built.store(true, std::memory_order_release);
    });
}

const Entry* At(int index) {
    if (!built.load(std::memory_order_acquire) || index < 0 ||
        index >= static_cast<int>(entries.size()))
        return nullptr;
    return &entries[static_cast<std::size_t>(index)];
}

std::vector<const Entry*> All() {
    std::vector<const Entry*> result;
    if (!built.load(std::memory_order_acquire))
        return result;
    result.reserve(Data::kDisplayCount);
    for (std::uint16_t index : Data::kDisplayOrder)
        result.push_back(&entries[index]);
    return result;
}

int CategorySize(int category) {
    return category >= 0 && category < Data::kCategoryCount ? Data::kCategorySize[category] : 0;
}

std::vector<const Entry*> Category(int category) {
    // A vector cached before Init would hold no entries for the rest of the run.
    if (category < 0 || category >= Data::kCategoryCount || !built.load(std::memory_order_acquire))
        return {};
    // One flag for each category, so filling one does not hold up callers that want another.
    static std::once_flag once[Data::kCategoryCount];
    static std::vector<const Entry*> cached[Data::kCategoryCount];
    std::call_once(once[category], [category] {
        const int start = Data::kCategoryStart[category];
        const int size = Data::kCategorySize[category];
        cached[category].reserve(static_cast<std::size_t>(size));
        for (int i = start; i < start + size; ++i)
            cached[category].push_back(&entries[Data::kDisplayOrder[i]]);
    });
    // The caller gets its own copy of the list, but the pointers lead to the shared entries.
    return cached[category];
}

int Find(const QChar* begin, const QChar* end, int* length) {
    int node = 0;
    int best = 0;
    std::ptrdiff_t bestLength = 0;
    const QChar* p = begin;
    while (p < end) {
        const char16_t unit = p->unicode();
        if (unit == kVariationSelector)
            break;  // only one selector is taken, right after a code point
        const QChar* next = p + 1;
        char32_t cp = unit;
        // A surrogate without its partner is looked up by its own value. A full pair is joined
        // first: D83D and DE00 give 1F600.
        if (isHighSurrogate(unit) && next < end && isLowSurrogate(next->unicode())) {
            cp = QChar::surrogateToUcs4(unit, next->unicode());
            ++next;
        }
        const int child = childOf(node, cp);
        if (child < 0)
            break;
        node = child;
        p = next;
        // The selector is optional in the text, but when present it counts towards the length.
        if (p < end && p->unicode() == kVariationSelector)
            ++p;
        // The walk goes on after a hit, as a longer sequence may follow. If that breaks off, the
        // last hit stands together with its own length.
        if (Data::kTrieNodes[node].entry) {
            best = Data::kTrieNodes[node].entry;
            bestLength = p - begin;
        }
    }
    // Without a match, the caller's length is left untouched.
    if (best && length)
        *length = static_cast<int>(bestLength);
    return best;
}

const Entry* FindEntry(const QChar* begin, const QChar* end, int* length) {
    const int found = Find(begin, end, length);
    return found ? At(found - 1) : nullptr;
}

int FindEmoticon(const QChar* begin, const QChar* end, int* length) {
    const std::ptrdiff_t available = end - begin;
    for (const Data::Emoticon& e : Data::kEmoticons) {
        // Must come before the comparison, which reads as many units as the emoticon has. The
        // first hit in table order wins, so a longer emoticon has to stand before one that it
        // begins with.
        if (e.length > available)
            continue;
        if (std::equal(e.text, e.text + e.length, begin,
                       [](char16_t a, QChar b) { return a == b.unicode(); })) {
            if (length)
                *length = e.length;
            return e.entry;
        }
    }
    return 0;
}

const Entry* FindEmoticonEntry(const QChar* begin, const QChar* end, int* length) {
    const int found = FindEmoticon(begin, end, length);
    return found ? At(found - 1) : nullptr;
}

std::vector<Match> Locate(const QChar* begin, const QChar* end) {
    std::vector<Match> matches;
    const QChar* p = begin;
    while (p < end) {
        int length = 0;
        const int found = Find(p, end, &length);
        if (!found) {
            ++p;
            continue;
        }
        matches.push_back({static_cast<int>(p - begin), length, found - 1});
        // A match is at least one unit long, so the loop moves on and matches never overlap.
        p += length;
    }
    return matches;
}

std::vector<std::string> Split(const std::string& text) {
    if (!built.load(std::memory_order_acquire))
        throw std::logic_error("Should call Emoji::Init() before splitting");
    const std::u16string units = corvane::utf8_to_utf16(text);
    const QChar* begin = reinterpret_cast<const QChar*>(units.data());
    std::vector<std::string> result;
    for (const Match& m : Locate(begin, begin + units.size())) {
        // The text comes from the entry and not from the input, so an emoji gives the same string
        // with or without the selector.
        const QString& found = entries[static_cast<std::size_t>(m.index)].text;
        result.push_back(corvane::utf16_to_utf8(
            std::u16string(reinterpret_cast<const char16_t*>(found.constData()),
                           static_cast<std::size_t>(found.size()))));
    }
    return result;
}

}  // namespace Emoji
