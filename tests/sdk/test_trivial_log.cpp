// Single-record writers through the global trivial logger.
#include "KrTrivialLog.h"
#include "trivial_log_capture.h"

#include <boost/log/core/core.hpp>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace corvane::media;
namespace t = tralume::test;

// Checks what a captured global trivial log holds after calls to the free writer functions. Each
// test creates its capture before the first writer call, then reads the records back through
// lines() or messages(). The Boost.Log core is shared by the whole process, so a test that changes
// its settings has to put them back before it ends.
TEST(TrivialLog, EachWriterWritesOneRecordAtItsSeverityWithoutChannel) {
    t::trivial_log_capture capture;
    log_message(0, "trace text");
    log_message(5, std::string("fatal text"));
    log_message(2, boost::format("info %1% %2%") % 7 % "x");
    log_info("i");
    log_info(std::string("i2"));
    log_info(boost::format("i%1%") % 3);
    log_warning("w");
    log_warning(boost::format("w%1%") % 2);
    log_failure("e");
    log_failure(std::string("e2"));
    log_failure(boost::format("e%1%") % 3);
    log_error(boost::format("said error, means warning"));

    // Records are expected in call order. log_error gives severity 3, the same as log_warning,
    // while log_failure gives 4.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "trace text"}, {5, "fatal text"}, {2, "info 7 x"}, {2, "i"}, {2, "i2"},     {2, "i3"},
        {3, "w"},          {3, "w2"},         {4, "e"},        {4, "e2"}, {4, "e3"}, {3, "said error, means warning"}};
    const auto lines = capture.lines();
    // This has to stop the test on a mismatch, because the loop indexes lines by the size of
    // expected.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].severity, expected[i].first) << i;
        EXPECT_EQ(lines[i].message, expected[i].second) << i;
        EXPECT_FALSE(lines[i].has_channel) << i;
    }
}

TEST(TrivialLog, NullTextWritesAnEmptyRecord) {
    t::trivial_log_capture capture;
    // A typed null pointer still produces a record, with empty text, instead of being skipped.
    log_info(static_cast<const char*>(nullptr));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "");
}

TEST(TrivialLog, DisabledCoreAndFilteredRecordsWriteNothing) {
    t::trivial_log_capture capture;
    auto core = boost::log::core::get();
    core->set_logging_enabled(false);
    log_failure("while disabled");
    // Logging is enabled again first, so the next record can be stopped by the filter alone.
    core->set_logging_enabled(true);
    core->set_filter([](const boost::log::attribute_value_set&) { return false; });
    log_failure("while filtered");
    core->reset_filter();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(TrivialLog, ARecordWhoseStreamingThrowsIsDroppedAndTheCallerGoesOn) {
    t::trivial_log_capture capture;
    boost::format broken("%1% %2%");
    broken % 1;  // one argument short: streaming it throws
    EXPECT_NO_THROW(log_message(2, broken));
    log_info("after");
    const auto lines = capture.lines();
    // The failed record leaves nothing behind, not even an empty line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "after");
}

TEST(TrivialLog, WritersRunSideBySideOnManyThreads) {
    t::trivial_log_capture capture;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 100; ++n) log_info(boost::format("n%1%") % n);
        });
    for (auto& th : threads) th.join();
    // Four threads write 100 records each; their order is left open.
    EXPECT_EQ(capture.messages(2).size(), 400u);
}
