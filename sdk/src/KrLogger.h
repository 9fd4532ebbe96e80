#pragma once
// The SDK's structured logger: a Boost.Log severity logger that stamps each record with a
// channel and, when given, the logging class and object. Sinks are the application's concern.
#include <boost/format.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>

#include <cstddef>
#include <string>
#include <utility>

namespace corvane {

using severity_level = boost::log::trivial::severity_level;

// Formats with boost::format ("%1%" placeholders). Never throws: on any failure (bad format,
// wrong argument count, a throwing output operator) it returns the format text unchanged.
template <class... Args>
std::string safe_format(const char* format, const Args&... args) noexcept {
    static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 6, "safe_format takes 1 to 6 values");
    try {
        try {
            boost::format f(format);
            (void)(f % ... % args);
            return f.str();
        } catch (...) {
            return format ? std::string(format) : std::string();
        }
    } catch (...) {
        // Copying the format text itself failed (out of memory).
        return std::string();
    }
}

// Short class name for the "Class" attribute: accepts a type name as typeid().name() gives
// it (mangled) or already readable; cuts template arguments to "<...>" and drops namespaces.
// "corvane::http::detail::connect::ProxyBase<X::Y>" gives "ProxyBase<...>".
std::string shorten_type_name(std::string type_name);

namespace detail {
template <int N>
struct logger_backend;
// Shared by threads: Boost.Log guards the attribute set with its reader/writer lock.
template <>
struct logger_backend<0> {
    using type = boost::log::sources::severity_logger_mt<severity_level>;
};
// For objects used by one thread at a time: no lock.
template <>
struct logger_backend<1> {
    using type = boost::log::sources::severity_logger<severity_level>;
};

// The shared logger must not be copied (its lock is not copied with it); it may be moved.
struct move_only {
    move_only() = default;
    move_only(const move_only&) = delete;
    move_only(move_only&&) = default;
    move_only& operator=(const move_only&) = delete;
    move_only& operator=(move_only&&) = default;
};
struct copyable {};
}  // namespace detail

template <int N>
class logger_t : private std::conditional_t<N == 0, detail::move_only, detail::copyable> {
    static_assert(N == 0 || N == 1, "logger_t<0> is thread-safe, logger_t<1> is not");

public:
    using backend_type = typename detail::logger_backend<N>::type;

    explicit logger_t(const char* const& channel) { add("Channel", std::string(channel)); }

    template <std::size_t M>
    logger_t(const char* const& channel, const char (&class_name)[M]) {
        add("Channel", std::string(channel));
        add("Class", std::string(class_name));
    }

    logger_t(const char* const& channel, std::string class_name) {
        add("Channel", std::string(channel));
        add("Class", std::move(class_name));
    }

    template <std::size_t M, class T>
    logger_t(const char* const& channel, const char (&class_name)[M], T* const& tag) {
        add("Channel", std::string(channel));
        add("Class", std::string(class_name));
        add("Tag", static_cast<const void*>(tag));
    }

    logger_t(const logger_t&) = default;
    logger_t(logger_t&&) = default;
    virtual ~logger_t() = default;

    void log(severity_level severity, const std::string& text) { write(severity, text); }

    template <class V1, class... V>
    void log(severity_level severity, const char* text, const V1& value, const V&... values) {
        static_assert(sizeof...(V) <= 3, "log takes one to four values");
        write(severity, text, value, values...);
    }

    void trace(const char* text) { write(severity_level::trace, text); }

    template <class T>
    void trace(const char* text, const T& value) {
        write(severity_level::trace, text, value);
    }

    void warning(const char* text, const std::string& value) {
        write(severity_level::warning, text, value);
    }

    template <class... Args>
    void trace_format(const char* format, const Args&... args) {
        static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 2, "one or two arguments");
        write_formatted(severity_level::trace, format, args...);
    }

    template <class... Args>
    void warning_format(const char* format, const Args&... args) {
        static_assert(sizeof...(Args) >= 2 && sizeof...(Args) <= 6, "two to six arguments");
        write_formatted(severity_level::warning, format, args...);
    }

    // The underlying Boost.Log logger, for BOOST_LOG_SEV and for adding attributes.
    backend_type& backend() { return logger_; }

private:
    template <class V>
    void add(const char* name, V value) {
        logger_.add_attribute(name, boost::log::attributes::constant<V>(std::move(value)));
    }

    // As BOOST_LOG_SEV: the message is built only when the core accepts the record, and a
    // record whose message throws is dropped.
    template <class Fill>
    void open_and_push(severity_level severity, Fill fill) {
        auto record = logger_.open_record(boost::log::keywords::severity = severity);
        if (!record)
            return;
        boost::log::record_ostream stream(record);
        fill(stream);
        stream.flush();
        logger_.push_record(std::move(record));
    }

    template <class Text, class... V>
    void write(severity_level severity, const Text& text, const V&... values) {
        open_and_push(severity, [&](boost::log::record_ostream& stream) {
            stream << text;
            ((void)(stream << values), ...);
        });
    }

    template <class... Args>
    void write_formatted(severity_level severity, const char* format, const Args&... args) {
        open_and_push(severity, [&](boost::log::record_ostream& stream) { stream << safe_format(format, args...); });
    }

    backend_type logger_;
};

}  // namespace corvane
