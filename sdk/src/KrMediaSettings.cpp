/*
 * Keeps text entries in one map behind a private class, turning typed values into text on the way
 * in and parsing them on the way out. Typed set calls end in the text set, and copy and clone are
 * a merge into a fresh object. Typed reads start from get, so an absent key reads as empty text:
 * forms with a default return it, the others throw. Nothing here locks, so threads sharing an
 * object must order their own calls.
 */
#include "KrMediaSettings.h"

#include "KrInterface.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <locale>
#include <sstream>

namespace corvane {

class media_settings::impl {
public:
    map_type entries;

    void set(const std::string& key, const std::string& value) { entries[key] = value; }
    void merge(const map_type& other) {
        // Values from other win over entries already held under the same key.
        for (const auto& entry : other) set(entry.first, entry.second);
    }
};

media_settings::media_settings() : impl_(new impl) {}

// Defined here because the unique_ptr needs the complete impl type to delete it.
media_settings::~media_settings() = default;

media_settings::ptr media_settings::create() {
    // The constructor is protected, so make_shared cannot build the class directly and goes
    // through the helper type.
    return boost::make_shared<MakeSharedHelper<media_settings>>();
}

media_settings::ptr media_settings::copy(ptr source) {
    ptr result = create();
    if (source) result->merge(*source);
    return result;
}

media_settings::ptr media_settings::clone() const {
    ptr result = create();
    result->merge(*this);
    return result;
}

media_settings::ptr media_settings::set(const std::string& key, const std::string& value) {
    impl_->set(key, value);
    // Needs an owning shared_ptr to exist already, which create provides.
    return shared_from_this();
}

template <>
media_settings::ptr media_settings::set<int>(const std::string& key, int value) {
    // A std::string argument selects the plain text overload, so this does not come back to the
    // template.
    return set(key, boost::lexical_cast<std::string>(value));
}

template <>
media_settings::ptr media_settings::set<bool>(const std::string& key, bool value) {
    // "1" and "0" are the forms that lexical_cast<bool> reads back; "true" would make get_bool
    // throw.
    return set(key, std::string(value ? "1" : "0"));
}

template <>
media_settings::ptr media_settings::set<double>(const std::string& key, double value) {
    // "%.17g" under the classic locale, whatever LC_NUMERIC the process runs with.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Seventeen significant digits bring any finite double back exactly: 0.1 is stored as
    // 0.10000000000000001.
    out.precision(17);
    out << value;
    return set(key, out.str());
}

media_settings::ptr media_settings::merge(const media_settings& other) {
    if (&other != this) impl_->merge(other.impl_->entries);
    return shared_from_this();
}

media_settings::ptr media_settings::merge(const ptr& other) {
    if (other) return merge(*other);
    return shared_from_this();
}

bool media_settings::has(const std::string& key) const {
    return impl_->entries.count(key) != 0;
}

std::string media_settings::get(const std::string& key) const {
    const auto it = impl_->entries.find(key);
    // An absent key and an empty value look alike here; has and get_optional tell them apart.
    return it == impl_->entries.end() ? std::string() : it->second;
}

boost::optional<std::string> media_settings::get_optional(const std::string& key) const {
    const auto it = impl_->entries.find(key);
    if (it == impl_->entries.end()) return boost::none;
    return it->second;
}

int media_settings::get_int(const std::string& key) const {
    return boost::lexical_cast<int>(get(key));
}

int media_settings::get_int(const std::string& key, int default_value) const {
    const std::string text = get(key);
    // The default covers empty text only. Text such as "12px" still throws.
    return text.empty() ? default_value : boost::lexical_cast<int>(text);
}

bool media_settings::get_bool(const std::string& key, bool default_value) const {
    const std::string text = get(key);
    return text.empty() ? default_value : boost::lexical_cast<bool>(text);
}

double media_settings::get_double(const std::string& key) const {
    try {
        return boost::lexical_cast<double>(get(key));
    } catch (const boost::bad_lexical_cast&) {
        // Values written by a formatter that used a decimal comma.
        std::string text = get(key);
        // "0,5" fails the first parse and is read as 0.5 on the second. An absent key has no
        // comma, so it throws from the second parse.
        const auto comma = text.find(',');
        if (comma != std::string::npos) text[comma] = '.';
        return boost::lexical_cast<double>(text);
    }
}

unsigned int media_settings::get_uint(const std::string& key) const {
    return boost::lexical_cast<unsigned int>(get(key));
}

std::uint64_t media_settings::get_uint64(const std::string& key) const {
    return boost::lexical_cast<std::uint64_t>(get(key));
}

media_settings::iterator media_settings::begin() const {
    // Wraps the map's own iterator. Entries are added or replaced but not erased, so set and merge
    // leave it valid.
    return iterator(impl_->entries.cbegin());
}

media_settings::iterator media_settings::end() const {
    return iterator(impl_->entries.cend());
}

std::ostream& operator<<(std::ostream& out, const media_settings& settings) {
    out << '{';
    bool first = true;
    for (const auto& entry : settings) {
        if (!first) out << ';';
        first = false;
        out << '"' << entry.first << "\":\"" << entry.second << '"';
    }
    return out << '}';
}

}  // namespace corvane
