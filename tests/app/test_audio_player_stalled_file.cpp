// The preview player over FIFOs standing in for files it cannot rely on, on ALSA's null device. One that stops giving data while it plays (a file on a hung network mount): nothing the window's thread asks of it waits for the decoder held in its read (a pause, a seek, another file, no file, the player's end), and a decoder it lets go counts as a job until its read returns. One that ends but cannot go back to its start (a writer that gives the whole file and closes), in each output format: it plays to the end once as any file does, and the play after that, which finds no sound, stops the player instead of ending again at once.
#include "AudioPlayer.h"

#include "KrJobRegistry.h"

#include "alsa_device.h"
#include "audio_player_support.h"
#include "hang_guard.h"
#include "proc_files.h"
#include "stalled_fifo.h"
#include "temp_folder.h"
#include "test_time_limit.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

using Multimedia::AudioPlayer;
using Multimedia::Player;
using namespace tralume::test;

namespace {

alsa_device device(alsa_device::null_device());
const bool limited = limit_each_test(std::chrono::minutes(2));

bool wait_for(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

// Ten seconds of noise, well past what the reader keeps of a pipe: its start is gone once its end
// has been read.
std::string noise_10s(const std::string& name, const std::string& codec) {
    return make_clip(name, "-f lavfi -i anoisesrc=sample_rate=44100:duration=10:amplitude=0.5 -ac 2 " + codec);
}

}  // namespace

TEST(AudioPlayerStalledFile, NothingWaitsForTheDecoderHeldInARead) {
    const std::string wav = read_file(tone_6s());
    enum class Ask { Pause, Seek, AnotherFile, NoFile, End };
    const struct {
        const char* name;
        Ask ask;
        bool givenUp;  // the player lets the decoder go
    } cases[] = {
        {"pause", Ask::Pause, false},
        {"seek", Ask::Seek, false},
        {"another file", Ask::AnotherFile, true},
        {"no file", Ask::NoFile, true},
        {"the player's end", Ask::End, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(wait_for([] { return corvane::registered_job_count() == 0; }));
        temp_folder folder;
        auto player = std::make_unique<AudioPlayer>();
        {
            // The first 384 kB (two seconds of sound), then nothing: more than the opening
            // reads.
            stalling_fifo fifo(folder / "stalling.wav", wav, 384 * 1024, [] { return true; });
            player->setSource(open_source(fifo.path()));
            ASSERT_EQ(player->state(), Player::PauseState);
            player->play();
            // The decoder has taken all the file gives, and waits in a read for more.
            ASSERT_TRUE(wait_for([&] { return fifo.stalled_read_waits(); }));
            {
                const hang_guard guard(std::string("a ") + c.name + " while the decoder is held in a read", stalled_read_hang_limit);
                switch (c.ask) {
                case Ask::Pause:
                    player->pause();
                    EXPECT_EQ(player->state(), Player::PauseState);
                    break;
                case Ask::Seek:
                    // The file's length is not known over a pipe: the jump goes back to its start.
                    player->setTime(1500);
                    EXPECT_EQ(player->time(), 0);
                    EXPECT_EQ(player->state(), Player::PlayState);
                    break;
                case Ask::AnotherFile:
                    player->setSource(open_source(tone_2s()));
                    EXPECT_EQ(player->state(), Player::PauseState);
                    break;
                case Ask::NoFile:
                    player->setSource(nullptr);
                    EXPECT_EQ(player->state(), Player::StopState);
                    break;
                case Ask::End:
                    player.reset();
                    break;
                }
            }
            EXPECT_EQ(corvane::registered_job_count(), c.givenUp ? 1u : 0u);
            if (c.ask == Ask::AnotherFile) {
                QSignalSpy completed(player.get(), &AudioPlayer::completed);
                player->play();
                EXPECT_TRUE(wait_for([&] { return completed.count() > 0; })) << "the other file plays to its end";
            }
        }
        // The FIFO's writer gone, the read returns with the end of the file; then the player goes.
        player.reset();
        EXPECT_TRUE(wait_for([] { return corvane::registered_job_count() == 0; }));
    }
}

TEST(AudioPlayerStalledFile, AFileThatCannotGoBackToItsStartPlaysOnceThenStops) {
    const struct {
        const char* name;
        std::string clip;
    } cases[] = {
        {"song.mp3", tone_10s()},
        {"song.m4a", noise_10s("noise_10s.m4a", "-c:a aac -b:a 128k -movflags +faststart")},
        {"song.ogg", noise_10s("noise_10s.ogg", "-c:a libvorbis -q:a 4")},
        {"song.wav", tone_2s()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(wait_for([] { return corvane::registered_job_count() == 0; }));
        temp_folder folder;
        ending_fifo fifo(folder / c.name, read_file(c.clip));
        AudioPlayer player;
        player.setSource(open_source(fifo.path()));
        ASSERT_EQ(player.state(), Player::PauseState);
        QSignalSpy completed(&player, &AudioPlayer::completed);
        player.play();
        ASSERT_TRUE(wait_for([&] { return completed.count() > 0; }));
        EXPECT_TRUE(fifo.ended()) << "the whole file was read";
        EXPECT_EQ(player.state(), Player::PauseState);
        EXPECT_EQ(player.time(), 0);

        // As the playlist does when the file is its only row.
        player.play();
        ASSERT_TRUE(wait_for([&] { return completed.count() > 1 || player.state() == Player::StopState; }));
        EXPECT_EQ(player.state(), Player::StopState) << "played again, it ended again at once";
        EXPECT_EQ(completed.count(), 1);
        EXPECT_EQ(player.maxTime(), 0);
        // The decoder let go has ended.
        EXPECT_TRUE(wait_for([] { return corvane::registered_job_count() == 0; }));
    }
}
