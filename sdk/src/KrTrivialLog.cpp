/*
 * Sends a severity and a text to Boost.Log's trivial logger. The overloads for a format, a string
 * and a C string all end in write_record, which opens a record, streams the text into it and
 * pushes it to the core. The fixed-severity forms only supply the number.
 */
#include "KrTrivialLog.h"

#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/trivial.hpp>

#include <utility>

namespace corvane {
namespace media {

namespace {

// Cast as they are to boost::log::trivial::severity_level, so they must follow the order of that
// enum.
constexpr int kInfo = 2;
constexpr int kWarning = 3;
constexpr int kError = 4;

// As BOOST_LOG_SEV: the text is streamed only when the core wants the record, and a record
// whose streaming throws is dropped.
template <class Text>
void write_record(int severity, const Text& text) noexcept {
    // The function is noexcept, so an exception leaving this block would end the program. A
    // boost::format with too few arguments, for one, throws only when it is streamed.
    try {
        auto& logger = boost::log::trivial::logger::get();
        auto record =
            logger.open_record(boost::log::keywords::severity = static_cast<boost::log::trivial::severity_level>(severity));
        if (!record) return;
        boost::log::record_ostream stream(record);
        stream << text;
        // The stream buffers the text, which must be in the record before that is moved away.
        stream.flush();
        logger.push_record(std::move(record));
    } catch (...) {
    }
}

// A null text is logged as an empty message, since a null C string must not be streamed.
const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

void log_message(int severity, const boost::format& text) { write_record(severity, text); }
void log_message(int severity, const std::string& text) { write_record(severity, text); }
void log_message(int severity, const char* text) { write_record(severity, or_empty(text)); }

void log_info(const boost::format& text) { write_record(kInfo, text); }
void log_info(const std::string& text) { write_record(kInfo, text); }
void log_info(const char* text) { write_record(kInfo, or_empty(text)); }
void log_warning(const boost::format& text) { write_record(kWarning, text); }
void log_warning(const std::string& text) { write_record(kWarning, text); }
void log_warning(const char* text) { write_record(kWarning, or_empty(text)); }
void log_failure(const boost::format& text) { write_record(kError, text); }
void log_failure(const std::string& text) { write_record(kError, text); }
void log_failure(const char* text) { write_record(kError, or_empty(text)); }

}  // namespace media
}  // namespace corvane
