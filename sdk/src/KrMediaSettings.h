#pragma once
// A shared text-to-text settings map: the one way configuration travels between SDK
// components. Numbers travel as decimal text and are parsed where they are read.
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_this.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

namespace corvane {

class media_settings : public boost::enable_shared_from_this<media_settings> {
public:
    using ptr = boost::shared_ptr<media_settings>;
    using map_type = std::map<std::string, std::string>;

    // Walks the entries in byte order of their keys.
    class iterator {
    public:
        using value_type = map_type::value_type;
        using reference = const value_type&;
        using pointer = const value_type*;

        iterator() = default;
        explicit iterator(map_type::const_iterator position) : position_(position) {}

        reference operator*() const { return *position_; }
        pointer operator->() const { return &*position_; }
        iterator& operator++() {
            ++position_;
            return *this;
        }
        iterator operator++(int) {
            iterator old(*this);
            ++position_;
            return old;
        }
        bool operator==(const iterator& other) const { return position_ == other.position_; }
        bool operator!=(const iterator& other) const { return position_ != other.position_; }

    private:
        map_type::const_iterator position_;
    };

    ~media_settings();
    media_settings(const media_settings&) = delete;
    media_settings& operator=(const media_settings&) = delete;

    static ptr create();
    // A fresh object holding every entry of source; an empty one for a null source.
    static ptr copy(ptr source);
    ptr clone() const;

    // Inserts or replaces; returns this object's own shared pointer for chaining.
    ptr set(const std::string& key, const std::string& value);
    ptr set(const std::string& key, const char* value) { return set(key, std::string(value ? value : "")); }
    // Typed writes: int, bool and double only.
    template <class T>
    ptr set(const std::string& key, T value) {
        static_assert(!std::is_same<T, T>::value, "media_settings::set: int, bool or double only");
        return ptr();
    }

    ptr merge(const media_settings& other);
    ptr merge(const ptr& other);

    bool has(const std::string& key) const;
    std::string get(const std::string& key) const;  // empty when absent
    boost::optional<std::string> get_optional(const std::string& key) const;
    std::string get_string(const std::string& key) const { return get(key); }

    // Typed reads through boost::lexical_cast (classic locale, no surrounding spaces);
    // they throw boost::bad_lexical_cast as each form documents.
    int get_int(const std::string& key) const;
    int get_int(const std::string& key, int default_value) const;  // default for empty/absent
    bool get_bool(const std::string& key, bool default_value) const;
    // Retries once with the first ',' read as the decimal separator.
    double get_double(const std::string& key) const;
    unsigned int get_uint(const std::string& key) const;
    std::uint64_t get_uint64(const std::string& key) const;

    iterator begin() const;
    iterator end() const;

protected:
    media_settings();  // made only through create, copy and clone

private:
    class impl;
    std::unique_ptr<impl> impl_;
};

template <>
media_settings::ptr media_settings::set<int>(const std::string& key, int value);
template <>
media_settings::ptr media_settings::set<bool>(const std::string& key, bool value);
template <>
media_settings::ptr media_settings::set<double>(const std::string& key, double value);

// {"key":"value";"key":"value"} in key order, nothing escaped.
std::ostream& operator<<(std::ostream& out, const media_settings& settings);

}  // namespace corvane
