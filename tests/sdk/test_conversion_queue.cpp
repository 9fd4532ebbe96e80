// With one conversion worker, as on a two-processor machine, a paused conversion, or a cancelled one held in a read of its stalled input, lets the ones started after it convert, on the transcoding and the copying path, a resumed one goes on before those that have not begun, also those started before it, and no number of paused conversions makes more threads or more conversions at once than the pool has workers; a cancelled conversion opens nothing more (none at all when it had not begun) and ends as cancelled however its read comes back, and the workers that cancels set aside are joined.
#include "KrEncoderRegistry.h"
#include "KrThreadPool.h"
#include "KrVideoToAudio.h"
#include "conversion_recorder.h"
#include "media_fixtures.h"
#include "pool_blocker.h"
#include "process_threads.h"
#include "stalled_fifo.h"
#include "test_time_limit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;
using t::recorder;
using t::states;

namespace {

// Set before the conversion pool is first used, which sizes it once.
const bool two_processors = (set_processor_count_for_tests(2), true);

// A conversion that never ends (a job parked for good) fails its test, named, within three
// minutes: far above what the longest test takes on a loaded machine (under a minute), and above
// a media job's own bounded wait, which then reports what it waited for first.
const bool limited = t::limit_each_test(std::chrono::minutes(3));

boost::shared_ptr<media_settings> mp3() {
    return media_settings::create()->set("preset", "mp3")->set("audio-bitrate", "128000")->set("embed-cover", "1");
}

std::string probe(const std::string& path, const std::string& args) {
    return t::ffprobe(path, args + " -of default=nw=1:nk=1");
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The making of every "ffmpeg" audio encoder held, in the encoder registry, until let go: a
// conversion can be cancelled while its encoder is made. Put in and taken out while no
// conversion makes an encoder (the registry is read without a lock).
class held_encoder_making {
public:
    held_encoder_making() : original_(audio_encoder_registry::instance().at(kName)) {
        audio_encoder_registry::instance()[kName] = [this](const boost::shared_ptr<media_settings>& settings) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                entered_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            auto* encoder = original_(settings);
            std::lock_guard<std::mutex> lock(mutex_);
            left_ = true;
            changed_.notify_all();
            return encoder;
        };
    }
    // A making that was held is waited for first: the registry's entry runs it.
    ~held_encoder_making() {
        release();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !entered_ || left_; });
        }
        audio_encoder_registry::instance()[kName] = original_;
    }
    held_encoder_making(const held_encoder_making&) = delete;
    held_encoder_making& operator=(const held_encoder_making&) = delete;

    bool entered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static constexpr const char* kName = "ffmpeg";
    const audio_encoder_registry::factory_type original_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, released_ = false, left_ = false;
};

}  // namespace

// The first conversion is paused while it transcodes, or, on the copying path (which pauses
// only before it begins), while it waits for its turn. The one started after it converts to
// its end while the first stays paused; resumed, the first converts to its end too.
TEST(ConversionQueue, APausedConversionLetsTheNextOneConvert) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(conversion_pool().thread_count(), 1u) << "one worker, as on two processors";
    const std::string dir = t::temp_dir("queue_paused");
    const std::string transcoded = t::clip("sine_1k_48k_stereo_5s.wav");  // WAV fits no preset
    const std::string copied = t::clip("sine_1k_44k_stereo_10s.mp3");     // fits "mp3" as it is
    const struct {
        const char* name;
        bool firstCopies;
        bool secondCopies;
    } cases[] = {
        {"transcoding, then transcoding", false, false},
        {"transcoding, then copying", false, true},
        {"copying, then transcoding", true, false},
        {"copying, then copying", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = dir + "/" + (c.firstCopies ? "c" : "t") + (c.secondCopies ? "c" : "t");
        auto first = boost::make_shared<recorder>();
        boost::shared_ptr<Controller> firstController;
        if (c.firstCopies) {
            const t::pool_blocker workerBusy;
            firstController = first->start(copied, prefix + "-first.mp3", mp3());
            EXPECT_EQ(firstController->pause(), Controller::standing::paused) << "waiting for its turn";
        } else {
            first->react = [pausedOnce = false](recorder&, Controller& controller, int code) mutable {
                if (code != Progress || pausedOnce) return;
                pausedOnce = true;
                EXPECT_EQ(controller.pause(), Controller::standing::pausing);
            };
            firstController = first->start(transcoded, prefix + "-first.mp3", mp3());
        }
        ASSERT_TRUE(first->wait_seen(Paused));

        auto second = boost::make_shared<recorder>();
        const auto secondController = second->start(c.secondCopies ? copied : transcoded, prefix + "-second.mp3", mp3());
        EXPECT_EQ(second->wait_final_state(*secondController), std::make_pair(static_cast<int>(Finished), 1.0));
        const states firstSoFar = first->seen();
        ASSERT_FALSE(firstSoFar.empty());
        EXPECT_EQ(firstSoFar.back().first, Paused) << "the first stays paused meanwhile";

        EXPECT_EQ(firstController->resume(), Controller::standing::resuming);
        EXPECT_EQ(first->wait_final_state(*firstController), std::make_pair(static_cast<int>(Finished), 1.0));
        EXPECT_EQ(first->count(Paused), 1);
        EXPECT_EQ(first->count(Resumed), 1);
        for (const char* which : {"-first.mp3", "-second.mp3"})
            EXPECT_EQ(probe(prefix + which, "-show_entries stream=codec_name"), "mp3") << which;
        ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
        EXPECT_EQ(conversion_pool().thread_count(), 1u);
    }
}

namespace {

// How many conversions move at once, and the most threads the process had, read at each state
// a conversion sends. A conversion moves from its first Progress or its Resumed until its
// Paused or its final state.
class pool_watch {
public:
    explicit pool_watch(size_t jobs) : moving_(jobs, false) {}

    void seen(size_t job, int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        if ((code == Progress || code == Resumed) && !moving_[job]) {
            moving_[job] = true;
            most_moving_ = std::max(most_moving_, static_cast<int>(std::count(moving_.begin(), moving_.end(), true)));
        } else if (code == Paused || t::is_final(code)) {
            moving_[job] = false;
        }
        most_threads_ = std::max(most_threads_, t::process_thread_count());
        if (code == Paused) ++paused_;
        changed_.notify_all();
    }

    ::testing::AssertionResult wait_paused(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return t::wait_on(changed_, lock, [&] { return paused_ >= count; }, "every conversion paused",
                          t::media_wait_limit);
    }

    int most_moving() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_moving_;
    }
    int most_threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::max(most_threads_, t::process_thread_count());
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> moving_;
    int most_moving_ = 0;
    int most_threads_ = 0;
    int paused_ = 0;
};

}  // namespace

// Pause All over one converting file and twenty waiting for their turn, then Resume All: a
// paused file that has not begun holds no thread, and the resumed ones convert one at a time,
// each waiting for its turn, until all have finished.
TEST(ConversionQueue, ManyPausedAtOnceStayWithinThePool) {
    ASSERT_TRUE(two_processors);
    const size_t workers = conversion_pool().thread_count();
    ASSERT_EQ(workers, 1u);
    const int threadsBefore = t::process_thread_count();
    ASSERT_GT(threadsBefore, 0);
    const std::string dir = t::temp_dir("queue_many_paused");
    const size_t count = 21;
    pool_watch watch(count);

    // The first holds its worker at its first block until every file has been asked to pause,
    // so that the pause finds it converting.
    std::mutex mutex;
    std::condition_variable changed;
    bool allAsked = false;
    std::vector<boost::shared_ptr<recorder>> jobs;
    std::vector<boost::shared_ptr<Controller>> controllers;
    {
        const t::pool_blocker workerBusy;
        for (size_t i = 0; i < count; ++i) {
            auto job = boost::make_shared<recorder>();
            job->react = [&, i](recorder&, Controller&, int code) {
                watch.seen(i, code);
                if (i != 0 || code != Progress) return;
                std::unique_lock<std::mutex> lock(mutex);
                EXPECT_TRUE(t::wait_on(changed, lock, [&] { return allAsked; }, "Pause All"));
            };
            controllers.push_back(job->start(t::clip("sine_1k_48k_stereo_5s.wav"),
                                             dir + "/" + std::to_string(i) + ".mp3", mp3()));
            jobs.push_back(job);
        }
    }
    ASSERT_TRUE(jobs[0]->wait_seen(Progress));
    EXPECT_EQ(controllers[0]->pause(), Controller::standing::pausing);
    for (size_t i = 1; i < count; ++i)
        EXPECT_EQ(controllers[i]->pause(), Controller::standing::paused) << "waiting for its turn: " << i;
    {
        std::lock_guard<std::mutex> lock(mutex);
        allAsked = true;
    }
    changed.notify_all();
    ASSERT_TRUE(watch.wait_paused(static_cast<int>(count)));
    EXPECT_LE(watch.most_threads(), threadsBefore + 1) << "paused files hold no thread";

    for (size_t i = 0; i < count; ++i) EXPECT_EQ(controllers[i]->resume(), Controller::standing::resuming) << i;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(jobs[i]->wait_final_state(*controllers[i]), std::make_pair(static_cast<int>(Finished), 1.0)) << i;
        EXPECT_EQ(jobs[i]->count(Paused), 1) << i;
        EXPECT_EQ(jobs[i]->count(Resumed), 1) << i;
    }
    EXPECT_EQ(watch.most_moving(), static_cast<int>(workers)) << "conversions moving at once";
    EXPECT_LE(watch.most_threads(), threadsBefore + 1);
    ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
    EXPECT_EQ(conversion_pool().thread_count(), workers);
}

// One worker and six files. The first is paused while it waits for its turn, so it takes its
// turn without beginning; the second is paused at its first block. As the third begins, the
// first and then the second are resumed: the second goes on as soon as the third has finished,
// before the first, which came earlier but has not begun; the rest follow in the order they
// came.
TEST(ConversionQueue, AResumedConversionGoesOnBeforeTheOnesNotBegun) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(conversion_pool().thread_count(), 1u);
    const std::string dir = t::temp_dir("queue_resumed_first");
    const size_t count = 6;
    pool_watch watch(count);
    // Each file's first block, pause and resume, in the order they come.
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<boost::shared_ptr<recorder>> jobs;
    std::vector<boost::shared_ptr<Controller>> controllers;
    {
        // Every file is posted before any begins, so that the reactions find every controller.
        const t::pool_blocker workerBusy;
        for (size_t i = 0; i < count; ++i) {
            auto job = boost::make_shared<recorder>();
            job->react = [&, i, converting = false](recorder&, Controller& controller, int code) mutable {
                watch.seen(i, code);
                const bool first = code == Progress && !converting;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (first) order.push_back(std::to_string(i) + " converts");
                    if (code == Paused) order.push_back(std::to_string(i) + " pauses");
                    if (code == Resumed) order.push_back(std::to_string(i) + " resumed");
                }
                if (code == Progress) converting = true;
                if (!first) return;
                if (i == 1) EXPECT_EQ(controller.pause(), Controller::standing::pausing);
                if (i == 2) {
                    EXPECT_EQ(controllers[0]->resume(), Controller::standing::resuming);
                    EXPECT_EQ(controllers[1]->resume(), Controller::standing::resuming);
                }
            };
            controllers.push_back(job->start(t::clip("sine_1k_48k_stereo_5s.wav"),
                                             dir + "/" + std::to_string(i) + ".mp3", mp3()));
            jobs.push_back(job);
        }
        EXPECT_EQ(controllers[0]->pause(), Controller::standing::paused) << "waiting for its turn";
    }
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(jobs[i]->wait_final_state(*controllers[i]), std::make_pair(static_cast<int>(Finished), 1.0)) << i;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(jobs[i]->count(Paused), 1) << i;
        EXPECT_EQ(jobs[i]->count(Resumed), 1) << i;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0 pauses", "1 converts", "1 pauses", "2 converts", "1 resumed",
                                               "0 resumed", "0 converts", "3 converts", "4 converts", "5 converts"}));
    EXPECT_EQ(watch.most_moving(), 1) << "conversions moving at once";
    ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
    EXPECT_EQ(conversion_pool().thread_count(), 1u);
}

// A conversion whose input stalls (a FIFO whose writer went quiet, as a hung network mount
// would) blocks its worker in a read that no cancel reaches. Cancelled, it gives the worker's
// place up at once: the next conversion converts to its end on the one-worker pool while the
// stalled one is still blocked, and the stalled one, once its read returns, ends as cancelled.
TEST(ConversionQueue, AStalledConversionCancelledLetsTheNextOneConvert) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(conversion_pool().thread_count(), 1u) << "one worker, as on two processors";
    const std::string dir = t::temp_dir("queue_stalled");
    const std::string wav = t::read_file(t::clip("sine_1k_48k_stereo_5s.wav"));
    const struct {
        const char* name;
        std::string given;  // what the input gives before it stalls
    } cases[] = {
        {"stalled before its first byte", {}},
        {"stalled after its header and a little sound", wav.substr(0, 60000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t::stalled_fifo input(dir + "/stalled.wav", c.given);
        ASSERT_TRUE(input.ready());
        auto stalled = boost::make_shared<recorder>();
        const auto stalledController = stalled->start(input.path(), dir + "/stalled.mp3", mp3());
        ASSERT_TRUE(t::poll_until([&] { return conversion_pool().busy_tasks() == 1 && !stalledController->is_queued(); },
                                  "the stalled conversion on the worker"));
        stalledController->cancel();

        auto next = boost::make_shared<recorder>();
        const auto nextController = next->start(t::clip("sine_1k_48k_stereo_5s.wav"), dir + "/next.mp3", mp3());
        EXPECT_EQ(next->wait_final_state(*nextController), std::make_pair(static_cast<int>(Finished), 1.0));
        EXPECT_TRUE(stalled->seen().empty() || !t::is_final(stalled->seen().back().first))
            << "the stalled conversion is still held in its read";
        EXPECT_EQ(conversion_pool().thread_count(), 1u) << "its place went to one new worker";

        input.release();
        EXPECT_EQ(stalled->wait_final_state(*stalledController).first, static_cast<int>(Cancelled));
        ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
        EXPECT_EQ(conversion_pool().thread_count(), 1u);
    }
}

// A file removed while it waits for its turn, whose input gives nothing (a mount that hangs once
// the file was listed; a FIFO that no writer opens): its turn ends it as cancelled without
// opening the input, so the worker is free at once and the next file converts.
TEST(ConversionQueue, AConversionCancelledWhileWaitingNeverOpensItsInput) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(conversion_pool().thread_count(), 1u) << "one worker, as on two processors";
    const std::string dir = t::temp_dir("queue_cancelled_waiting");
    t::writerless_fifo input(dir + "/waiting.wav");
    ASSERT_TRUE(input.ready());
    auto waiting = boost::make_shared<recorder>();
    auto next = boost::make_shared<recorder>();
    boost::shared_ptr<Controller> waitingController, nextController;
    {
        const t::pool_blocker workerBusy;
        waitingController = waiting->start(input.path(), dir + "/waiting.mp3", mp3());
        EXPECT_TRUE(waitingController->is_queued());
        waitingController->cancel();
        nextController = next->start(t::clip("sine_1k_48k_stereo_5s.wav"), dir + "/next.mp3", mp3());
    }
    EXPECT_EQ(next->wait_final_state(*nextController), std::make_pair(static_cast<int>(Finished), 1.0))
        << "the next file converts";
    // The cancelled one had its turn before the next one: a reader it left would be seen here.
    EXPECT_FALSE(input.has_reader()) << "the cancelled conversion opened its input";
    EXPECT_EQ(waiting->wait_final(*waitingController), (states{{Cancelled, 0.0}}));
    EXPECT_FALSE(exists(dir + "/waiting.mp3")) << "no output is begun";
    ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
    EXPECT_EQ(conversion_pool().thread_count(), 1u);
}

// The transcoding's or the stream copy's reading of its input stalls (the probe before it was
// served whole), the conversion is cancelled, and then the input is cut off: the read comes back
// with an error or the end of the data. Wherever the read was, the conversion ends as cancelled
// and opens nothing more: not its input again, for the cover (on a mount that hangs, that open
// would wait for good), and not its output when it had not opened it yet. So does one cancelled
// between two reads, while its encoder is made.
TEST(ConversionQueue, ACancelledConversionWhoseReadIsCutOffEndsCancelledAndOpensNothingMore) {
    ASSERT_TRUE(two_processors);
    const std::string dir = t::temp_dir("queue_cut_off");
    const auto sine = [](int seconds) {
        const std::string name = "sine_440_8k_mono_" + std::to_string(seconds) + "s.wav";
        return t::read_file(t::make_clip(name, "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" +
                                                   std::to_string(seconds) + " -ac 1 -c:a pcm_s16le"));
    };
    // Longer than the probe and the track's opening read: each leaves before it was given all.
    const std::string longer = sine(60);
    // Shorter than the track's opening reads and the FIFO holds: the track has it all, and the
    // writer is free for the cover's open of the input.
    const std::string shorter = sine(8);
    const std::size_t header = longer.find("data") + 8;  // up to its first sample
    ASSERT_LT(header, 100u);
    ASSERT_EQ(shorter.find("data") + 8, header);
    // 32 s, far more than the opening of the track reads, and a whole number of blocks (8000
    // samples) and of the demuxer's packets (2048 samples): the read after the last block gets
    // nothing at all.
    const std::size_t sound = 32 * 8000 * 2;
    // Fits "m4a" as it is: copied. Its index comes first, as a file read from its start without
    // seeking needs, and its packets are read whole, each by its size: a copy stalled right
    // before a packet gets nothing at all after the cut. Its opening reads far less than a third.
    const std::string m4a = t::make_clip("sine_1k_44k_stereo_10s_faststart.m4a",
                                         "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=10 -ac 2 "
                                         "-c:a aac -b:a 128k -movflags +faststart");
    ASSERT_FALSE(m4a.empty());
    const std::string copied = t::read_file(m4a);
    std::size_t packet = 0;  // where the packet a third into the file begins
    {
        std::istringstream positions(probe(m4a, "-select_streams a -show_entries packet=pos"));
        for (std::size_t pos; positions >> pos && pos < copied.size() / 3;) packet = pos;
    }
    ASSERT_GT(packet, copied.size() / 4);
    enum Cancel { InTheStalledRead, WhileTheEncoderIsMade };
    const struct {
        const char* name;
        const std::string& source;
        int opens;          // its last reader, which stalls: 1 the probe, 2 the track or the copy, 3 the cover
        std::size_t given;  // what it gets before it stalls
        bool cover;         // "embed-cover"
        bool begunOutput;   // the output was opened before the cancel
        Cancel when = InTheStalledRead;  // else the input is served whole, and nothing stalls
    } cases[] = {
        {"cut in the track's open, before the header", longer, 2, 0, true, false},
        {"cut in the track's open, after the header", longer, 2, header, true, false},
        {"cut in the cover's open", shorter, 3, header, true, false},
        {"cut between two blocks", longer, 2, header + sound, false, true},
        {"copy cut in its open", copied, 2, 0, true, false},
        {"copy cut between two packets", copied, 2, packet, true, true},
        {"cancelled while its encoder is made, with a cover", shorter, 2, 0, true, false, WhileTheEncoderIsMade},
        {"cancelled while its encoder is made, without a cover", shorter, 2, 0, false, false, WhileTheEncoderIsMade},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool stalls = c.when == InTheStalledRead;
        t::stalling_fifo input(dir + (&c.source == &copied ? "/cut.m4a" : "/cut.wav"), c.source, c.given,
                               [&c, stalls, reader = 0]() mutable { return ++reader == c.opens && stalls; });
        std::optional<held_encoder_making> making;
        if (!stalls) making.emplace();
        const std::string output = dir + "/" + std::to_string(&c - cases) + ".mp3";
        auto job = boost::make_shared<recorder>();
        const auto controller =
            job->start(input.path(), output,
                       mp3()->set("embed-cover", c.cover ? "1" : "0")->set("preset", &c.source == &copied ? "m4a" : "mp3"));
        if (stalls) {
            ASSERT_TRUE(t::poll_until([&] { return input.stalled() == 1 && input.stalled_read_waits(); },
                                      "the conversion's read stalled"))
                << input.readers() << " readers, " << input.stalled() << " stalled, " << job->seen().size()
                << " states sent";
        } else {
            ASSERT_TRUE(t::poll_until([&] { return making->entered(); }, "the conversion making its encoder"))
                << input.readers() << " readers, " << job->seen().size() << " states sent";
        }
        ASSERT_EQ(exists(output), c.begunOutput);
        controller->cancel();
        if (stalls) input.cut();
        else making->release();
        EXPECT_EQ(job->wait_final_state(*controller), std::make_pair(static_cast<int>(Cancelled), 0.0));
        EXPECT_EQ(input.readers(), c.opens) << "the input was opened again after the cancel";
        EXPECT_EQ(exists(output), c.begunOutput) << "the output was opened after the cancel";
    }
    ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
    EXPECT_EQ(conversion_pool().thread_count(), 1u);
}

// Fifteen files removed while converting, one after another, as Remove All while converting goes:
// each cancel gives the worker's place to a new worker, and the one that was cancelled ends. The
// pool joins those that ended at its next post: none is left unjoined (each would keep its stack
// mapped until the process ends), and the process is back to the threads it had.
TEST(ConversionQueue, CancelledConversionsLeaveNoEndedWorkerUnjoined) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(conversion_pool().thread_count(), 1u);
    const std::string dir = t::temp_dir("queue_cancels");
    const int threadsBefore = t::process_thread_count();
    ASSERT_GT(threadsBefore, 0);
    for (int i = 0; i < 15; ++i) {
        auto job = boost::make_shared<recorder>();
        job->react = [](recorder&, Controller& controller, int code) {
            if (code == Progress) controller.cancel();
        };
        const auto controller =
            job->start(t::clip("sine_1k_48k_stereo_5s.wav"), dir + "/" + std::to_string(i) + ".mp3", mp3());
        EXPECT_EQ(job->wait_final_state(*controller).first, static_cast<int>(Cancelled)) << i;
    }
    // Once its task has returned, a worker that gave its place away leaves; one on its way out
    // may not have ended yet, and each post joins those that have ended by then.
    ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
    EXPECT_TRUE(t::poll_until(
        [] {
            conversion_pool().post([] {});
            return conversion_pool().unjoined_workers() == 0;
        },
        "the cancelled conversions' workers joined"))
        << conversion_pool().unjoined_workers() << " ended workers left unjoined";
    EXPECT_LE(t::process_thread_count(), threadsBefore);
    EXPECT_EQ(conversion_pool().thread_count(), 1u);
    ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the posted tasks ended"));
}
