// The player on a sound server of the test's own that plays in real time: under load from two busy processes the sound has no silence inside and ends when its last sample is heard; a pause and a seek are heard at once, a pause and a change of file answer at once, and an end of data from an earlier run ends no later one.
#include "AudioPlayer.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "child_process.h"
#include "pulse_sink.h"
#include "test_time_limit.h"
#include "thread_cpu_time.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

using Multimedia::AudioPlayer;
using Multimedia::Player;
using namespace tralume::test;

namespace {

alsa_device device(pulse_sink::alsa_config());
const bool limited = limit_each_test(std::chrono::minutes(3));

constexpr int kRate = 44100;
constexpr int kGuard = 60000;  // ms: only against hangs
// A run of zero frames longer than this, between the first and the last sound, is a gap: a tone
// has no zero sample twice in a row.
constexpr long kLongestQuiet = kRate / 50;  // 20 ms

// What the sink plays, from its monitor, as interleaved stereo float at the output's rate. The
// monitor delivers the sink's silence from the start: the recording runs once it grows.
class monitor_recording {
public:
    explicit monitor_recording(const std::string& home) : path_(home + "/monitor.raw") {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            ADD_FAILURE() << "cannot write " << path_ << ": " << std::strerror(errno);
            return;
        }
        pid_ = spawn_helper({"env", "PULSE_SERVER=unix:" + home + "/pulse-native", "parec", "--device=paced.monitor",
                             "--raw", "--format=float32le", "--rate=44100", "--channels=2", "--latency-msec=20"},
                            fd);
        close(fd);
        running_ = QTest::qWaitFor([&] { return frames() > 0; }, kGuard);
    }
    ~monitor_recording() { stop(); }

    // Why the recording does not run, when it does not.
    ::testing::AssertionResult running() const {
        return running_ ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the monitor records nothing";
    }
    // Whole frames recorded so far.
    long frames() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        return error ? 0 : static_cast<long>(size / (2 * sizeof(float)));
    }
    // Ends the recording once what the sink has played by now has reached it: the recording has
    // grown by a while beyond it.
    ::testing::AssertionResult finish() {
        const long tail = frames() + kRate / 2;
        if (!QTest::qWaitFor([&] { return frames() >= tail; }, kGuard))
            return ::testing::AssertionFailure() << "the recording stopped growing";
        stop();
        return ::testing::AssertionSuccess();
    }
    std::vector<float> samples() const {
        const std::string bytes = read_file(path_);
        std::vector<float> result(bytes.size() / sizeof(float) / 2 * 2);
        std::memcpy(result.data(), bytes.data(), result.size() * sizeof(float));
        return result;
    }

private:
    void stop() {
        if (pid_ > 0) end_helper(pid_);
        pid_ = -1;
    }

    std::string path_;
    pid_t pid_ = -1;
    bool running_ = false;
};

// The sound in a recording: where it starts and ends, and the runs of silence inside it.
struct sound_span {
    struct gap {
        long start, length;  // frames
    };
    long first = -1, last = -1;  // frames; -1: silence only
    std::vector<gap> gaps;       // the quiet runs longer than kLongestQuiet

    static double ms(long frames) { return frames * 1000.0 / kRate; }
    // From the first sound to the last, gaps included.
    double length() const { return first < 0 ? 0 : ms(last - first + 1); }
    // The sound before the first gap.
    double first_part() const { return gaps.empty() ? length() : ms(gaps[0].start - first); }
    // The sound without the gaps.
    double sounding() const {
        long quiet = 0;
        for (const gap& g : gaps) quiet += g.length;
        return length() - ms(quiet);
    }
};

sound_span find_sound(const std::vector<float>& samples) {
    sound_span span;
    const long frames = static_cast<long>(samples.size() / 2);
    const auto quiet = [&](long frame) { return samples[2 * frame] == 0.0f && samples[2 * frame + 1] == 0.0f; };
    long run = 0;
    for (long frame = 0; frame < frames; ++frame) {
        if (quiet(frame)) {
            ++run;
            continue;
        }
        if (span.first < 0) span.first = frame;
        else if (run > kLongestQuiet) span.gaps.push_back({frame - run, run});
        span.last = frame;
        run = 0;
    }
    return span;
}

class AudioPlayerOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sink = new pulse_sink(device.home()); }
    static void TearDownTestSuite() {
        delete sink;
        sink = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sink->ready()); }
    static pulse_sink* sink;
};

pulse_sink* AudioPlayerOnPulse::sink = nullptr;

// Runs `act` on the player just before its first end-of-data event arrives, then lets the event
// through: it then comes from a run that has ended.
class end_of_data_hook : public QObject {
public:
    explicit end_of_data_hook(std::function<void()> act) : act_(std::move(act)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(AudioPlayer::EndOfDataEvent) && !done) {
            done = true;
            act_();
        }
        return false;
    }
    bool done = false;

private:
    std::function<void()> act_;
};

}  // namespace

TEST_F(AudioPlayerOnPulse, UnderLoadTheSoundHasNoGapsAndEndsWhenItsLastSampleIsHeard) {
    monitor_recording recording(device.home());
    ASSERT_TRUE(recording.running());
    child_process busy1({"sh", "-c", "while :; do :; done"});
    child_process busy2({"sh", "-c", "while :; do :; done"});

    AudioPlayer player;
    player.setSource(open_source(tone_6s()));
    ASSERT_EQ(player.state(), Player::PauseState);
    const qint64 duration = player.maxTime();
    QSignalSpy completed(&player, &AudioPlayer::completed);
    QElapsedTimer clock;
    clock.start();
    const auto turnsBefore = thread_runnable_time();
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, kGuard)) << "the file never ended";
    const qint64 played = clock.elapsed();
    // What the load made the GUI thread wait for a processor is no lateness of the player's.
    const qint64 turns = std::chrono::duration_cast<std::chrono::milliseconds>(thread_runnable_time() - turnsBefore).count();
    ASSERT_TRUE(recording.finish());

    const sound_span sound = find_sound(recording.samples());
    ASSERT_GE(sound.first, 0) << "nothing but silence";
    EXPECT_TRUE(sound.gaps.empty()) << sound.gaps.size() << " silences inside the sound, the first "
                                    << (sound.gaps.empty() ? 0 : sound_span::ms(sound.gaps[0].length)) << " ms";
    // Every sample was played once: the sound lasts as long as the file. A few milliseconds at the
    // end may be missing: the player drops its finished stream at the time the server's clock names
    // for the last sample, which can run a little ahead of what the null sink has rendered.
    EXPECT_GE(sound.length(), duration - 50);
    EXPECT_LE(sound.length(), duration + 20);
    // From play to the end: the file and the device's queue, which is no more than a moment.
    EXPECT_GE(played, duration - 30) << "the end came before the last sample was heard";
    EXPECT_LE(played - turns, duration + 1000) << "the end came long after the last sample was heard";
}

// The sound queued ahead of the device is what comes next in the file: a pause keeps it for the
// resume, a seek drops it. Either is heard at once, not after what was queued, also from a server
// that queues far more than the device reports.
TEST_F(AudioPlayerOnPulse, APauseIsHeardAtOnceAndTheResumeGoesOnWhereItStopped) {
    const struct {
        const char* name;
        int queue;  // ms; 0: what the player asks for
        qint64 pauseAt;
    } cases[] = {
        {"the queue the player asks for", 0, 1500},
        {"a queue of two seconds", 2000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<pulse_queue> queue;
        if (c.queue > 0) queue.emplace(c.queue);
        monitor_recording recording(device.home());
        ASSERT_TRUE(recording.running());
        AudioPlayer player;
        player.setSource(open_source(tone_6s()));
        const qint64 duration = player.maxTime();
        QSignalSpy completed(&player, &AudioPlayer::completed);
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= c.pauseAt; }, kGuard));
        QSignalSpy times(&player, &AudioPlayer::timeChanged);
        player.pause();
        const qint64 paused = player.time();
        // What the tool bar shows is what the row shows.
        ASSERT_FALSE(times.isEmpty()) << "the pause announced no position";
        EXPECT_EQ(times.last()[0].toLongLong(), paused);
        // Half a second of the pause reaches the recording.
        const long resume = recording.frames() + kRate / 2;
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording.frames() >= resume; }, kGuard));
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, kGuard)) << "the file never ended";
        ASSERT_TRUE(recording.finish());

        const sound_span sound = find_sound(recording.samples());
        ASSERT_EQ(sound.gaps.size(), 1u) << "one silence, the pause's";
        EXPECT_GE(sound_span::ms(sound.gaps[0].length), 400);
        // Before the pause: the position it showed.
        EXPECT_GE(sound.first_part(), paused - 50);
        EXPECT_LE(sound.first_part(), paused + 50) << "the pause was heard late";
        // Nothing lost or played twice across the pause.
        EXPECT_GE(sound.sounding(), duration - 50);
        EXPECT_LE(sound.sounding(), duration + 20);
    }
}

// What was decoded for the old place, up to the converter's last leftover, is not heard after a
// seek: from the tone into the silence after it, nothing of the tone follows.
TEST_F(AudioPlayerOnPulse, ASeekIsHeardAtOnce) {
    const struct {
        const char* name;
        bool paused;
    } cases[] = {
        {"while playing", false},
        // The sound taken back at a pause moves the decoder's reads off the device's buffers: from
        // the resume on, the decoder stops with part of what it read still in the converter. How
        // much depends on the moment of the pause, and the server drops the first few milliseconds
        // of a started stream: with two tries, some of it is all but sure to be heard.
        {"while paused", true},
        {"while paused, another time", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor_recording recording(device.home());
        ASSERT_TRUE(recording.running());
        AudioPlayer player;
        // 3 s of tone, then 3 s of silence.
        player.setSource(open_source(tone_then_silence_6s()));
        QSignalSpy completed(&player, &AudioPlayer::completed);
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= 500; }, kGuard));
        if (c.paused) {
            player.pause();
            const qint64 resumed = player.time();
            player.play();
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= resumed + 300; }, kGuard));
            player.pause();
            // What follows the seek comes after a silence of its own.
            const long later = recording.frames() + kRate * 4 / 10;
            ASSERT_TRUE(QTest::qWaitFor([&] { return recording.frames() >= later; }, kGuard));
        }
        const qint64 left = player.time();
        player.setTime(5600);
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, kGuard)) << "the file never ended";
        ASSERT_TRUE(recording.finish());

        const sound_span sound = find_sound(recording.samples());
        ASSERT_GE(sound.first, 0) << "nothing but silence";
        if (c.paused) {
            // The resume follows the first pause at once: a silence as long as the second pause's
            // is the second pause's, and no sound may follow it.
            for (const auto& gap : sound.gaps)
                EXPECT_LT(sound_span::ms(gap.length), 300)
                    << sound_span::ms(sound.last - gap.start - gap.length + 1) << " ms of sound after the seek";
            EXPECT_NEAR(sound.sounding(), left, 50);
        } else {
            EXPECT_TRUE(sound.gaps.empty());
            EXPECT_LE(sound.length(), left + 300) << "the tone went on after the seek";
        }
    }
}

// A pause, another file and no file answer at once, also when the server holds a long queue: the
// stream is dropped, not drained. A drain lasts until the server next asks for sound, anywhere from
// nothing to a second after the device was last handed some: each call is made three times, right
// after the device was handed the file's last sound. A call is measured by the time its thread
// is blocked: its own work (opening a file, under the sanitizers) and its turns for a processor
// grow with the machine's load, and are no wait for the server. A dropped stream still waits for
// the player's threads and a round trip to the server, which a machine loaded several times over
// stretches up to half a second.
TEST_F(AudioPlayerOnPulse, APauseAndAChangeOfFileAnswerAtOnce) {
    const pulse_queue queue(2000);
    const struct {
        const char* name;
        std::function<void(AudioPlayer&)> act;
        Player::State state;
    } cases[] = {
        {"pause", [](AudioPlayer& p) { p.pause(); }, Player::PauseState},
        {"another file", [](AudioPlayer& p) { p.setSource(open_source(tone_2s())); }, Player::PauseState},
        {"no file", [](AudioPlayer& p) { p.setSource(nullptr); }, Player::StopState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioPlayer player;
        std::string measured;
        for (int round = 0; round < 3; ++round) {
            player.setSource(open_source(tone_2s()));
            player.setTime(player.maxTime() - 500);
            QSignalSpy times(&player, &AudioPlayer::timeChanged);
            std::chrono::nanoseconds blocked{-1};
            end_of_data_hook hook([&] {
                const thread_blocked_time waits;
                c.act(player);
                blocked = waits.elapsed();
            });
            player.installEventFilter(&hook);
            player.play();
            ASSERT_TRUE(QTest::qWaitFor([&] { return hook.done; }, kGuard)) << "the file never ended";
            player.removeEventFilter(&hook);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(blocked).count();
            measured += " " + std::to_string(ms) + " ms";
            EXPECT_LT(ms, 600) << "the call waited for the sound server";
            EXPECT_EQ(player.state(), c.state);
            // What the tool bar shows is what the row shows.
            ASSERT_FALSE(times.isEmpty());
            EXPECT_EQ(times.last()[0].toLongLong(), player.time());
        }
        std::cout << "[ measured ] " << c.name << ":" << measured << std::endl;
    }
}

TEST_F(AudioPlayerOnPulse, AnEndOfDataFromAnEarlierRunDoesNotEndTheNextOne) {
    const struct {
        const char* name;
        std::function<void(AudioPlayer&)> act;
    } cases[] = {
        {"another file",
         [](AudioPlayer& p) {
             p.setSource(open_source(tone_6s()));
             p.play();
         }},
        {"a seek", [](AudioPlayer& p) { p.setTime(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioPlayer player;
        player.setSource(open_source(tone_6s()));
        // The first run plays only the last moment of the file.
        player.setTime(player.maxTime() - 300);
        QSignalSpy completed(&player, &AudioPlayer::completed);
        end_of_data_hook hook([&] { c.act(player); });
        player.installEventFilter(&hook);
        player.play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hook.done; }, kGuard)) << "the first run never ended";

        // The device had the old run's last sample due within its queue; the new run plays on
        // well past that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0 || player.time() >= 1000; }, kGuard));
        EXPECT_EQ(completed.count(), 0);
        EXPECT_EQ(player.state(), Player::PlayState);
    }
}


