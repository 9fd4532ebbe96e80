// The preview player's state machine on a sound server of the test's own that plays in real time: source, play, pause, seek, volume, the end of a file, and failures that leave it stopped.
#include "AudioPlayer.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "pulse_sink.h"
#include "test_time_limit.h"
#include "trivial_log_capture.h"

#include <portaudiocpp/Exception.hxx>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Multimedia::AudioPlayer;
using Multimedia::Player;
using namespace tralume::test;

namespace {

// A device that plays as fast as it is given sound (ALSA's null device) ends a 2-s tone before
// the first position update: these tests need the time a file takes to pass as it does.
alsa_device device(pulse_sink::alsa_config());
const auto* sink = ::testing::AddGlobalTestEnvironment(new pulse_sink_environment(device));
const bool limited = limit_each_test(std::chrono::minutes(2));

constexpr int kGuard = 60000;  // ms: only against hangs

// Every position the player announced while the record lives, with isDeep.
struct time_record {
    explicit time_record(AudioPlayer& player) {
        QObject::connect(&player, &AudioPlayer::timeChanged, &context, [this](qint64 value, bool deep) {
            values.push_back(value);
            deep_flags.push_back(deep);
        });
    }
    QObject context;  // ends the connection with the record
    std::vector<qint64> values;
    std::vector<bool> deep_flags;
};

bool wait_for(const std::function<bool()>& done) { return QTest::qWaitFor(done, kGuard); }

}  // namespace

TEST(AudioPlayer, SourceLeavesThePlayerPausedAtItsStart) {
    AudioPlayer player;
    EXPECT_EQ(player.state(), Player::StopState);
    QSignalSpy maxTimes(&player, &AudioPlayer::maxTimeChanged);
    time_record times(player);

    player.setSource(open_source(tone_2s()));
    EXPECT_EQ(player.state(), Player::PauseState);
    EXPECT_NEAR(player.maxTime(), 2000, 10);
    EXPECT_EQ(player.time(), 0);
    ASSERT_EQ(maxTimes.count(), 1);
    EXPECT_EQ(maxTimes[0][0].toLongLong(), player.maxTime());
    EXPECT_EQ(times.values, std::vector<qint64>{0});
    EXPECT_EQ(times.deep_flags, std::vector<bool>{true});

    // An empty source stops it and reports nothing to play.
    player.setSource(nullptr);
    EXPECT_EQ(player.state(), Player::StopState);
    EXPECT_EQ(player.maxTime(), 0);
    EXPECT_EQ(maxTimes.last()[0].toLongLong(), 0);
}

TEST(AudioPlayer, WithoutSoundThePlayerStaysStopped) {
    AudioPlayer player;
    player.setSource(open_source(video_without_audio()));
    EXPECT_EQ(player.state(), Player::StopState);
    EXPECT_EQ(player.maxTime(), 0);
    player.play();
    EXPECT_EQ(player.state(), Player::StopState);
    EXPECT_EQ(player.time(), 0);
}

TEST(AudioPlayer, PlaysToTheEndAndRestsPausedAtTheBeginning) {
    AudioPlayer player;
    player.setSource(open_source(tone_2s()));
    time_record times(player);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    // When completed comes, the player is already paused and has announced the jump to 0.
    QObject::connect(&player, &AudioPlayer::completed, &times.context, [&] {
        EXPECT_EQ(player.state(), Player::PauseState);
        ASSERT_FALSE(times.values.empty());
        EXPECT_EQ(times.values.back(), 0);
        EXPECT_TRUE(times.deep_flags.back());
    });

    player.play();
    EXPECT_EQ(player.state(), Player::PlayState);
    ASSERT_TRUE(wait_for([&] { return completed.count() > 0; }));

    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(player.state(), Player::PauseState);
    EXPECT_EQ(player.time(), 0);
    EXPECT_NEAR(player.maxTime(), 2000, 10);
    // The regular updates move forwards and never pass the end; the last report is the deep 0.
    ASSERT_FALSE(times.values.empty());
    EXPECT_EQ(times.values.back(), 0);
    EXPECT_TRUE(times.deep_flags.back());
    qint64 previous = 0;
    int regular = 0;
    for (size_t i = 0; i + 1 < times.values.size(); ++i) {
        EXPECT_FALSE(times.deep_flags[i]);
        EXPECT_GE(times.values[i], previous);
        EXPECT_LE(times.values[i], player.maxTime());
        previous = times.values[i];
        ++regular;
    }
    EXPECT_GT(regular, 0) << "no position updates while playing";
    EXPECT_GT(previous, 0);

    // Still loaded: it plays again from the start.
    player.play();
    EXPECT_EQ(player.state(), Player::PlayState);
    ASSERT_TRUE(wait_for([&] { return completed.count() == 2; }));
}

TEST(AudioPlayer, PauseAndResumeKeepThePosition) {
    AudioPlayer player;
    player.setSource(open_source(tone_2s()));
    time_record times(player);
    player.play();
    ASSERT_TRUE(wait_for([&] { return player.time() >= 500; }));
    player.pause();
    EXPECT_EQ(player.state(), Player::PauseState);
    // Back to what was heard (the server may not have played anything yet), which is announced.
    const qint64 paused = player.time();
    ASSERT_FALSE(times.values.empty());
    EXPECT_EQ(times.values.back(), paused);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.time(), paused);

    // From there on, never back before it, even when paused again before the first sound is heard.
    times.values.clear();
    player.play();
    player.pause();
    EXPECT_GE(player.time(), paused);
    player.play();
    ASSERT_TRUE(wait_for([&] { return player.time() >= paused + 1000; }));
    player.pause();
    for (qint64 value : times.values) EXPECT_GE(value, paused);
    EXPECT_GT(player.time(), paused);
    EXPECT_EQ(times.values.back(), player.time());
}

TEST(AudioPlayer, SeekingStaysInsideTheFile) {
    AudioPlayer player;
    player.setSource(open_source(tone_2s()));
    const struct {
        qint64 target, expected;
    } cases[] = {{1000, 1000}, {-5, 0}, {1500, 1500}, {5000, 0}, {1999, 1999}, {2001, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        time_record times(player);
        player.setTime(c.target);
        EXPECT_NEAR(player.time(), c.expected, 1);
        EXPECT_EQ(player.state(), Player::PauseState);
    }
    // The same position again is no seek.
    time_record times(player);
    player.setTime(player.time());
    EXPECT_TRUE(times.values.empty());

    // Seeking while playing goes on playing from there.
    player.play();
    player.setTime(1500);
    EXPECT_EQ(player.state(), Player::PlayState);
    ASSERT_TRUE(wait_for([&] { return player.time() > 1500; }));
}

namespace {
// Holds back the player's end-of-data events, so that a test can act between the stream's end
// and the player's reaction to it.
class end_of_data_gate : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != static_cast<QEvent::Type>(AudioPlayer::EndOfDataEvent)) return false;
        ++held;
        return true;
    }
    int held = 0;
};
}  // namespace

TEST(AudioPlayer, SeekingAfterTheStreamEndedByItselfPlaysOn) {
    AudioPlayer player;
    player.setSource(open_source(tone_2s()));
    end_of_data_gate gate;
    player.installEventFilter(&gate);
    player.play();
    ASSERT_TRUE(wait_for([&] { return gate.held > 0; }));

    // The stream has finished but was never stopped: it must still start again.
    player.setTime(1500);
    EXPECT_EQ(player.state(), Player::PlayState);
    EXPECT_GE(player.time(), 1500);

    player.removeEventFilter(&gate);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    ASSERT_TRUE(wait_for([&] { return completed.count() > 0; }));
    EXPECT_EQ(player.state(), Player::PauseState);
}

TEST(AudioPlayer, VolumeAndMute) {
    AudioPlayer player;
    QSignalSpy volumes(&player, &AudioPlayer::volumeChanged);
    QSignalSpy mutes(&player, &AudioPlayer::mutedChanged);
    EXPECT_EQ(player.volume(), 100);

    player.setMuted(true);
    EXPECT_EQ(player.volume(), 0);
    EXPECT_EQ(volumes.takeFirst()[0].toInt(), 0);
    EXPECT_EQ(mutes.takeFirst()[0].toBool(), true);
    player.setMuted(true);
    EXPECT_TRUE(volumes.isEmpty());

    // A volume while muted unmutes.
    player.setVolume(50);
    EXPECT_FALSE(player.muted());
    EXPECT_EQ(player.volume(), 50);
    ASSERT_EQ(mutes.count(), 1);
    EXPECT_FALSE(mutes[0][0].toBool());
    EXPECT_EQ(volumes.last()[0].toInt(), 50);

    volumes.clear();
    player.setVolume(50);
    EXPECT_TRUE(volumes.isEmpty());
    player.setMuted(false);
    EXPECT_TRUE(volumes.isEmpty());
}

TEST(AudioPlayer, VideoPicturesAreNotKeptWhilePlayingSound) {
    AudioPlayer player;
    const auto source = open_source(video_with_audio());
    ASSERT_NE(source->video(), nullptr);
    player.setSource(source);
    EXPECT_EQ(player.state(), Player::PauseState);
    EXPECT_FALSE(source->video()->is_enabled());
}

TEST(AudioPlayer, AFileCutOffEndsLikeItsEnd) {
    AudioPlayer player;
    player.setSource(open_source(tone_2s_cut()));
    ASSERT_EQ(player.state(), Player::PauseState);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    player.play();
    ASSERT_TRUE(wait_for([&] { return completed.count() > 0; }));
    EXPECT_EQ(player.state(), Player::PauseState);
    EXPECT_EQ(player.time(), 0);
}

namespace {

// A sound device whose chosen operation fails, as the binding reports it.
class failing_player : public AudioPlayer {
public:
    enum Operation { Open, Start, Abort };
    explicit failing_player(Operation failing) : failing_(failing) {}

protected:
    void openStream(const portaudio::StreamParameters& parameters) override {
        if (failing_ == Open) throw portaudio::PaException(paDeviceUnavailable);
        AudioPlayer::openStream(parameters);
    }
    void startStream() override {
        if (failing_ == Start) throw portaudio::PaException(paUnanticipatedHostError);
        AudioPlayer::startStream();
    }
    void abortStream() override {
        if (failing_ == Abort) throw portaudio::PaException(paInternalError);
        AudioPlayer::abortStream();
    }

private:
    Operation failing_;
};

}  // namespace

TEST(AudioPlayer, DeviceErrorsLeaveThePlayerStopped) {
    const struct {
        const char* name;
        failing_player::Operation failing;
        std::function<void(AudioPlayer&)> act;
    } cases[] = {
        {"setSource", failing_player::Open, [](AudioPlayer&) {}},
        {"play", failing_player::Start, [](AudioPlayer& p) { p.play(); }},
        {"pause", failing_player::Abort,
         [](AudioPlayer& p) {
             p.play();
             p.pause();
         }},
        {"setTime", failing_player::Abort,
         [](AudioPlayer& p) {
             p.play();
             p.setTime(1000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trivial_log_capture log;
        failing_player player(c.failing);
        QSignalSpy maxTimes(&player, &AudioPlayer::maxTimeChanged);
        player.setSource(open_source(tone_2s()));
        c.act(player);
        EXPECT_EQ(player.state(), Player::StopState);
        const auto lines = log.of_class("AudioPlayer");
        // The failure is logged as an error (a failing abort is met again when the stream is dropped).
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].message.rfind(std::string(c.name) + " failed: ", 0), 0u) << lines[0].message;
        for (const auto& line : lines) {
            EXPECT_EQ(line.severity, 4);
            EXPECT_EQ(line.channel, "app_Multimedia");
        }
        EXPECT_EQ(player.maxTime(), 0);
        EXPECT_EQ(player.time(), 0);
        ASSERT_FALSE(maxTimes.isEmpty());
        EXPECT_EQ(maxTimes.last()[0].toLongLong(), 0);
        // Nothing is left to play, and a new source works again.
        player.play();
        EXPECT_EQ(player.state(), Player::StopState);
    }
}

// The sound libraries start with the player's first file; from then on what ALSA says goes to the
// log at debug level, never to the terminal.
TEST(AudioPlayer, TheSoundLibrariesSpeakToTheLogNotTheTerminal) {
    trivial_log_capture log;
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    char path[] = "/tmp/tralume-stderr-XXXXXX";
    const int captured = mkstemp(path);
    ASSERT_GE(captured, 0);
    dup2(captured, STDERR_FILENO);
    {
        AudioPlayer player;
        player.setSource(open_source(tone_2s()));
        // A device name ALSA cannot know makes it speak for sure.
        snd_pcm_t* pcm = nullptr;
        EXPECT_LT(snd_pcm_open(&pcm, "tralume_no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
    }
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string terminal(4096, '\0');
    terminal.resize(std::max<ssize_t>(0, pread(captured, terminal.data(), terminal.size(), 0)));
    close(captured);
    unlink(path);
    EXPECT_EQ(terminal.find("ALSA lib"), std::string::npos) << terminal;
    bool logged = false;
    for (const auto& line : log.of_class("AudioBackend"))
        if (line.message.find("ALSA lib") == 0 && line.message.find("tralume_no_such_device") != std::string::npos) {
            logged = true;
            EXPECT_EQ(line.severity, 1);  // debug
            EXPECT_EQ(line.channel, "app_Multimedia");
        }
    EXPECT_TRUE(logged) << "no ALSA line in the log";
}
