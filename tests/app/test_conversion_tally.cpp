// The overall progress of a busy period: the shares of running and finished items, and that items which pause, fail or leave take their share back, so the figure stays within 0..100.
#include "ConversionTally.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using ViewModel::ConversionTally;

namespace {

// Items by name with what is counted of each, driven as the main view model drives the tally.
struct tally_driver {
    ConversionTally tally;
    std::map<std::string, int> counted;

    void add(const std::string& name) {
        tally.started();
        counted[name] = 0;
        tally.step(false, 0, 0);
    }
    void progress(const std::string& name, int completeness) {
        counted[name] = tally.step(true, completeness, counted[name]);
    }
    void finish(const std::string& name) {
        tally.finished();
        counted[name] = tally.step(false, 100, counted[name]);
    }
    // Paused or failed: the item leaves the count and takes its share back.
    void stop(const std::string& name) {
        tally.stopped();
        tally.withdraw(counted[name]);
        counted[name] = 0;
        counted[name] = tally.step(false, 0, counted[name]);
    }
    void resume(const std::string& name, int completeness) {
        tally.started();
        progress(name, completeness);
    }
};

}  // namespace

TEST(ConversionTally, IdleReadsMinusOne) {
    ConversionTally tally;
    EXPECT_EQ(tally.progress(), -1.0);
    tally.started();
    EXPECT_EQ(tally.progress(), 0.0);
}

TEST(ConversionTally, FinishedItemsKeepTheirLastCountedShare) {
    tally_driver d;
    d.add("a");
    d.add("b");
    d.progress("a", 40);
    d.progress("b", 60);
    EXPECT_DOUBLE_EQ(d.tally.progress(), 50.0);
    d.progress("a", 95);
    d.finish("a");
    EXPECT_DOUBLE_EQ(d.tally.progress(), 77.5) << "(95 + 60) / 2";
    EXPECT_EQ(d.tally.doneCount(), 1);
}

TEST(ConversionTally, StoppedItemsTakeTheirShareBack) {
    struct Case {
        const char* what;
        bool resume;
        double expected;
    } cases[] = {
        {"one of two at 80 % paused", false, 80.0},
        {"and resumed at 80 %", true, 80.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tally_driver d;
        d.add("a");
        d.add("b");
        d.progress("a", 80);
        d.progress("b", 80);
        d.stop("b");
        EXPECT_EQ(d.tally.convertCount(), 1);
        if (c.resume) d.resume("b", 80);
        EXPECT_DOUBLE_EQ(d.tally.progress(), c.expected);
    }
}

// Any order of pauses, failures, removals and finishes: the figure never leaves 0..100.
TEST(ConversionTally, NeverLeavesItsRange) {
    tally_driver d;
    for (const char* name : {"a", "b", "c"}) d.add(name);
    auto check = [&] {
        const double p = d.tally.progress();
        EXPECT_TRUE(p == -1.0 || (p >= 0.0 && p <= 100.0)) << p;
    };
    d.progress("a", 90), check();
    d.progress("b", 99), check();
    d.progress("c", 70), check();
    d.stop("a"), check();
    d.stop("c"), check();  // failed
    d.progress("b", 100), check();
    EXPECT_DOUBLE_EQ(d.tally.progress(), 100.0);
    d.resume("a", 95), check();
    EXPECT_DOUBLE_EQ(d.tally.progress(), 97.5);
    d.finish("b"), check();
    d.stop("a"), check();  // removed while converting
    EXPECT_DOUBLE_EQ(d.tally.progress(), -1.0) << "nothing left to finish";
    EXPECT_EQ(d.tally.progressSum(), 0.0) << "the busy period is over";
    EXPECT_EQ(d.tally.doneCount(), 0);
}

TEST(ConversionTally, ProgressOnlyGrowsWhileConverting) {
    tally_driver d;
    d.add("a");
    EXPECT_EQ(d.tally.step(false, 50, 0), 0) << "paused progress is not counted";
    d.progress("a", 30);
    d.progress("a", 20);
    EXPECT_DOUBLE_EQ(d.tally.progress(), 30.0) << "never backwards";
}
