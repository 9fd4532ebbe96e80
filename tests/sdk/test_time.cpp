/*
 * Checks how durations, epoch seconds, time points and Boost ptimes become text, and how calendar
 * fields become time points. All tests but the duration one share a fixture that switches the
 * process to a POSIX zone string and puts the previous zone back afterwards. That zone is
 * process-wide state, so a test sets it before it formats anything and before it starts threads.
 */
#include "KrTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

using namespace corvane;
using namespace std::chrono;

namespace {
// Runs the test body in a named time zone and restores the previous one.
class TimeZone : public testing::Test {
protected:
    // The sign in a POSIX zone string is the offset from local time to UTC: "JST-9" is nine hours
    // ahead of UTC, "EST5" five behind. tzset() makes the C library take up the changed variable.
    void zone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    void SetUp() override {
        // The value is copied because a later setenv may invalidate the pointer from getenv; had_
        // keeps an unset TZ apart from an empty one.
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (had_) saved_ = tz;
    }
    void TearDown() override {
        if (had_) ::setenv("TZ", saved_.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had_ = false;
    std::string saved_;
};
}  // namespace

// Zero units are left out, fractions of a second are cut (59900 ms gives 59s) and hours do not
// roll over into days. 3725 s is 3600 + 2 * 60 + 5. Durations below one second, negative ones
// included, give empty text.
TEST(Time, DurationToString) {
    struct Case { system_clock::duration d; const char* text; };
    const Case cases[] = {
        {seconds(3725), "1h2m5s"},
        {hours(1), "1h"},
        {seconds(60), "1m"},
        {milliseconds(59900), "59s"},
        {hours(2) + seconds(7), "2h7s"},
        {hours(30), "30h"},
        {seconds(0), ""},
        {milliseconds(999), ""},
        {seconds(-3725), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(duration_to_string(duration_cast<system_clock::duration>(c.d)), c.text);
}

TEST_F(TimeZone, FormatTimeIsLocalAndBounded) {
    zone("UTC0");
    EXPECT_EQ(format_time(0, kr_stamp_format), "19700101_000000");
    EXPECT_EQ(format_time(1706723102, kr_log_file_format), "20240131_17-45-02UTC");
    // The last second accepted is the end of the year 3000 in UTC; one second more, like a time
    // before 1970, gives empty text.
    EXPECT_EQ(format_time(32535215999, "%Y-%m-%d %H:%M:%S"), "3000-12-31 23:59:59");
    EXPECT_EQ(format_time(32535216000, kr_stamp_format), "");
    EXPECT_EQ(format_time(-1, kr_stamp_format), "");

    // The digits follow the local clock, the letters UTC stay.
    zone("JST-9");
    EXPECT_EQ(format_time(0, kr_stamp_format), "19700101_090000");
    EXPECT_EQ(time_to_string(system_clock::time_point{}), "19700101_090000");
    EXPECT_EQ(format_time(1706723102, kr_log_file_format), "20240201_02-45-02UTC");
}

TEST_F(TimeZone, TimeToStringOfTimePointsAndPtimes) {
    zone("UTC0");
    // The 999 ms are dropped, not rounded up to second 03.
    EXPECT_EQ(time_to_string(system_clock::time_point(seconds(1706723102)) + milliseconds(999)),
              "20240131_174502");
    EXPECT_EQ(time_to_string(system_clock::time_point(seconds(-1))), "");
    EXPECT_EQ(time_to_string(system_clock::time_point(seconds(90)), "%M:%S"), "01:30");

    using boost::posix_time::ptime;
    EXPECT_EQ(time_to_string(ptime(boost::gregorian::date(2024, 1, 31),
                                   boost::posix_time::time_duration(17, 45, 2))),
              "20240131_174502");
    // The special ptime values have no calendar fields to print.
    EXPECT_EQ(time_to_string(ptime(boost::posix_time::not_a_date_time)), "");
    EXPECT_EQ(time_to_string(ptime(boost::posix_time::pos_infin)), "");
    EXPECT_EQ(time_to_string(ptime(boost::posix_time::neg_infin)), "");
    EXPECT_EQ(time_to_string(ptime(boost::gregorian::date(1969, 12, 31))), "");
}

TEST_F(TimeZone, CurrentStampsUseTheLocalClock) {
    for (const char* tz : {"UTC0", "JST-9", "EST5"}) {
        zone(tz);
        const std::time_t before = std::time(nullptr);
        const std::string stamp = log_file_time_stamp();
        const std::string line_stamp = current_time_string();
        const std::time_t after = std::time(nullptr);
        EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{8}_\d\d-\d\d-\d\dUTC)"))) << stamp;
        EXPECT_TRUE(std::regex_match(line_stamp, std::regex(R"(\d{8}_\d{6})"))) << line_stamp;
        // The clock may tick between the calls, so the stamp may match the second read before it
        // or the one read after it.
        EXPECT_TRUE(stamp == format_time(before, kr_log_file_format) ||
                    stamp == format_time(after, kr_log_file_format))
            << tz << " " << stamp;
    }
}

TEST_F(TimeZone, MakeTimePointNormalisesAndHonoursDaylightSaving) {
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Month 13 of 2024 carries over into January 2025.
    EXPECT_EQ(make_time_point(2024, 13, 1, 0, 0, 0), make_time_point(2025, 1, 1, 0, 0, 0));
    // Winter: 12:00 CET is 11:00 UTC.
    EXPECT_EQ(make_time_point(2024, 1, 15, 12, 0, 0).time_since_epoch(), seconds(1705316400));
    // Summer: 12:00 CEST is 10:00 UTC, not 11:00.
    EXPECT_EQ(make_time_point(2024, 7, 15, 12, 0, 0).time_since_epoch(), seconds(1721037600));
    EXPECT_EQ(time_to_string(make_time_point(2024, 7, 15, 12, 0, 0)), "20240715_120000");
}

TEST_F(TimeZone, StartOfDay) {
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2024-03-31 is the spring switch-over day: 15:00 CEST; midnight was still CET.
    const std::time_t afternoon = 1711890000;  // 2024-03-31 13:00 UTC
    // Only 14 hours lie between this midnight and 15:00, since the switch skips one: 1711890000 -
    // 14 * 3600 = 1711839600. Subtracting the local time of day would land an hour too early.
    EXPECT_EQ(start_of_day(afternoon), 1711839600);  // 2024-03-30 23:00 UTC
    const std::time_t summer = 1721037600;  // 2024-07-15 12:00 CEST
    EXPECT_EQ(start_of_day(summer), 1720994400);  // 2024-07-14 22:00 UTC
    EXPECT_EQ(start_of_day(start_of_day(summer)), start_of_day(summer));
    zone("UTC0");
    EXPECT_EQ(start_of_day(86400 * 3 + 5), 86400 * 3);
}

TEST_F(TimeZone, FormatTimeFromManyThreads) {
    zone("JST-9");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread formats its own range of days; the largest product, 86400 * 15999 =
                // 1382313600, still fits an int.
                const std::time_t s = 86400 * (t * 2000 + i);
                std::tm utc{};
                ::gmtime_r(&s, &utc);
                char expected[32];
                // The expected text comes from gmtime_r and timegm, which ignore the zone, with
                // Japan's nine hours added by hand. It therefore does not depend on the local-time
                // conversion under test.
                utc.tm_hour += 9;
                std::time_t shifted = ::timegm(&utc);
                ::gmtime_r(&shifted, &utc);
                std::strftime(expected, sizeof expected, "%Y%m%d_%H%M%S", &utc);
                // Each thread counts in its own element, so no lock is needed; the sums are read
                // after the joins.
                if (format_time(s, kr_stamp_format) != expected) ++mismatches[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}
