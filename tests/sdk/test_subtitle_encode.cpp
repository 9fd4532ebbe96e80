// Subtitle files re-encoded into the subtitle codec of a remux output.
#include "KrController.h"
#include "ffmpeg/KrFFRemux.h"
#include "ffmpeg/KrFFSubtitleEncode.h"
#include "copy_test_support.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <sstream>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// The cues last 1, 1.25 and 1 s with gaps between them, so a wrong time base shows in both start
// and duration. The stamps are multiples of 10 ms, so the hundredths of ASS hold them without
// rounding.
const char kThreeCues[] =
    "1\n00:00:00,500 --> 00:00:01,500\none\n\n"
    "2\n00:00:02,000 --> 00:00:03,250\ntwo\n\n"
    "3\n00:00:04,000 --> 00:00:05,000\nthree\n\n";

// The three cues as SRT (stamps in 1/1000 s) or as ASS (stamps in 1/100 s).
std::string cues(const std::string& extension) {
    const std::string srt = t::media_dir() + "/three_cues.srt";
    // A file that already matches is left untouched; one with other text is replaced.
    if (t::read_file(srt) != kThreeCues) {
        // Written aside and renamed: another test process may be reading it.
        const std::string aside = srt + "." + std::to_string(::getpid());
        t::write_file(aside, kThreeCues);
        // On POSIX a rename within a directory replaces the target in one step, so a reader sees
        // either the old file or the whole new one. The process id in the temporary name keeps two
        // writing processes apart.
        std::rename(aside.c_str(), srt.c_str());
    }
    if (extension == "srt") return srt;
    // The conversion takes the SRT as its input, which is why that file is put in place above
    // whatever extension was asked for.
    return t::make_clip("three_cues." + extension, "-i " + t::shell_quote(srt));
}

// Runs one remux job to its end and returns the last state its callback reported, or State(0) if
// it reported none. Each subtitle pair is a file path followed by its language.
remux::State run_remux(const std::string& video, const std::vector<std::pair<std::string, std::string>>& subtitles,
                       const std::string& output, const std::string& format) {
    auto settings = media_settings::create();
    settings->set("output-format", format);
    remux::State state = remux::State(0);
    // The state is read once the job has wholly ended, so nothing of it outlives this call.
    t::job_end end;
    remux::remux_async(video, "", subtitles, output, end.track(settings),
                       [&state](remux::State reported, double) { state = reported; }, false);
    // This function gives up its own reference to the settings before it waits, so it does not
    // itself keep them alive while the job winds down.
    settings.reset();
    end.wait();
    return state;
}

// Start and duration in seconds of every subtitle packet of the output that carries text (MP4
// fills the gaps between cues with empty two-byte samples).
std::vector<std::string> subtitle_times(const std::string& path) {
    std::vector<std::string> times;
    for (const std::string& line :
         t::text_lines(t::ffprobe(path, "-select_streams s -show_entries packet=pts_time,duration_time,size -of csv=p=0"))) {
        // A row such as 0.500000,1.000000,5 is cut at its last comma: the size 5 is above 2, so
        // 0.500000,1.000000 is kept.
        const auto last = line.rfind(',');
        if (std::stoi(line.substr(last + 1)) > 2) times.push_back(line.substr(0, last));
    }
    return times;
}

// An output context of the muxer, freed with its file when the last holder lets go.
boost::shared_ptr<AVFormatContext> output_context(const char* format) {
    AVFormatContext* out = nullptr;
    // The format name alone picks the muxer. No file is opened here, so a caller that wants to
    // write must open pb itself.
    if (avformat_alloc_output_context2(&out, nullptr, format, nullptr) < 0) return nullptr;
    return boost::shared_ptr<AVFormatContext>(out, details::_AVOutputFormatContextDestruct());
}

}  // namespace

TEST(SubtitleRemux, ThreeCuesBecomeTheContainersSubtitleStreamWithTheirTimes) {
    struct row {
        std::string input;
        std::string format;
        std::string extension;
        std::string codec;
    } rows[] = {
        {cues("srt"), "mp4", "mp4", "mov_text"},
        {cues("srt"), "matroska", "mkv", "ass"},
        // ASS files count in hundredths of a second: the times must still come out right.
        {cues("ass"), "mp4", "mp4", "mov_text"},
        {cues("ass"), "matroska", "mkv", "ass"},
    };
    const std::string dir = t::temp_dir("subs");
    // Numbers the outputs: without it the two mp4 rows would write to one path, and so would the
    // two mkv rows.
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input + " -> " + r.format);
        const std::string output = dir + "/out" + std::to_string(n++) + "." + r.extension;
        ASSERT_EQ(run_remux("", {{r.input, "eng"}}, output, r.format), remux::Finished);
        EXPECT_EQ(t::ffprobe(output, "-show_entries stream=codec_name:stream_tags=language -of csv=p=0"),
                  r.codec + ",eng");
        // The second cue runs from 2.000 to 3.250 s, hence 2.000000,1.250000. If hundredths were
        // taken for thousandths, the first cue would start at 0.050000.
        EXPECT_EQ(subtitle_times(output),
                  (std::vector<std::string>{"0.500000,1.000000", "2.000000,1.250000", "4.000000,1.000000"}));
    }
}

// A subtitle file that cannot be opened must neither fail the job nor take up a stream index. The
// missing one is listed first, yet the good one becomes stream 1, right after the video. Its empty
// language reads back as und.
TEST(SubtitleRemux, BesideAVideoWithoutLanguageAndWithAMissingFile) {
    const std::string dir = t::temp_dir("subsv");
    const std::string video = t::clip("h264_only_320x240_3s.mp4");
    const std::string output = dir + "/out.mp4";
    ASSERT_EQ(run_remux(video, {{dir + "/missing.srt", "fra"}, {cues("srt"), ""}}, output, "mp4"), remux::Finished);
    EXPECT_EQ(t::ffprobe(output, "-show_entries stream=index,codec_name:stream_tags=language -of csv=p=0"),
              "0,h264,und\n1,mov_text,und");
    EXPECT_EQ(subtitle_times(output).size(), 3u);
}

// The subtitle file is a usable one, so its absence from the output comes from the container. The
// job must still end as Finished.
TEST(SubtitleRemux, OtherContainersIgnoreTheSubtitleList) {
    const std::string dir = t::temp_dir("subso");
    const std::string video = t::clip("h264_only_320x240_3s.mp4");
    ASSERT_EQ(run_remux(video, {{cues("srt"), "eng"}}, dir + "/out.mov", "mov"), remux::Finished);
    EXPECT_EQ(t::ffprobe(dir + "/out.mov", "-show_entries stream=codec_type -of csv=p=0"), "video");
}

// Covers a missing path, a hundred zero bytes and an MP3 clip. Such a track counts as finished
// from the start, so a loop that steps tracks until they are finished does not wait for it.
TEST(SubtitleEncodingContext, UnusableFilesAreNeverReadyAndCountAsFinished) {
    const std::string dir = t::temp_dir("subsbad");
    const std::string garbage = dir + "/garbage.srt";
    t::write_file(garbage, std::string(100, '\0'));
    for (const std::string& path : {dir + "/missing.srt", garbage, t::clip("sine_1k_44k_stereo_10s.mp3")}) {
        SCOPED_TRACE(path);
        details::SubtitleEncodingContext track(path, "", 0, 0, remux::Mp4);
        EXPECT_FALSE(track.is_ready());
        EXPECT_TRUE(track.finished());
        EXPECT_EQ(track.input_stream(), nullptr);
        const auto out = output_context("matroska");
        ASSERT_TRUE(out);
        // On a track that is not ready, add_stream must leave the output without streams and step
        // must return false, so a caller need not sort such tracks out first.
        track.add_stream(out.get());
        EXPECT_EQ(out->nb_streams, 0u);
        EXPECT_FALSE(track.step(out.get()));
    }
    // A container kind without a subtitle codec.
    details::SubtitleEncodingContext other(cues("srt"), "", 0, 0, remux::Other);
    // The file is good here, so readiness depends on the container kind as well.
    EXPECT_FALSE(other.is_ready());
}

// Drives one track by hand in the order libavformat needs: add the stream, open the file, write
// the header, step through the events, write the trailer. The stream has to exist before the
// header, which describes it.
TEST(SubtitleEncodingContext, OneEventPerStepThenTheEnd) {
    const std::string dir = t::temp_dir("subsstep");
    details::SubtitleEncodingContext track(cues("srt"), "deu", 0, 0, remux::Matroska);
    ASSERT_TRUE(track.is_ready());
    ASSERT_NE(track.input_stream(), nullptr);
    const auto out = output_context("matroska");
    ASSERT_TRUE(out);
    track.add_stream(out.get());
    ASSERT_EQ(out->nb_streams, 1u);
    EXPECT_EQ(out->streams[0]->codecpar->codec_id, AV_CODEC_ID_ASS);
    EXPECT_GT(out->streams[0]->codecpar->extradata_size, 0) << "the ASS header travels as codec private data";
    const std::string path = dir + "/steps.mkv";
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out.get(), nullptr), 0);
    for (int event = 0; event < 3; ++event) {
        EXPECT_TRUE(track.step(out.get())) << event;
        // Even after the third and last cue the track is not finished, because the end is noticed
        // only by a further read.
        EXPECT_FALSE(track.finished()) << event;
    }
    EXPECT_TRUE(track.step(out.get()));  // reads the end
    EXPECT_TRUE(track.finished());
    EXPECT_FALSE(track.step(out.get()));
    EXPECT_EQ(track.write_error(), 0);
    EXPECT_GE(av_write_trailer(out.get()), 0);
    // Closing flushes the file before ffprobe reads it. avio_closep also sets pb to null, so the
    // context's deleter finds no open file left to close.
    avio_closep(&out->pb);
    EXPECT_EQ(t::ffprobe(path, "-show_entries stream_tags=language -of csv=p=0"), "deu");
    EXPECT_EQ(subtitle_times(path).size(), 3u);
}
