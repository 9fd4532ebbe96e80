// The gate to the application object's thread: what other threads post while it lives runs
// there, and from its post routines on nothing is posted, nor after it; a later application
// opens the gate again. Each test makes and ends application objects of its own.
#include "ApplicationPost.h"
#include "event_wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

int argc = 1;
char name[] = "test_application_post";
char* argv[] = {name, nullptr};

struct Outcome {
    bool posted = false;
    bool heldAfterwards = false;  // the call was still alive once the post returned
};

// Posts from a thread of its own a call that marks `ran` on the thread it runs on. Whether the
// gate took it is told by the call's own life: a refused call is gone when the post returns.
Outcome postFromAnotherThread(std::atomic<QThread*>* ran) {
    Outcome outcome;
    std::thread([&] {
        const auto token = std::make_shared<int>(0);
        outcome.posted = Base::postToApplication([token, ran] {
            if (ran) ran->store(QThread::currentThread());
        });
        outcome.heldAfterwards = token.use_count() > 1;
    }).join();
    return outcome;
}

std::optional<Outcome> inTheEnd;

// Runs once every post routine registered before the application's end has run: a routine added
// while they run is called in a round after them.
void postInTheEnd() {
    inTheEnd = postFromAnotherThread(nullptr);
    EXPECT_NE(QCoreApplication::instance(), nullptr) << "the end's check ran after the instance was gone";
}

// A post routine itself: it adds the check for the next round.
void afterTheOtherPostRoutines() { qAddPostRoutine(postInTheEnd); }

void runsOnTheApplicationThread() {
    std::atomic<QThread*> ran{nullptr};
    const Outcome outcome = postFromAnotherThread(&ran);
    EXPECT_TRUE(outcome.posted);
    EXPECT_TRUE(outcome.heldAfterwards);
    ASSERT_TRUE(tralume::test::settle([&] { return ran.load() != nullptr; }));
    EXPECT_EQ(ran.load(), QCoreApplication::instance()->thread());
}

}  // namespace

TEST(PostToApplication, RunsOnTheApplicationsThreadUntilItsEndAndAgainInALaterOne) {
    {
        QCoreApplication application(argc, argv);
        runsOnTheApplicationThread();
        qAddPostRoutine(afterTheOtherPostRoutines);
    }
    ASSERT_TRUE(inTheEnd) << "the end's check did not run";
    EXPECT_FALSE(inTheEnd->posted) << "posted to an application object that is going";
    EXPECT_FALSE(inTheEnd->heldAfterwards);

    const Outcome without = postFromAnotherThread(nullptr);
    EXPECT_FALSE(without.posted);
    EXPECT_FALSE(without.heldAfterwards);

    QCoreApplication later(argc, argv);
    runsOnTheApplicationThread();
}

int main(int count, char** arguments) {
    ::testing::InitGoogleTest(&count, arguments);
    return RUN_ALL_TESTS();
}
