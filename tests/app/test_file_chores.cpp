// The file chores: one after another on one thread that is not the caller's, each counted among the program's jobs from its posting until it and what it holds are gone; answers come back on the window's thread, and do nothing once what they serve is gone; a stopped thread is gone before the program returns and takes no more chores.
#include "FileChores.h"

#include "KrJobRegistry.h"

#include "bounded_wait.h"
#include "helper_qprocess.h"
#include "process_threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace FileChores = ViewModel::FileChores;
using namespace tralume::test;

namespace {

// Holds the chores thread in a chore until opened, as a call on a hung mount does.
class gate {
public:
    std::function<void()> chore() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        };
    }
    ::testing::AssertionResult entered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return wait_on(changed_, lock, [this] { return entered_; }, "the held chore to begin");
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    ~gate() { open(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

::testing::AssertionResult chores_idle() { return poll_until([] { return FileChores::idle(); }, "the chores to end"); }

}  // namespace

TEST(FileChores, RunOneAfterAnotherOnOneThreadOfTheirOwn) {
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    bool onChoresThread = true;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(FileChores::post(QStringLiteral("a chore"), [&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            onChoresThread = onChoresThread && FileChores::onChoresThread();
        }));
    }
    ASSERT_TRUE(chores_idle());
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(onChoresThread);
    EXPECT_FALSE(FileChores::onChoresThread());
    EXPECT_EQ(process_threads_named("file chores"), 1);
}

// The end's bounded wait covers a held chore, the ones queued behind it, and what a chore holds
// until it has let go of it.
TEST(FileChores, AChoreCountsAsAJobUntilItAndWhatItHoldsAreGone) {
    ASSERT_TRUE(chores_idle());
    const std::size_t before = corvane::registered_job_count();
    gate held;
    ASSERT_TRUE(FileChores::post(QStringLiteral("a held chore"), held.chore()));
    std::size_t countedAtRelease = 0;
    std::shared_ptr<int> holding(new int(0), [&](int* value) {
        countedAtRelease = corvane::registered_job_count();
        delete value;
    });
    ASSERT_TRUE(FileChores::post(QStringLiteral("deleting /music/a\nb.mp3"), [holding = std::move(holding)] {}));
    ASSERT_TRUE(held.entered());
    EXPECT_EQ(corvane::registered_job_count(), before + 2) << "the held chore and the one waiting behind it";
    // What the end would log as left undone, a name from outside escaped.
    EXPECT_THAT(corvane::unended_jobs(), ::testing::IsSupersetOf({std::string("a held chore"),
                                                                  std::string("deleting /music/a\\nb.mp3")}));
    EXPECT_FALSE(FileChores::idle());
    held.open();
    ASSERT_TRUE(poll_until([&] { return corvane::registered_job_count() == before && FileChores::idle(); },
                           "the chores to be counted no more"));
    EXPECT_EQ(countedAtRelease, before + 1);
}

TEST(FileChores, AnswersComeBackOnTheWindowsThreadWhileWhatTheyServeLives) {
    FileChores::prepareAnswers();
    auto receiver = std::make_unique<QObject>();
    const QPointer<QObject> guard(receiver.get());
    std::thread::id answeredOn;
    int answers = 0, dropped = 0;
    ASSERT_TRUE(FileChores::post(QStringLiteral("a chore"), [guard, &answeredOn, &answers, &dropped] {
        FileChores::answer([guard, &answeredOn, &answers, &dropped] {
            if (!guard) return void(++dropped);
            ++answers;
            answeredOn = std::this_thread::get_id();
        });
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers + dropped > 0; }, 60000));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());

    // The receiver goes while the chore is held: its answer finds nothing to serve.
    gate held;
    ASSERT_TRUE(FileChores::post(QStringLiteral("a held chore"), held.chore()));
    ASSERT_TRUE(FileChores::post(QStringLiteral("a chore"), [guard, &answers, &dropped] {
        FileChores::answer([guard, &answers, &dropped] {
            if (!guard) return void(++dropped);
            ++answers;
        });
    }));
    ASSERT_TRUE(held.entered());
    receiver.reset();
    held.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers + dropped > 1; }, 60000));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(dropped, 1);
}

// In a program of its own: the chores' thread is the process's for good once made.
TEST(FileChores, AStoppedThreadIsGoneAndTakesNoMoreChores) {
    helper_qprocess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TRALUME_FILE_CHORES_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FileChoresChild.*")});
    ASSERT_TRUE(child.waitForFinished(helper_wait_ms)) << child.errorString().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(FileChoresChild, StopsAndJoins) {
    if (!qEnvironmentVariableIsSet("TRALUME_FILE_CHORES_CHILD")) GTEST_SKIP() << "run by AStoppedThreadIsGoneAndTakesNoMoreChores";
    int ran = 0;
    ASSERT_TRUE(FileChores::post(QStringLiteral("a chore"), [&ran] { ++ran; }));
    ASSERT_TRUE(chores_idle());
    ASSERT_EQ(process_threads_named("file chores"), 1);
    FileChores::stop();
    EXPECT_EQ(process_threads_named("file chores"), 0) << "joined";
    EXPECT_FALSE(FileChores::post(QStringLiteral("a chore"), [&ran] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(corvane::registered_job_count(), 0u) << "a chore refused is not counted";
}
