#pragma once
// Free writers of single log records through Boost.Log's global trivial logger: a severity
// and the message, no channel, class or tag. Where records end up is the log set-up's choice;
// before it has run they go nowhere useful. Writers never throw: a log line is not worth a
// failure of the code that writes it.
#include "KrLogError.h"  // log_error: a boost::format at warning severity

#include <boost/format.hpp>

#include <string>

namespace corvane {
namespace media {

// Severities: trace 0, debug 1, info 2, warning 3, error 4, fatal 5.
void log_message(int severity, const boost::format& text);
void log_message(int severity, const std::string& text);
void log_message(int severity, const char* text);

// Fixed severities: info (2), warning (3) and error (4).
void log_info(const boost::format& text);
void log_info(const std::string& text);
void log_info(const char* text);
void log_warning(const boost::format& text);
void log_warning(const std::string& text);
void log_warning(const char* text);
// At error severity; log_error (KrLogError.h) writes at warning severity.
void log_failure(const boost::format& text);
void log_failure(const std::string& text);
void log_failure(const char* text);

}  // namespace media
}  // namespace corvane
