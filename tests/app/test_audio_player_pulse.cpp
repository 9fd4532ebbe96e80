// The player on a sound server of the test's own that plays in real time: under load from two busy processes the sound has no silence inside and ends when its last sample is heard; a pause and a seek are heard at once, and an end of data from an earlier run ends no later one.
#include "AudioPlayer.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "child_process.h"
#include "pulse_sink.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

using Multimedia::AudioPlayer;
using Multimedia::Player;
using namespace tralume::test;

namespace {

alsa_device device(pulse_sink::alsa_config());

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
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, kGuard)) << "the file never ended";
    const qint64 played = clock.elapsed();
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
    EXPECT_LE(played, duration + 1000) << "the end came long after the last sample was heard";
}

// The sound queued ahead of the device is what comes next in the file: a pause keeps it for the
// resume, a seek drops it. Either is heard at once, not after what was queued.
TEST_F(AudioPlayerOnPulse, APauseIsHeardAtOnceAndTheResumeGoesOnWhereItStopped) {
    monitor_recording recording(device.home());
    ASSERT_TRUE(recording.running());
    AudioPlayer player;
    player.setSource(open_source(tone_6s()));
    const qint64 duration = player.maxTime();
    QSignalSpy completed(&player, &AudioPlayer::completed);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= 1500; }, kGuard));
    player.pause();
    const qint64 paused = player.time();
    // Half a second of the pause reaches the recording.
    const long resume = recording.frames() + kRate / 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.frames() >= resume; }, kGuard));
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, kGuard)) << "the file never ended";
    ASSERT_TRUE(recording.finish());

    const sound_span sound = find_sound(recording.samples());
    ASSERT_EQ(sound.gaps.size(), 1u) << "one silence, the pause's";
    EXPECT_GE(sound_span::ms(sound.gaps[0].length), 400);
    // Before the pause: the position it showed and what was still in the device's queue.
    EXPECT_GE(sound.first_part(), paused - 50);
    EXPECT_LE(sound.first_part(), paused + 300) << "the pause was heard late";
    // Nothing lost or played twice across the pause.
    EXPECT_GE(sound.sounding(), duration - 50);
    EXPECT_LE(sound.sounding(), duration + 20);
}

TEST_F(AudioPlayerOnPulse, ASeekIsHeardAtOnce) {
    monitor_recording recording(device.home());
    ASSERT_TRUE(recording.running());
    AudioPlayer player;
    // 3 s of tone, then 3 s of silence.
    player.setSource(open_source(tone_then_silence_6s()));
    QSignalSpy completed(&player, &AudioPlayer::completed);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.time() >= 1000; }, kGuard));
    const qint64 left = player.time();
    player.setTime(4000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }, kGuard)) << "the file never ended";
    ASSERT_TRUE(recording.finish());

    const sound_span sound = find_sound(recording.samples());
    ASSERT_GE(sound.first, 0) << "nothing but silence";
    EXPECT_TRUE(sound.gaps.empty());
    EXPECT_LE(sound.length(), left + 300) << "the tone went on after the seek";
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
