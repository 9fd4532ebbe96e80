/*
 * Runs logger_t against the real Boost.Log core. The fixture registers a synchronous sink whose
 * backend copies the attributes of each record into a vector, so a record can be read as soon as
 * the logging call returns. Sink and filter belong to the process-wide core, so each test has to
 * take them out again. Value types that count or throw when written show when a record's text is
 * formed. safe_format and shorten_type_name are tested directly, without a sink.
 */
#include "KrLogger.h"

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

using namespace corvane;
namespace logging = boost::log;

namespace {

// The optional members tell an attribute that is absent from one that is present but empty.
struct captured {
    std::string message;
    std::optional<severity_level> severity;
    std::optional<std::string> channel, class_name;
    std::optional<const void*> tag;
};

// concurrent_feeding tells the frontend not to serialise calls into the backend, so consume may
// run on several threads at once and does its own locking.
class capture_backend : public logging::sinks::basic_sink_backend<logging::sinks::concurrent_feeding> {
public:
    // extract needs the attribute's exact type as well as its name, otherwise it yields nothing. A
    // Tag stored as int* instead of const void* would thus show up here as missing.
    void consume(const logging::record_view& rec) {
        captured c;
        if (auto m = logging::extract<std::string>("Message", rec)) c.message = *m;
        if (auto s = logging::extract<severity_level>("Severity", rec)) c.severity = *s;
        if (auto v = logging::extract<std::string>("Channel", rec)) c.channel = *v;
        if (auto v = logging::extract<std::string>("Class", rec)) c.class_name = *v;
        if (auto v = logging::extract<const void*>("Tag", rec)) c.tag = *v;
        // The copy is built outside the lock; only the shared vector needs guarding.
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(c);
    }
    std::mutex mutex;
    std::vector<captured> records;
};

class Logger : public testing::Test {
protected:
    void SetUp() override {
        // The fixture keeps its own pointer to the backend, to read the records after the sink has
        // taken them.
        backend_ = boost::make_shared<capture_backend>();
        sink_ = boost::make_shared<logging::sinks::synchronous_sink<capture_backend>>(backend_);
        logging::core::get()->add_sink(sink_);
    }
    void TearDown() override {
        logging::core::get()->remove_sink(sink_);
        // Undoes the filter that FilteredRecordsFormatNothing sets, which would otherwise drop
        // trace records in later tests.
        logging::core::get()->reset_filter();
    }
    // Hands out the vector without locking, so it may be read only when no thread is logging, for
    // instance after the joins.
    const std::vector<captured>& records() { return backend_->records; }

    boost::shared_ptr<capture_backend> backend_;
    boost::shared_ptr<logging::sinks::synchronous_sink<capture_backend>> sink_;
};

// Counts how often it is written; tells whether a filtered record formatted its values.
struct counted {
    // A pointer, so that copies made on the way to the stream still add to the test's one counter.
    int* writes;
};
std::ostream& operator<<(std::ostream& os, const counted& c) {
    ++*c.writes;
    return os << "counted";
}

struct throws_on_output {};
std::ostream& operator<<(std::ostream&, const throws_on_output&) {
    throw std::runtime_error("no output");
}

}  // namespace

namespace outer { namespace inner {
template <class T> struct ProxyBase {};
struct MessageCenter {};
}}  // namespace outer::inner

TEST(SafeFormat, NeverThrowsAndFallsBackToTheFormat) {
    EXPECT_EQ(safe_format("%1% and %2%", "a", 2), "a and 2");
    // One value too few, then one too many, then a malformed directive, then a value that throws:
    // each time the untouched format text comes back instead of an exception.
    EXPECT_EQ(safe_format("%1% and %2%", "a"), "%1% and %2%");
    EXPECT_EQ(safe_format("%1%", "a", "b"), "%1%");
    EXPECT_EQ(safe_format("%1% %", 1), "%1% %");
    EXPECT_EQ(safe_format("%1%", throws_on_output{}), "%1%");
    EXPECT_EQ(safe_format("%1%%2%%3%%4%%5%%6%", 1, 2, 3, 4, 5, 6), "123456");
    EXPECT_EQ(safe_format("x=%1%", std::string("y")), "x=y");
    // noexcept does not evaluate the call; it checks what the signature promises.
    EXPECT_TRUE(noexcept(safe_format("%1%", 1)));
}

TEST(ShortenTypeName, KeepsTheClassNameOnly) {
    struct Case { std::string in; const char* out; };
    // typeid gives whatever spelling the compiler uses, while the literal rows fix the plain and
    // the "class " forms. Template arguments shrink to <...>, so the :: inside
    // boost::asio::ip::tcp::socket must not be taken for the end of the class's own qualifier.
    const Case cases[] = {
        {typeid(outer::inner::MessageCenter).name(), "MessageCenter"},
        {typeid(outer::inner::ProxyBase<std::vector<outer::inner::MessageCenter>>).name(), "ProxyBase<...>"},
        {"Feedback::MessageCenter", "MessageCenter"},
        {"corvane::http::detail::connect::ProxyBase<boost::asio::ip::tcp::socket>", "ProxyBase<...>"},
        {"class Feedback::MessageCenter", "MessageCenter"},
        {"class Plain", "Plain"},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(shorten_type_name(c.in), c.out) << c.in;
}

TEST_F(Logger, RecordsCarryChannelClassTagAndSeverity) {
    int object = 0;
    int* tag = &object;
    logger_t<0> full("http", "Connector", tag);
    logger_t<0> channel_only("sdk");
    logger_t<1> by_name("gui", shorten_type_name("Gui::ListModel"));

    full.warning("failed: ", std::string("reason"));
    channel_only.log(severity_level::error, std::string("plain"));
    // The values are joined with default stream formatting and no separators: 1, '-', 2.5 and "x"
    // become "1-2.5x".
    by_name.log(severity_level::info, "values ", 1, '-', 2.5, std::string("x"));

    ASSERT_EQ(records().size(), 3u);
    const auto& a = records()[0];
    EXPECT_EQ(a.message, "failed: reason");
    EXPECT_EQ(a.severity, severity_level::warning);
    EXPECT_EQ(a.channel, std::string("http"));
    EXPECT_EQ(a.class_name, std::string("Connector"));
    // The tag was given as int* but is compared as const void*: only the address is recorded.
    EXPECT_EQ(a.tag, static_cast<const void*>(&object));

    const auto& b = records()[1];
    EXPECT_EQ(b.message, "plain");
    EXPECT_EQ(b.severity, severity_level::error);
    EXPECT_EQ(b.channel, std::string("sdk"));
    // A logger made with a channel alone adds no Class or Tag attribute at all, not empty ones.
    EXPECT_FALSE(b.class_name);
    EXPECT_FALSE(b.tag);

    const auto& c = records()[2];
    EXPECT_EQ(c.message, "values 1-2.5x");
    EXPECT_EQ(c.class_name, std::string("ListModel"));
}

TEST_F(Logger, FixedSeverityMembers) {
    logger_t<0> log("sdk", "Thing");
    log.trace("t");
    log.trace("t=", 42);
    log.trace_format("%1%/%2%", 1, 2);
    log.warning_format("%1%/%2%/%3%", "a", "b", "c");
    log.warning_format("%1%", "a", "b");  // wrong count: the format text itself
    ASSERT_EQ(records().size(), 5u);
    const std::pair<const char*, severity_level> expected[] = {
        {"t", severity_level::trace},         {"t=42", severity_level::trace},
        {"1/2", severity_level::trace},       {"a/b/c", severity_level::warning},
        {"%1%", severity_level::warning},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(records()[i].message, expected[i].first);
        EXPECT_EQ(records()[i].severity, expected[i].second);
    }
}

TEST_F(Logger, FilteredRecordsFormatNothing) {
    logging::core::get()->set_filter(logging::trivial::severity >= logging::trivial::info);
    int writes = 0;
    logger_t<0> log("sdk");
    log.trace("value ", counted{&writes});
    log.trace_format("%1%", counted{&writes});
    log.log(severity_level::debug, "value ", counted{&writes});
    // Zero writes across three calls show that the filter is asked before a value is formatted, so
    // a filtered call does not pay for its text.
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(records().empty());

    log.log(severity_level::error, "value ", counted{&writes});
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(records().size(), 1u);

    logging::core::get()->set_logging_enabled(false);
    log.log(severity_level::fatal, "value ", counted{&writes});
    // This switch is core-wide and TearDown does not restore it, so it is turned on again before
    // the check.
    logging::core::get()->set_logging_enabled(true);
    EXPECT_EQ(writes, 1);
}

TEST_F(Logger, ThrowingValueDropsTheRecord) {
    logger_t<1> log("sdk");
    // The exception reaches the caller, and the part already formed, "x", must not arrive as a
    // record.
    EXPECT_THROW(log.log(severity_level::error, "x", throws_on_output{}), std::runtime_error);
    // The same logger must still work after the throw, which rules out a lock or an open record
    // left behind.
    log.trace("after");
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].message, "after");
}

TEST_F(Logger, CopiesAndMovesKeepAttributes) {
    static_assert(!std::is_copy_constructible_v<logger_t<0>>);
    static_assert(std::is_move_constructible_v<logger_t<0>>);
    static_assert(std::is_copy_constructible_v<logger_t<1>>);
    static_assert(std::has_virtual_destructor_v<logger_t<0>>);

    logger_t<0> original("sdk", "Moved");
    logger_t<0> moved(std::move(original));
    logger_t<1> source("gui", "Copied");
    logger_t<1> copy(source);
    moved.trace("m");
    copy.warning("c", "");
    // The source logs after it was copied, to show that copying leaves its attributes in place.
    source.trace("s");
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(records()[0].class_name, std::string("Moved"));
    EXPECT_EQ(records()[0].severity, severity_level::trace);
    EXPECT_EQ(records()[1].class_name, std::string("Copied"));
    EXPECT_EQ(records()[1].severity, severity_level::warning);
    EXPECT_EQ(records()[2].channel, std::string("gui"));
}

TEST_F(Logger, SharedLoggerAcrossThreads) {
    logger_t<0> log("sdk", "Shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            // Each thread logs its own range of numbers through the one shared logger; 4 threads
            // of 250 make the 1000 records counted below.
            for (int i = 0; i < 250; ++i) log.trace("n=", t * 1000 + i);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(records().size(), 1000u);
}

namespace {
// Classes of other areas derive from the logger.
struct derived_logger : logger_t<0> {
    derived_logger() : logger_t<0>("derived", "Derived") {}
};
}  // namespace

TEST_F(Logger, DerivedLoggerDeletedThroughTheBase) {
    // Deleting through this pointer type is defined only because logger_t<0> has a virtual
    // destructor, which CopiesAndMovesKeepAttributes asserts.
    std::unique_ptr<logger_t<0>> log(new derived_logger);
    log->trace("d");
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].channel, std::string("derived"));
}
