#pragma once
// Time stamps for log lines and log file names, and small calendar helpers. Every text is
// rendered in the machine's local time.
#include <boost/date_time/posix_time/ptime.hpp>

#include <chrono>
#include <ctime>
#include <string>

namespace corvane {

// Stamp inside log lines, e.g. 20240131_174502.
extern const char* const kr_stamp_format;
// Stamp inside log file names, e.g. 20240131_17-45-02UTC (the letters are literal; the
// digits are local time).
extern const char* const kr_log_file_format;

// Local calendar time of `seconds` rendered with the strftime-style `format`; empty when
// the value lies before 1970-01-01 00:00:00 UTC or after 3000-12-31 23:59:59 UTC.
std::string format_time(std::time_t seconds, const std::string& format);

std::string time_to_string(const std::chrono::system_clock::time_point& time,
                           const std::string& format = kr_stamp_format);
// Special values (not-a-date-time, infinities) give an empty text.
std::string time_to_string(const boost::posix_time::ptime& time,
                           const std::string& format = kr_stamp_format);

std::string current_time_string();
std::string log_file_time_stamp();

// Hours, minutes and seconds such as 1h2m5s; zero parts and sub-second rests are left out.
std::string duration_to_string(std::chrono::system_clock::duration duration);

// Local calendar fields to a time point; out-of-range fields are normalised (month 13 is
// January of the next year). Daylight saving is worked out for the date itself.
std::chrono::system_clock::time_point make_time_point(int year, int month, int day, int hour,
                                                      int minute, int second);

// 00:00:00 local time of the local calendar day of `seconds`; -1 when the local calendar
// cannot represent `seconds`.
std::time_t start_of_day(std::time_t seconds);

}  // namespace corvane
