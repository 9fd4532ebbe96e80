/*
 * Turns instants into local-time text and local calendar fields into instants. The stamp functions
 * reduce their input to whole seconds since 1970 and go through format_time, where the range check
 * of to_local turns an unsupported value into an empty text. make_time_point and start_of_day go
 * the other way, through mktime.
 */
#include "KrTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <iomanip>
#include <sstream>

namespace corvane {

const char* const kr_stamp_format = "%Y%m%d_%H%M%S";
const char* const kr_log_file_format = "%Y%m%d_%H-%M-%SUTC";

namespace {

// 3000-12-31 23:59:59 UTC: the last instant the stamps are defined for.
constexpr std::time_t kLastStampSecond = 32535215999;

// localtime_r fills the caller's own buffer, so threads that format at the same time share no
// result.
bool to_local(std::time_t seconds, std::tm& out) {
    if (seconds < 0 || seconds > kLastStampSecond)
        return false;
    return ::localtime_r(&seconds, &out) != nullptr;
}

// Both the clock and the epoch are UTC; a local clock here would apply the zone offset twice once
// format_time converts.
std::time_t now_seconds() {
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return static_cast<std::time_t>(
        (boost::posix_time::microsec_clock::universal_time() - epoch).total_seconds());
}

}  // namespace

std::string format_time(std::time_t seconds, const std::string& format) {
    std::tm local{};
    if (!to_local(seconds, local))
        return {};
    std::ostringstream out;
    out << std::put_time(&local, format.c_str());
    return out.str();
}

std::string time_to_string(const std::chrono::system_clock::time_point& time,
                           const std::string& format) {
    // The cast cuts toward zero: half a second before 1970 becomes second 0 and is still rendered.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    return format_time(static_cast<std::time_t>(seconds), format);
}

std::string time_to_string(const boost::posix_time::ptime& time, const std::string& format) {
    if (time.is_special())
        return {};
    // `time` is taken as UTC, like this epoch.
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return format_time(static_cast<std::time_t>((time - epoch).total_seconds()), format);
}

std::string current_time_string() {
    return format_time(now_seconds(), kr_stamp_format);
}

std::string log_file_time_stamp() {
    return format_time(now_seconds(), kr_log_file_format);
}

// Each part is taken from what the larger ones leave: 3725.9 s gives 1 h, then 2 m of the
// remaining 125.9 s, then 5 s. A negative duration or one under a second gives an empty text.
std::string duration_to_string(std::chrono::system_clock::duration duration) {
    using namespace std::chrono;
    std::string text;
    const auto h = duration_cast<hours>(duration);
    if (h.count() > 0)
        text += std::to_string(h.count()) + "h";
    const auto rest = duration - h;
    const auto m = duration_cast<minutes>(rest);
    if (m.count() > 0)
        text += std::to_string(m.count()) + "m";
    const auto s = duration_cast<seconds>(rest - m);
    if (s.count() > 0)
        text += std::to_string(s.count()) + "s";
    return text;
}

std::chrono::system_clock::time_point make_time_point(int year, int month, int day, int hour,
                                                      int minute, int second) {
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so January 2024 is stored as 124 and 0.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Let the C library decide whether daylight saving applies on that date; a fixed 0
    // would put summer dates an hour off.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::time_t start_of_day(std::time_t seconds) {
    std::tm local{};
    // Called directly rather than through to_local, so instants before 1970 are accepted here.
    if (::localtime_r(&seconds, &local) == nullptr)
        return -1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // The flag kept from the instant may differ from midnight's after a switch-over day;
    // let mktime decide for midnight itself.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace corvane
