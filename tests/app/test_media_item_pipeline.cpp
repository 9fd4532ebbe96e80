// A new media item on real media: open, thumbnail, unique output file and conversion, the preferences it converts with, the remaining time it shows, and the states and errors of failing inputs and output places.
#include "MediaItem.h"

#include "isolated_home.h"
#include "media_fixtures.h"
#include "media_item_support.h"
#include "pool_blocker.h"
#include "qstring_print.h"
#include "temp_folder.h"
#include "test_time_limit.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;

// A conversion that never ends (a job parked for good) fails its test, named, within three
// minutes: far above what the longest test takes on a loaded machine (under a minute), and above
// a media job's own bounded wait, which then reports what it waited for first.
const bool limited = limit_each_test(std::chrono::minutes(3));

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string codec_of(const QString& path) {
    return ffprobe(path.toStdString(), "-select_streams a:0 -show_entries stream=codec_name -of csv=p=0");
}

double duration_of(const QString& path) {
    return std::stod(ffprobe(path.toStdString(), "-show_entries format=duration -of csv=p=0"));
}

}  // namespace

TEST(MediaItemPipeline, VideoConvertsIntoItsTitleAndTheSecondOfATitleIsNumbered) {
    temp_folder folder;
    item_env env(q(folder.path()));
    const std::string video = clip("h264_aac_320x240_10s.mp4");

    auto first = env.add(video);
    EXPECT_EQ(first->state(), MediaItem::OpenState);
    EXPECT_EQ(first->title(), "h264_aac_320x240_10s");
    state_record states(*first);
    QSignalSpy durations(first.data(), &MediaItem::durationChanged);
    QSignalSpy thumbnails(first.data(), &MediaItem::thumbnailChanged);
    QSignalSpy completions(first.data(), &MediaItem::converterCompleted);
    QSignalSpy completeness(first.data(), &MediaItem::converterCompletenessChanged);
    auto second = env.add(video);

    ASSERT_TRUE(states.wait_final());
    EXPECT_EQ(states.states, (std::vector<MediaItem::State>{MediaItem::ConvertState, MediaItem::DoneState}));
    EXPECT_EQ(first->error(), MediaItem::NoError);
    EXPECT_EQ(durations.count(), 1);
    EXPECT_NEAR(first->duration(), 10000, 100);
    EXPECT_EQ(completions.count(), 1);
    EXPECT_GT(completeness.count(), 0) << "the worker's progress reaches the GUI thread";
    EXPECT_EQ(first->converterTime(), -1);
    EXPECT_EQ(first->converterCompleteness(), 0);
    EXPECT_EQ(first->quality(), "MP3");

    ASSERT_EQ(thumbnails.count(), 1);
    ASSERT_FALSE(first->thumbnail().isEmpty());
    QSize size;
    const QPixmap picture = env.thumbnails->requestPixmap(first->thumbnail(), &size, QSize());
    EXPECT_EQ(picture.width(), 160);
    EXPECT_EQ(picture.height(), 120);

    state_record(*second).wait_final();
    ASSERT_EQ(second->state(), MediaItem::DoneState);
    const QStringList outputs{first->outputPath(), second->outputPath()};
    EXPECT_TRUE(outputs.contains(q(folder / "h264_aac_320x240_10s.mp3"))) << outputs.join(", ").toStdString();
    EXPECT_TRUE(outputs.contains(q(folder / "h264_aac_320x240_10s (2).mp3"))) << outputs.join(", ").toStdString();
    for (const QString& output : outputs) {
        EXPECT_EQ(codec_of(output), "mp3");
        EXPECT_NEAR(duration_of(output), 10.0, 0.2);
    }
}

TEST(MediaItemPipeline, SoundOnlyFilesConvertWithoutAThumbnail) {
    for (const char* name : {"sine_1k_44k_stereo_10s.mp3", "sine_1k_44k_stereo_10s.ogg", "sine_1k_48k_stereo_5s.wav"}) {
        SCOPED_TRACE(name);
        temp_folder folder;
        item_env env(q(folder.path()));
        auto item = env.add(clip(name));
        QSignalSpy thumbnails(item.data(), &MediaItem::thumbnailChanged);
        ASSERT_TRUE(state_record(*item).wait_final());
        EXPECT_EQ(item->state(), MediaItem::DoneState);
        EXPECT_EQ(thumbnails.count(), 0);
        EXPECT_TRUE(item->thumbnail().isEmpty());
        EXPECT_EQ(item->converterTime(), -1);
        EXPECT_EQ(item->converterCompleteness(), 0);
        EXPECT_EQ(QFileInfo(item->outputPath()).suffix(), "mp3");
        EXPECT_EQ(codec_of(item->outputPath()), "mp3");
    }
}

// The preferences are read when the thumbnail answer comes, not when the file is added.
TEST(MediaItemPipeline, ConvertsWithThePreferencesOfTheMomentItStarts) {
    struct Case {
        int format, quality;
        const char* label;
        const char* suffix;
        const char* codec;
    };
    const Case cases[] = {
        {0, 1, "MP3 \u00b7 320k", "mp3", "mp3"},
        {1, 2, "M4A \u00b7 256k", "m4a", "aac"},
        {2, 0, "OGG", "ogg", "vorbis"},
        {2, 3, "OGG \u00b7 128k", "ogg", "vorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        temp_folder folder;
        item_env env(q(folder.path()));
        env.choose(0, 0);
        auto item = env.add(clip("h264_aac_320x240_10s.mp4"));
        QSignalSpy qualities(item.data(), &MediaItem::qualityChanged);
        env.choose(c.format, c.quality);
        ASSERT_TRUE(state_record(*item).wait_final());
        EXPECT_EQ(item->state(), MediaItem::DoneState);
        EXPECT_EQ(item->quality(), QString::fromUtf8(c.label));
        EXPECT_EQ(qualities.count(), 1);
        EXPECT_EQ(QFileInfo(item->outputPath()).suffix(), c.suffix);
        EXPECT_EQ(codec_of(item->outputPath()), c.codec);
    }
}

TEST(MediaItemPipeline, UnreadableInputsEndInInvalidInputWithoutAnOutputFile) {
    temp_folder inputs;
    temp_folder::write(inputs / "noise.mp4", std::string(4096, '\x5a') + "\x01\x02\x03 not a media file");
    for (const std::string& path : {inputs / "noise.mp4", inputs / "missing.mp4"}) {
        SCOPED_TRACE(path);
        temp_folder folder;
        item_env env(q(folder.path()));
        auto item = env.add(path);
        state_record states(*item);
        QSignalSpy errors(item.data(), &MediaItem::errorChanged);
        ASSERT_TRUE(states.wait_final());
        EXPECT_EQ(states.states, std::vector<MediaItem::State>{MediaItem::ErrorState});
        EXPECT_EQ(item->error(), MediaItem::InvalidInputError);
        EXPECT_EQ(errors.count(), 1);
        EXPECT_TRUE(item->outputPath().isEmpty());
        EXPECT_TRUE(item_env::files(q(folder.path())).isEmpty());
        EXPECT_FALSE(item->showOutputAvailable());
        EXPECT_FALSE(item->playAvailable());
        EXPECT_FALSE(item->pauseAvailable());
    }
}

// Places that take no file whoever runs the tests, root included: a folder below a regular file
// cannot be made, and /proc/self exists but takes no new file.
TEST(MediaItemPipeline, OutputPlacesThatTakeNoFileEndInErrorsAndNoConversion) {
    temp_folder base;
    temp_folder::write(base / "f.txt", "a file, not a folder");
    struct Case {
        QString folder;
        MediaItem::Error error;
    };
    const Case cases[] = {
        {q(base / "f.txt/out"), MediaItem::InvalidOutputFolderError},
        {QStringLiteral("/proc/self"), MediaItem::InvalidOutputError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        item_env env(c.folder);
        auto item = env.add(clip("sine_1k_44k_stereo_10s.mp3"));
        state_record states(*item);
        ASSERT_TRUE(states.wait_final());
        EXPECT_EQ(states.states, std::vector<MediaItem::State>{MediaItem::ErrorState}) << "no conversion started";
        EXPECT_EQ(item->error(), c.error);
        EXPECT_TRUE(item->outputPath().isEmpty());
        EXPECT_EQ(item->converterTime(), -1);
    }
    EXPECT_FALSE(QFileInfo::exists(q(base / "f.txt/out")));
}

// A running conversion shows paused on the engine's answer only. One still waiting for its
// turn shows paused at once: it would answer only once it starts. Resumed, either shows
// converting at once: it goes on (or waits for a free worker) with no further request.
TEST(MediaItemPipeline, PauseAndResumeFollowTheEnginesAnswers) {
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "waiting for its turn" : "running");
        temp_folder folder;
        item_env env(q(folder.path()));
        std::optional<pool_blocker> everyWorkerBusy;
        if (queued) everyWorkerBusy.emplace();
        auto item = env.add(long_clip());
        state_record states(*item);
        ASSERT_TRUE(states.wait_for(MediaItem::ConvertState));
        if (!queued) ASSERT_TRUE(wait_until([&] { return item->converterCompleteness() > 0; }));
        EXPECT_EQ(offered_commands(*item), "") << "no playback while converting";
        item->pauseConverter();
        EXPECT_EQ(item->state(), queued ? MediaItem::PauseState : MediaItem::ConvertState);

        ASSERT_TRUE(states.wait_for(MediaItem::PauseState));
        EXPECT_EQ(offered_commands(*item), "") << "a paused conversion is resumed, not played";
        if (queued) {
            EXPECT_EQ(item->converterCompleteness(), 0);
            everyWorkerBusy.reset();
        }
        item->resumeConverter();
        EXPECT_EQ(item->state(), MediaItem::ConvertState);
        ASSERT_TRUE(states.wait_final());
        EXPECT_EQ(states.states, (std::vector<MediaItem::State>{MediaItem::ConvertState, MediaItem::PauseState,
                                                                MediaItem::ConvertState, MediaItem::DoneState}));
        EXPECT_NEAR(duration_of(item->outputPath()), 60.0, 0.2);
        EXPECT_EQ(offered_commands(*item), "play");
    }
}

// A row that waits for a worker, before its first block or after a resume, shows no remaining
// time (the row's text then has none), also when the progress announces it; once it moves it
// has one.
TEST(MediaItemPipeline, ARowWaitingForAWorkerShowsNoRemainingTime) {
    temp_folder folder;
    item_env env(q(folder.path()));
    std::optional<pool_blocker> everyWorkerBusy(std::in_place);
    auto item = env.add(long_clip());
    state_record states(*item);
    QSignalSpy announced(item.data(), &MediaItem::converterTimeChanged);
    ASSERT_TRUE(states.wait_for(MediaItem::ConvertState));
    ASSERT_TRUE(announced.wait(kItemGuard));
    EXPECT_EQ(item->converterTime(), -1) << "waiting before its first block";
    everyWorkerBusy.reset();
    ASSERT_TRUE(wait_until([&] { return item->converterTime() > 0; })) << "moving, it has an estimate";

    item->pauseConverter();
    ASSERT_TRUE(states.wait_for(MediaItem::PauseState));
    everyWorkerBusy.emplace();
    item->resumeConverter();
    EXPECT_EQ(item->state(), MediaItem::ConvertState);
    EXPECT_EQ(item->converterTime(), -1) << "resumed, waiting for a worker";
    announced.clear();
    ASSERT_TRUE(announced.wait(kItemGuard));
    EXPECT_EQ(item->converterTime(), -1) << "still waiting";
    everyWorkerBusy.reset();
    ASSERT_TRUE(states.wait_final());
    EXPECT_EQ(item->state(), MediaItem::DoneState);
}

TEST(MediaItemPipeline, WithoutPreferencesTheItemStopsAfterItsThumbnail) {
    item_env env(QStringLiteral("/nonexistent"));
    auto item = MediaItem::create(q(clip("h264_aac_320x240_10s.mp4")), nullptr, env.thumbnails, env.lessor);
    QSignalSpy thumbnails(item.data(), &MediaItem::thumbnailChanged);
    ASSERT_TRUE(state_record(*item).wait_final());
    EXPECT_EQ(item->state(), MediaItem::ErrorState);
    EXPECT_EQ(item->error(), MediaItem::NoError);
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_TRUE(item->outputPath().isEmpty());
}

namespace {

// "<final name>.<xxxx-xxxx-xxxx-xxxx>.part" beside the final name.
bool is_partial_of(const QString& partial, const QString& final_path) {
    const QString name = QFileInfo(partial).fileName();
    return QFileInfo(partial).absolutePath() == QFileInfo(final_path).absolutePath() &&
           name.startsWith(QFileInfo(final_path).fileName() + ".") && name.endsWith(".part") &&
           name.size() == QFileInfo(final_path).fileName().size() + 25;
}

}  // namespace

// While it converts, an item writes a partial file and its final name is nowhere on disk, yet
// taken: a second item of the same title gets the next number. Only the finished conversion
// appears under the final name, in the container of the preset (not guessed from ".part").
TEST(MediaItemPipeline, AConversionWritesAPartialFileAndOnlyAFinishedOneTakesTheFinalName) {
    for (const auto& c : {std::make_pair(0, "mp3"), std::make_pair(2, "ogg")}) {
        SCOPED_TRACE(c.second);
        temp_folder folder;
        item_env env(q(folder.path()));
        env.choose(c.first, 0);
        auto first = env.add(long_clip());
        ASSERT_TRUE(state_record(*first).wait_for(MediaItem::ConvertState));
        const QString finalName = q(folder / (std::string("sine_440_22k_mono_60s.") + c.second));
        const QString partial = first->partialOutputPath();
        EXPECT_TRUE(is_partial_of(partial, finalName)) << partial.toStdString();
        EXPECT_TRUE(first->outputPath().isEmpty()) << "nothing to play or show yet";
        EXPECT_FALSE(first->showOutputAvailable());
        EXPECT_EQ(item_env::files(q(folder.path())), QStringList{QFileInfo(partial).fileName()});

        auto second = env.add(long_clip());
        ASSERT_TRUE(state_record(*first).wait_final());
        ASSERT_TRUE(state_record(*second).wait_final());
        ASSERT_EQ(first->state(), MediaItem::DoneState);
        ASSERT_EQ(second->state(), MediaItem::DoneState);
        EXPECT_EQ(first->outputPath(), finalName);
        EXPECT_EQ(QFileInfo(second->outputPath()).fileName(),
                  QString("sine_440_22k_mono_60s (2).") + c.second);
        EXPECT_TRUE(first->partialOutputPath().isEmpty());
        EXPECT_EQ(item_env::files(q(folder.path())),
                  (QStringList{QString("sine_440_22k_mono_60s (2).") + c.second,
                               QString("sine_440_22k_mono_60s.") + c.second}));
        EXPECT_EQ(codec_of(first->outputPath()), c.first == 0 ? "mp3" : "vorbis");
        EXPECT_NEAR(duration_of(first->outputPath()), 60.0, 0.2);
    }
}

// Another program makes a file under the reserved name while the item converts: that file
// stays as it was and the finished conversion takes the next free name.
TEST(MediaItemPipeline, AFileMadeUnderTheFinalNameMeanwhileIsNeverReplaced) {
    temp_folder folder;
    item_env env(q(folder.path()));
    env.choose(0, 0);
    auto item = env.add(long_clip());
    ASSERT_TRUE(state_record(*item).wait_for(MediaItem::ConvertState));
    temp_folder::write(folder / "sine_440_22k_mono_60s.mp3", "someone else's");
    ASSERT_TRUE(state_record(*item).wait_final());
    ASSERT_EQ(item->state(), MediaItem::DoneState);
    EXPECT_EQ(item->outputPath(), q(folder / "sine_440_22k_mono_60s (2).mp3"));
    EXPECT_EQ(temp_folder::read(folder / "sine_440_22k_mono_60s.mp3"), "someone else's");
    EXPECT_EQ(item_env::files(q(folder.path())),
              (QStringList{"sine_440_22k_mono_60s (2).mp3", "sine_440_22k_mono_60s.mp3"}));
    EXPECT_NEAR(duration_of(item->outputPath()), 60.0, 0.2);
}

// The output folder is moved, or deleted, while an item converts (paused there, its file open
// and half written). Moved: the finished file takes its final name in the moved folder, where
// the item finds it. Deleted: nothing is left, and the item says that the folder is gone.
TEST(MediaItemPipeline, TheFinishedFileFollowsItsFolder) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        temp_folder root;
        const QString out = q(root / "out"), moved = q(root / "moved");
        item_env env(out);
        env.choose(0, 0);
        auto item = env.add(long_clip());
        state_record states(*item);
        ASSERT_TRUE(states.wait_for(MediaItem::ConvertState));
        ASSERT_TRUE(wait_until([&] { return item->converterCompleteness() > 0; }));
        item->pauseConverter();
        ASSERT_TRUE(states.wait_for(MediaItem::PauseState));
        if (deleted)
            ASSERT_TRUE(QDir(out).removeRecursively());
        else
            ASSERT_TRUE(QDir().rename(out, moved));
        item->resumeConverter();
        ASSERT_TRUE(states.wait_final());
        EXPECT_FALSE(QFileInfo::exists(out));
        if (deleted) {
            EXPECT_EQ(item->state(), MediaItem::ErrorState);
            EXPECT_EQ(item->error(), MediaItem::InvalidOutputFolderError);
            EXPECT_TRUE(item->outputPath().isEmpty());
            EXPECT_FALSE(item->showOutputAvailable());
            EXPECT_FALSE(QFileInfo::exists(moved));
        } else {
            EXPECT_EQ(item->state(), MediaItem::DoneState);
            EXPECT_EQ(item->outputPath(), moved + "/sine_440_22k_mono_60s.mp3");
            EXPECT_EQ(item_env::files(moved), QStringList{"sine_440_22k_mono_60s.mp3"});
            EXPECT_NEAR(duration_of(item->outputPath()), 60.0, 0.2);
            EXPECT_EQ(offered_commands(*item), "play");
        }
    }
}

// A target folder so deep that the partial path passes the length limit of the final names:
// the partial file is still written beside its target and ends under the final name.
TEST(MediaItemPipeline, ADeepTargetFolderKeepsThePartialFileBesideItsTarget) {
    temp_folder folder;
    QString deep = q(folder.path());
    while (deep.size() < 220) deep += "/" + QString(30, QLatin1Char('d'));
    item_env env(deep);
    env.choose(0, 0);
    auto item = env.add(clip("sine_1k_44k_stereo_10s.mp3"));
    ASSERT_TRUE(state_record(*item).wait_for(MediaItem::ConvertState));
    const QString partial = item->partialOutputPath();
    EXPECT_EQ(QFileInfo(partial).absolutePath(), deep) << partial.toStdString();
    EXPECT_GT(partial.size(), 259);
    ASSERT_TRUE(state_record(*item).wait_final());
    ASSERT_EQ(item->state(), MediaItem::DoneState);
    EXPECT_EQ(QFileInfo(item->outputPath()).absolutePath(), deep);
    EXPECT_EQ(item_env::files(deep), QStringList{QFileInfo(item->outputPath()).fileName()});
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(codec_of(item->outputPath()), "mp3");
}

// Conversions that do not finish leave no file at all: a video without sound fails, and an
// item dropped while converting takes its partial file with it.
TEST(MediaItemPipeline, UnfinishedConversionsLeaveNoFile) {
    {
        temp_folder folder;
        item_env env(q(folder.path()));
        auto item = env.add(make_clip("silent_video.mp4", "-f lavfi -i testsrc=size=160x120:rate=10:duration=3 -an"));
        ASSERT_TRUE(state_record(*item).wait_final());
        EXPECT_EQ(item->state(), MediaItem::ErrorState);
        EXPECT_EQ(item->error(), MediaItem::ConvertError);
        EXPECT_TRUE(item->outputPath().isEmpty());
        EXPECT_TRUE(item_env::files(q(folder.path())).isEmpty()) << item_env::files(q(folder.path())).join(", ").toStdString();
    }
    {
        temp_folder folder;
        item_env env(q(folder.path()));
        auto item = env.add(very_long_clip());
        ASSERT_TRUE(state_record(*item).wait_for(MediaItem::ConvertState));
        ASSERT_TRUE(wait_until([&] { return item->converterCompleteness() > 0; }));
        const QString partial = item->partialOutputPath();
        EXPECT_TRUE(QFileInfo::exists(partial));
        item.reset();
        settle_sdk_work();
        EXPECT_TRUE(item_env::files(q(folder.path())).isEmpty()) << item_env::files(q(folder.path())).join(", ").toStdString();
    }
}
