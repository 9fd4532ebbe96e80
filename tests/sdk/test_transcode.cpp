// The decoding path of a conversion on real, generated inputs: preset defaults, the files the
// presets make (codec, container, cover, length), and inputs that cannot be converted.
#include "KrTranscode.h"
#include "KrVideoToAudio.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFVideoData.h"
#include "generated_clips.h"
#include "media_fixtures.h"
#include "trivial_log_capture.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// One entry per call of the job's callback, in the order sent: the state code and the value that
// came with it.
typedef std::vector<std::pair<int, double>> states;

// Runs one conversion job on this thread and returns every state it sent.
states run_job(const std::string& input, const std::string& output, boost::shared_ptr<media_settings> settings,
               bool allow_copy = false, boost::shared_ptr<video_data> cover = {}) {
    states seen;
    const auto controller = boost::make_shared<Controller::Impl>();
    // The callback holds a reference to a local vector, which works because the job runs to its
    // end inside this call.
    convert_task(controller, input, output, [&seen](int code, double value) { seen.emplace_back(code, value); },
                 std::move(settings), allow_copy, std::move(cover));
    EXPECT_TRUE(controller->is_finished());
    return seen;
}

// A job that sent nothing gives -1, since back() on an empty vector is undefined.
int final_state(const states& seen) { return seen.empty() ? -1 : seen.back().first; }

// Asks for a cover whatever the preset; apply_preset turns that off again for m4a and ogg. A null
// bitrate leaves "audio-bitrate" unset. Tests chain further set() calls on the result to override
// single entries.
boost::shared_ptr<media_settings> preset(const char* name, const char* bitrate = "128000") {
    auto settings = media_settings::create()->set("preset", name)->set("embed-cover", "1");
    if (bitrate) settings->set("audio-bitrate", bitrate);
    return settings;
}

// The output options drop section wrappers and keys, so only bare values remain, one a line: a
// query for sample rate and channels reads "44100\n2".
std::string probe(const std::string& path, const std::string& args) {
    return t::ffprobe(path, args + " -of default=nw=1:nk=1");
}

// Takes the length of the audio stream and falls back to that of the container when the stream has
// none. Text that is not a number fails the test and gives -1, without an exception leaving the
// helper.
double audio_seconds(const std::string& path) {
    std::string text = probe(path, "-select_streams a:0 -show_entries stream=duration");
    if (text.empty() || text == "N/A") text = probe(path, "-show_entries format=duration");
    try {
        return boost::lexical_cast<double>(text);
    } catch (...) {
        ADD_FAILURE() << path << ": no duration in '" << text << "'";
        return -1;
    }
}

// Length of the first audio stream, of the given sample rate, as a decoder plays it (priming and
// padding removed).
double decoded_seconds(const std::string& path, double rate) {
    // The audio is mixed to one channel of 16-bit samples, so the byte count over two is the
    // number of samples, whatever the channel layout. At 44100 Hz, 273420 bytes are 136710
    // samples, or 3.1 s. ffmpeg is not told to resample, so `rate` has to be the stream's own rate
    // or the result is off by their ratio.
    const std::string pcm = t::run_capture("ffmpeg -nostdin -v error -i " + t::shell_quote(path) +
                                           " -map 0:a:0 -ac 1 -f s16le -");
    return static_cast<double>(pcm.size()) / 2 / rate;
}

// Looks the rate up first, at the cost of one more ffprobe run; a caller that has already probed
// the file passes the rate itself.
double decoded_seconds(const std::string& path) {
    return decoded_seconds(
        path, boost::lexical_cast<double>(probe(path, "-select_streams a:0 -show_entries stream=sample_rate")));
}

// What the checks read of one output, from a single ffprobe run (a run costs more than converting
// a short clip): per stream its type, codec, width, rate and attached-picture flag; the format's
// name and brand.
struct file_probe {
    typedef std::map<std::string, std::string> entries;
    std::vector<entries> streams;
    entries format;

    // A missing key reads as empty text, so a check on a stream that is not there fails its
    // comparison and does not throw.
    static std::string get(const entries& from, const std::string& key) {
        const auto found = from.find(key);
        return found == from.end() ? std::string() : found->second;
    }
    // The stream types in stream order, one a line.
    std::string types() const {
        std::string text;
        for (const auto& stream : streams) text += (text.empty() ? "" : "\n") + get(stream, "codec_type");
        return text;
    }
    // The first stream of a type; no entries when there is none.
    entries first(const std::string& type) const {
        for (const auto& stream : streams)
            if (get(stream, "codec_type") == type) return stream;
        return {};
    }
};

// Parses ffprobe's flat output, one key=value a line.
// "streams.stream.1.disposition.attached_pic=1" is split after the prefix into index 1 and the
// entry "disposition.attached_pic"; "format.tags.major_brand" becomes the format entry
// "tags.major_brand". Lines of another shape are skipped.
file_probe probe_file(const std::string& path) {
    file_probe result;
    const std::string text = t::ffprobe(path, "-show_entries stream=codec_type,codec_name,width,sample_rate:"
                                              "stream_disposition=attached_pic:format=format_name:"
                                              "format_tags=major_brand -of flat");
    const std::string stream_prefix = "streams.stream.";
    for (const std::string& line : t::text_lines(text)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        // The flat writer puts text in quotes but not numbers. The trim afterwards matters for the
        // major brand, a field of four characters in which "M4A" is padded with a space.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        boost::algorithm::trim(value);
        if (key.rfind(stream_prefix, 0) == 0) {
            const size_t dot = key.find('.', stream_prefix.size());
            if (dot == std::string::npos) continue;
            const size_t index = std::stoul(key.substr(stream_prefix.size(), dot - stream_prefix.size()));
            // Grows the list to the index named in the key, so that stream numbers and vector
            // positions agree.
            if (result.streams.size() <= index) result.streams.resize(index + 1);
            result.streams[index][key.substr(dot + 1)] = value;
        } else if (key.rfind("format.", 0) == 0) {
            result.format[key.substr(7)] = value;
        }
    }
    return result;
}

// has_video decides whether an MP3 made from the clip should carry a cover; exact_length decides
// whether the decoded length of the output is compared with that of the input.
struct input_clip {
    const char* label;
    std::string path;
    bool has_video;
    bool exact_length;  // an uncompressed or lossless source whose length is exact
};

std::vector<input_clip> inputs() {
    // Ends in "sample_rate=" on purpose: each clip below appends its own rate, then the rest of
    // its options. The generated lengths of 3.3, 3.1 and 3.05 s do not fill whole MP3 frames: 3.1
    // s at 44100 Hz is 136710 samples, or 118.67 frames of 1152, so the encoder has a partial
    // frame to flush.
    const std::string av = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 "
                           "-f lavfi -i sine=frequency=440:sample_rate=";
    return {
        {"mp4 h264+aac", t::clip("h264_aac_320x240_10s.mp4"), true, false},
        {"mkv h264+mp3",
         t::make_clip("conv_h264_mp3_4s.mkv",
                      av + "44100:duration=4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libmp3lame -shortest"),
         true, false},
        {"webm vp8+vorbis",
         t::make_clip("conv_vp8_vorbis_4s.webm",
                      av + "48000:duration=4 -c:v libvpx -deadline realtime -b:v 300k -c:a libvorbis -shortest"),
         true, false},
        {"webm vp8+opus",
         t::make_clip("conv_vp8_opus_4s.webm",
                      av + "48000:duration=4 -c:v libvpx -deadline realtime -b:v 300k -c:a libopus -shortest"),
         true, false},
        {"avi mpeg4+mp3",
         t::make_clip("conv_mpeg4_mp3_4s.avi", av + "44100:duration=4 -c:v mpeg4 -c:a libmp3lame -shortest"), true,
         false},
        {"wmv wmv2+wmav2",
         t::make_clip("conv_wmv2_wmav2_4s.wmv", av + "44100:duration=4 -c:v wmv2 -c:a wmav2 -shortest"), true, false},
        {"flac", t::clip("sine_1k_44k_stereo_10s.flac"), false, true},
        {"wav", t::clip("sine_1k_48k_stereo_5s.wav"), false, true},
        {"wav 96 kHz",
         t::make_clip("conv_sine_96k_stereo_3s.wav",
                      "-f lavfi -i sine=frequency=1000:sample_rate=96000:duration=3.3 -ac 2 -c:a pcm_s24le"),
         false, true},
        {"wav mono",
         t::make_clip("conv_sine_44k_mono_3s.wav",
                      "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3.1 -ac 1 -c:a pcm_s16le"),
         false, true},
        {"flac 5.1",
         t::make_clip("conv_sine_48k_51_3s.flac",
                      "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=3.05 -ac 6 -c:a flac"),
         false, true},
    };
}

struct preset_case {
    const char* preset;
    const char* codec;
    const char* extension;
    // Used as the tolerance when decoded lengths are compared: 1152 samples at 44100 Hz are about
    // 26 ms.
    int frame_samples;  // one frame of the output codec
};

const preset_case presets[] = {
    {"mp3", "mp3", ".mp3", 1152},
    {"m4a", "aac", ".m4a", 1024},
    {"ogg", "vorbis", ".ogg", 2048},
};

}  // namespace

// Calls apply_preset alone, without a conversion, and reads back what it wrote into the settings
// object. It fills in codec, format and bitrate only where the caller gave none, while the cover
// flag is recomputed from the preset and the caller's wish.
TEST(ApplyPreset, DefaultsByPreset) {
    struct row {
        const char* preset;
        const char* codec;
        const char* format;
        const char* cover;
    } rows[] = {
        {"mp3", "libmp3lame", "ffmpeg/mp3", "1"},
        {"m4a", "aac", "ffmpeg/ipod", "0"},
        {"ogg", "vorbis", "ffmpeg/ogg", "0"},
        {"MP3", "libmp3lame", "ffmpeg/mp3", "1"},  // not in the table: the MP3 defaults
    };
    for (const auto& r : rows) {
        auto settings = media_settings::create()->set("preset", r.preset)->set("embed-cover", "1");
        apply_preset(settings);
        EXPECT_EQ(settings->get("audio-codec"), r.codec) << r.preset;
        EXPECT_EQ(settings->get("media-format"), r.format) << r.preset;
        EXPECT_EQ(settings->get("embed-cover"), r.cover) << r.preset;
        EXPECT_EQ(settings->get("audio-bitrate"), "192000") << r.preset;
    }

    // The caller's own codec, format and rate stay; "embed-cover" is always rewritten.
    auto own = media_settings::create()->set("preset", "mp3")->set("audio-codec", "mp2");
    own->set("media-format", "ffmpeg/mp2")->set("audio-bitrate", "64000");
    apply_preset(own);
    EXPECT_EQ(own->get("audio-codec"), "mp2");
    EXPECT_EQ(own->get("media-format"), "ffmpeg/mp2");
    EXPECT_EQ(own->get("audio-bitrate"), "64000");
    EXPECT_EQ(own->get("embed-cover"), "0");
    // The flag is parsed as a value, so a word such as "yes" throws instead of counting as true or
    // false.
    EXPECT_THROW(apply_preset(media_settings::create()->set("preset", "mp3")->set("embed-cover", "yes")),
                 boost::bad_lexical_cast);

    // Without a "preset" entry nothing is filled in, and even the cover flag keeps the caller's
    // value.
    auto none = media_settings::create()->set("embed-cover", "1");
    apply_preset(none);
    EXPECT_EQ(none->get("embed-cover"), "1");
    EXPECT_FALSE(none->has("audio-codec"));
    EXPECT_FALSE(none->has("audio-bitrate"));
}

TEST(Transcode, Descriptions) {
    // The warning logged for a failed conversion contains this same text, which the tests of
    // failing inputs match.
    EXPECT_EQ(describe_conversion("a b.mp4", "c.mp3"), "<input: a b.mp4; output: c.mp3>");
    EXPECT_FALSE(create_output_muxer("x.mp3", {}, {}, preset("mp3")));
}

// Converts each clip with each preset and checks three things in turn: the states sent, the
// streams written and, for exact sources, the decoded length. The mp3 preset should add a cover
// when the input has video; the other two should write audio only.
TEST(Transcode, EveryInputIntoEveryPreset) {
    const std::string dir = t::temp_dir("transcode");
    // Counts across both loops, so each conversion writes a file of its own.
    int n = 0;
    for (const auto& in : inputs()) {
        // The input's own figures, measured once for the three presets.
        const int input_seconds = static_cast<int>(audio_seconds(in.path));
        const double input_decoded = in.exact_length ? decoded_seconds(in.path) : 0;
        for (const auto& p : presets) {
            SCOPED_TRACE(std::string(in.label) + " -> " + p.preset);
            const std::string output = dir + "/out" + std::to_string(n++) + p.extension;
            const states seen = run_job(in.path, output, preset(p.preset));
            ASSERT_EQ(final_state(seen), Finished);
            EXPECT_EQ(seen.back().second, 1.0);
            // Progress once per second of audio, rising, then one final state.
            int progress = 0;
            double last = 0;
            // Stops before the last entry, which is the final state. `last` starts at 0 and the
            // comparison is strict, so the first progress value must already be above zero and no
            // value may repeat.
            for (size_t i = 0; i + 1 < seen.size(); ++i) {
                EXPECT_EQ(seen[i].first, Progress);
                EXPECT_GT(seen[i].second, last);
                last = seen[i].second;
                ++progress;
            }
            // The last progress value may miss 1.0 by a little; the exact 1.0 comes with the
            // Finished state.
            EXPECT_NEAR(last, 1.0, 0.05);
            EXPECT_GE(progress, input_seconds);

            const file_probe out = probe_file(output);
            const file_probe::entries audio = out.first("audio");
            EXPECT_EQ(file_probe::get(audio, "codec_name"), p.codec);
            if (std::string(p.preset) == "mp3" && in.has_video) {
                EXPECT_EQ(out.types(), "audio\nvideo");
                const file_probe::entries video = out.first("video");
                EXPECT_EQ(file_probe::get(video, "codec_name"), "mjpeg");
                // The test videos are 320 wide, the width covers are scaled to, so the picture
                // keeps its size.
                EXPECT_EQ(file_probe::get(video, "width"), "320");
                EXPECT_EQ(file_probe::get(video, "disposition.attached_pic"), "1");
            } else {
                EXPECT_EQ(out.types(), "audio");
            }
            if (std::string(p.preset) == "m4a") EXPECT_EQ(file_probe::get(out.format, "tags.major_brand"), "M4A");
            if (std::string(p.preset) == "ogg") EXPECT_EQ(file_probe::get(out.format, "format_name"), "ogg");

            // The encoder is flushed before the file is closed: nothing of the end is lost. (The
            // containers' own duration fields are estimates; decoding counts what is there.)
            if (in.exact_length) {
                const double rate = boost::lexical_cast<double>(file_probe::get(audio, "sample_rate"));
                // The output may differ by one frame of its codec, measured at the output's rate,
                // which need not be the input's: an MP3 at 48000 Hz may be off by 1152 / 48000 =
                // 0.024 s.
                EXPECT_NEAR(decoded_seconds(output, rate), input_decoded, p.frame_samples / rate);
            }
        }
    }
}

// Inputs that give no audio at all end Failed, whether decoded or copied: a file without a
// sample is no conversion, and a player could not read it.
TEST(Transcode, InputsWithoutAudioFail) {
    // A length of zero makes a WAV file with a valid header and no samples, so opening it works
    // and only the decoding finds nothing.
    const std::string empty_wav =
        t::make_clip("conv_no_samples.wav", "-f lavfi -i anullsrc=r=44100:cl=stereo -t 0 -c:a pcm_s16le");
    const std::string cut_mp4 = clips::mp4_cut_after_mdat_header();
    const std::string cut_webm = clips::webm_cut_in_first_cluster();
    // The clip helpers return a path; an empty one means there is no clip to test, so the test
    // ends here.
    ASSERT_FALSE(cut_mp4.empty());
    ASSERT_FALSE(cut_webm.empty());
    struct row {
        const char* label;
        std::string input;
        const char* preset;
        bool allow_copy;
        const char* line;  // error- or warning-level
    } rows[] = {
        {"empty wav to mp3", empty_wav, "mp3", false, "gave no audio"},
        {"empty wav to m4a", empty_wav, "m4a", false, "gave no audio"},
        {"empty wav to ogg", empty_wav, "ogg", false, "gave no audio"},
        {"cut mp4 decoded", cut_mp4, "mp3", false, "gave no audio"},
        {"cut mp4 copied", cut_mp4, "m4a", true, "gave no audio"},
        {"cut webm decoded", cut_webm, "mp3", false, "gave no audio"},
        {"audio track without packets", clips::audio_track_without_packets_clip(), "mp3", false, "gave no audio"},
    };
    const std::string dir = t::temp_dir("transcode_no_audio");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Made anew for each row, so a message from an earlier row cannot satisfy this one.
        t::trivial_log_capture log;
        const states seen = run_job(r.input, dir + "/out." + r.preset, preset(r.preset), r.allow_copy);
        // Exactly one state: no progress may have been sent before the failure.
        EXPECT_EQ(seen, (states{{Failed, 0.0}}));
        std::string lines;
        // Takes warnings and errors together, since the check is on the text and not on its level.
        for (const auto& line : log.lines())
            if (line.severity >= 3) lines += line.message + "\n";
        EXPECT_NE(lines.find(r.line), std::string::npos) << lines;
    }
}

TEST(Transcode, RequestedRateSampleRateAndChannels) {
    const std::string dir = t::temp_dir("transcode_rates");
    const auto mp4 = t::clip("h264_aac_320x240_10s.mp4");
    ASSERT_EQ(final_state(run_job(mp4, dir + "/a.mp3", preset("mp3", "256000"))), Finished);
    EXPECT_EQ(probe(dir + "/a.mp3", "-select_streams a -show_entries stream=bit_rate"), "256000");
    EXPECT_EQ(probe(dir + "/a.mp3", "-select_streams a -show_entries stream=sample_rate,channels"), "44100\n2");

    // The caller's highest quality asks for more than MP3 can carry; LAME takes its maximum.
    ASSERT_EQ(final_state(run_job(mp4, dir + "/b.mp3", preset("mp3", "360000"))), Finished);
    EXPECT_EQ(probe(dir + "/b.mp3", "-select_streams a -show_entries stream=bit_rate"), "320000");

    // 96 kHz is above what MP3 can carry, so the encoder gets 48000 Hz, the highest rate of the
    // format. This clip and the 5.1 one below share names and arguments with entries of inputs();
    // change both places together.
    const auto high = t::make_clip("conv_sine_96k_stereo_3s.wav",
                                   "-f lavfi -i sine=frequency=1000:sample_rate=96000:duration=3.3 -ac 2 -c:a pcm_s24le");
    ASSERT_EQ(final_state(run_job(high, dir + "/c.mp3", preset("mp3"))), Finished);
    EXPECT_EQ(probe(dir + "/c.mp3", "-select_streams a -show_entries stream=sample_rate"), "48000");

    const auto surround = t::make_clip("conv_sine_48k_51_3s.flac",
                                       "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=3.05 -ac 6 -c:a flac");
    // Six channels are mixed down to two, also for AAC, which could hold them all.
    ASSERT_EQ(final_state(run_job(surround, dir + "/d.m4a", preset("m4a"))), Finished);
    EXPECT_EQ(probe(dir + "/d.m4a", "-select_streams a -show_entries stream=channels"), "2");
}

// With "same-audio-bitrate" the source's rate is taken over, up to 360000: 128000 stays, 1536000
// (48000 Hz * 16 bits * 2 channels) is cut to the limit. A source without audio information gets
// the preset default of 192000.
TEST(Transcode, SameBitrateRule) {
    const std::string dir = t::temp_dir("transcode_same");
    const auto wav = t::clip("sine_1k_48k_stereo_5s.wav");
    struct row {
        bool has_audio;
        int source;
        const char* expected;
    } rows[] = {{true, 128000, "128000"}, {true, 1536000, "360000"}, {false, 0, "192000"}};
    for (const auto& r : rows) {
        // The source description is filled in by hand and does not match the WAV file, which lets
        // one real input stand for three sources. This is why transcode_audio is called directly
        // and not through run_job.
        audio_source_info info;
        info.has_audio = r.has_audio;
        info.bit_rate = r.source;
        auto settings = media_settings::create()->set("preset", "ogg")->set("same-audio-bitrate", "1");
        const unsigned result = transcode_audio(boost::make_shared<Controller::Impl>(), info, wav,
                                                dir + "/x.ogg", [](int, double) {}, settings, {});
        EXPECT_EQ(result, static_cast<unsigned>(Finished));
        // The chosen rate is written back into the caller's settings object, where it can be read
        // after the call.
        EXPECT_EQ(settings->get("audio-bitrate"), r.expected) << r.source;
    }
}

TEST(Transcode, MetadataReachesTheContainer) {
    const std::string out = t::temp_dir("transcode_meta") + "/t.mp3";
    auto settings = preset("mp3")->set("metadata:title", "Night Train")->set("metadata:artist", "Someone");
    // The prefix is matched with its case, so this entry does not reach the file and the album tag
    // stays missing.
    settings->set("Metadata:album", "ignored");
    ASSERT_EQ(final_state(run_job(t::clip("sine_1k_44k_stereo_10s.flac"), out, settings)), Finished);
    EXPECT_EQ(probe(out, "-show_entries format_tags=title"), "Night Train");
    EXPECT_EQ(probe(out, "-show_entries format_tags=artist"), "Someone");
    EXPECT_EQ(probe(out, "-show_entries format_tags=album"), "");
}

TEST(Transcode, GivenCoverIsScaledAndUsed) {
    const std::string dir = t::temp_dir("transcode_cover");
    auto frame = kr_create_picture(kr_pix_fmt_rgb24, 1280, 720);
    // Fills whole rows by linesize, which may be larger than the 1280 * 3 = 3840 bytes of pixels.
    // RGB24 keeps its pixels in a single plane, so data[0] is the entire picture.
    std::memset(frame->data[0], 200, static_cast<size_t>(frame->linesize[0]) * 720);
    auto cover = boost::make_shared<ff_video_data>(frame, 1280, 720, kr_pix_fmt_rgb24);
    // An audio-only input: the picture can only come from the caller.
    const auto flac = t::clip("sine_1k_44k_stereo_10s.flac");
    ASSERT_EQ(final_state(run_job(flac, dir + "/a.mp3", preset("mp3"), false, cover)), Finished);
    // The width becomes 320 and the height follows the proportions: 720 * 320 / 1280 = 180.
    EXPECT_EQ(probe(dir + "/a.mp3", "-select_streams v -show_entries stream=codec_name,width,height"),
              "mjpeg\n320\n180");

    // A picture that cannot be scaled gives way to a frame of the input.
    auto bad = boost::make_shared<ff_video_data>(kr_create_picture(kr_pix_fmt_rgb24, 2, 2), 2, 0, kr_pix_fmt_rgb24);
    const auto mp4 = t::clip("h264_aac_320x240_10s.mp4");
    ASSERT_EQ(final_state(run_job(mp4, dir + "/b.mp3", preset("mp3"), false, bad)), Finished);
    // 320 x 240 is the size of the input's own video, which shows where the picture came from.
    EXPECT_EQ(probe(dir + "/b.mp3", "-select_streams v -show_entries stream=width,height"), "320\n240");

    // Without "embed-cover" no picture at all.
    ASSERT_EQ(final_state(run_job(mp4, dir + "/c.mp3", preset("mp3")->set("embed-cover", "0"))), Finished);
    EXPECT_EQ(probe(dir + "/c.mp3", "-show_entries stream=codec_type"), "audio");
}

// The cover is an extra: a video whose picture cannot be decoded, scaled or encoded still
// converts, without a cover and with a warning when none could be made.
TEST(Transcode, CoverThatCannotBeMadeLeavesTheAudio) {
    const std::string dir = t::temp_dir("transcode_cover_optional");
    struct row {
        const char* label;
        std::string input;
        bool cover;  // whether a later picture still gives one
    } rows[] = {
        {"damaged key frame in the middle", clips::damaged_middle_key_frame_clip(), true},
        // 320 x 0 after scaling.
        {"very wide", t::make_clip("wide_4000x8_2s.mp4", "-f lavfi -i testsrc2=size=4000x8:rate=10:duration=2 "
                                                       "-f lavfi -i sine=duration=2 -c:v mpeg4 -c:a aac -shortest"),
         false},
        // 320 x 80000 after scaling, more than MJPEG takes.
        {"very tall", t::make_clip("tall_16x4000_2s.mp4", "-f lavfi -i testsrc2=size=16x4000:rate=10:duration=2 "
                                                        "-f lavfi -i sine=duration=2 -c:v mpeg4 -c:a aac -shortest"),
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_FALSE(r.input.empty());
        t::trivial_log_capture log;
        // The row's position gives the file name. This needs `r` to be a reference into the array;
        // the address of a copy would give no valid index.
        const std::string output = dir + "/" + std::to_string(&r - rows) + ".mp3";
        const states seen = run_job(r.input, output, preset("mp3"));
        ASSERT_EQ(final_state(seen), Finished);
        // The damaged clip lasts 10 s and the two generated ones 2 s, told apart by the first
        // letter of the label. A new row whose label starts with "d" is therefore taken for a 10 s
        // clip.
        EXPECT_NEAR(decoded_seconds(output), r.label[0] == 'd' ? 10 : 2, 0.2);
        EXPECT_EQ(probe_file(output).types(), r.cover ? "audio\nvideo" : "audio");
        if (!r.cover) {
            // 8 * 320 / 4000 is 0.64, cut to 0, and 4000 * 320 / 16 is 80000, while JPEG stores a
            // size in 16 bits, at most 65535. Either way one warning names the input, and the job
            // still finishes.
            const auto warnings = log.messages(3);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("No cover for " + r.input + ": ", 0), 0u) << warnings[0];
        }
    }
}

TEST(Transcode, InputsThatCannotBeConvertedFailWithTheirReason) {
    const std::string dir = t::temp_dir("transcode_bad");
    const std::string truncated = dir + "/truncated.mp4";
    const std::string whole = t::read_file(t::clip("h264_aac_320x240_10s.mp4"));
    // Keeps the first third of a good file, so it starts like an MP4 and then breaks off.
    t::write_file(truncated, whole.substr(0, whole.size() / 3));
    const std::string random = dir + "/random.mp4";
    // The seed is fixed and the standard defines the generator's sequence, so the noise is the
    // same in each run and a failure can be repeated.
    std::mt19937 generator(7);
    std::string noise(65536, '\0');
    for (char& c : noise) c = static_cast<char>(generator());
    t::write_file(random, noise);
    const std::string empty = dir + "/empty.mp3";
    t::write_file(empty, "");

    struct row {
        const char* label;
        std::string input;
        const char* reason;
    } rows[] = {
        {"no audio", t::clip("h264_only_320x240_3s.mp4"), "no audio"},
        {"truncated", truncated, ""},
        {"random bytes", random, ""},
        {"empty", empty, ""},
        {"missing", dir + "/nothing-here.mp4", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        t::trivial_log_capture log;
        const std::string output = dir + "/out.mp3";
        const states seen = run_job(r.input, output, preset("mp3"));
        // Ends the test on a different count, because the next line reads the first element.
        ASSERT_EQ(seen.size(), 1u);
        // The cast makes the pair's first type int, as in `states`; without it the enum type would
        // be deduced.
        EXPECT_EQ(seen[0], std::make_pair(static_cast<int>(Failed), 0.0));
        const auto warnings = log.messages(3);
        ASSERT_EQ(warnings.size(), 1u);
        // Built from the same pieces as the text of describe_conversion, so a change of that
        // format has to be made here too.
        const std::string prefix = "Cannot convert <input: " + r.input + "; output: " + output + ">. Error: ";
        EXPECT_EQ(warnings[0].rfind(prefix, 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(r.reason), std::string::npos) << warnings[0];
    }
}

TEST(Transcode, SettingsThatNameNothingFail) {
    const std::string dir = t::temp_dir("transcode_names");
    const auto wav = t::clip("sine_1k_48k_stereo_5s.wav");
    // One capture spans the three jobs, so the count below means one warning for each of them.
    t::trivial_log_capture log;
    // No preset, so no codec and no muxer name.
    EXPECT_EQ(final_state(run_job(wav, dir + "/a.mp3", media_settings::create())), Failed);
    // A codec name FFmpeg does not know.
    EXPECT_EQ(final_state(run_job(wav, dir + "/b.mp3", preset("mp3")->set("audio-codec", "no-such"))), Failed);
    // A muxer name that is not one.
    EXPECT_EQ(final_state(run_job(wav, dir + "/c.mp3", preset("mp3")->set("media-format", "mp3"))), Failed);
    const auto warnings = log.messages(3);
    ASSERT_EQ(warnings.size(), 3u);
    // The prefix stops after the input, as the three jobs share the WAV file but write to
    // different outputs.
    for (const auto& w : warnings) EXPECT_EQ(w.rfind("Cannot convert <input: " + wav, 0), 0u) << w;
}
