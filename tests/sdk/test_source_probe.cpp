// The look at a conversion's input and the stream-copy decision.
#include "KrSourceProbe.h"
#include "media_fixtures.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// Builds settings from key and value pairs. A key that is not listed stays absent, which the
// functions under test can treat differently from an empty value.
media_settings::ptr settings_with(std::initializer_list<std::pair<const char*, const char*>> entries) {
    auto s = media_settings::create();
    for (const auto& e : entries) s->set(e.first, e.second);
    return s;
}

}  // namespace

TEST(PresetTable, ExactCaseSensitiveNames) {
    EXPECT_EQ(find_preset("mp3"), Mp3);
    EXPECT_EQ(find_preset("ogg"), Ogg);
    EXPECT_EQ(find_preset("m4a"), M4a);
    // A name that differs in case or by a trailing space is Unlisted, not an error. That matters
    // further on, because canRemuxPreset has a rule of its own for unlisted names.
    EXPECT_EQ(find_preset("MP3"), Unlisted);
    EXPECT_EQ(find_preset(""), Unlisted);
    EXPECT_EQ(find_preset("mp3 "), Unlisted);
}

TEST(FormatList, CommaSeparatedCaseInsensitiveWholeNames) {
    // The rows cover prefixes in both directions, since a substring search would wrongly find "mp"
    // in "mp3". Empty items between commas are skipped and do not count as a name, so an empty
    // name is not found even in ",,".
    struct row {
        const char* list;
        const char* name;
        bool found;
    } rows[] = {
        {"mov,mp4,m4a,3gp,3g2,mj2", "m4a", true}, {"mov,mp4,m4a,3gp,3g2,mj2", "mp4", true},
        {"matroska,webm", "WEBM", true},          {"MP3", "mp3", true},
        {"mp3", "mp", false},                     {"mp", "mp3", false},
        {"", "mp3", false},                       {",,", "", false},
        {"ogg,", "ogg", true},                    {"a,,b", "b", true},
    };
    for (const auto& r : rows) EXPECT_EQ(format_list_contains(r.list, r.name), r.found) << r.list << " / " << r.name;
}

// Stream copy needs both the preset's codec and a container accepted for that preset. The right
// codec in the wrong container is refused, as with MP3 inside MP4.
TEST(CanRemuxPreset, CodecMustMatchAndContainerMustBeListed) {
    const char* mp4_family = "mov,mp4,m4a,3gp,3g2,mj2";
    struct row {
        // An absent key and an empty one differ. An empty preset is an unlisted name and still
        // allows AAC from an MP4 family container, while with no key at all the same input is
        // refused.
        const char* preset;  // nullptr: no "preset" key
        const char* format;
        int codec;
        bool copy;
    } rows[] = {
        {"mp3", "mp3", kr_codec_mp3, true},
        {"mp3", mp4_family, kr_codec_mp3, false},  // MP3 inside MP4
        {"mp3", "matroska,webm", kr_codec_mp3, false},
        {"mp3", "mp3", kr_codec_aac, false},
        {"ogg", "ogg", kr_codec_vorbis, true},
        {"ogg", "matroska,webm", kr_codec_vorbis, true},
        {"ogg", "webm", kr_codec_vorbis, true},
        {"ogg", "ogg", kr_codec_mp3, false},
        {"m4a", mp4_family, kr_codec_aac, true},
        {"m4a", "matroska,webm", kr_codec_aac, false},  // AAC in Matroska is transcoded
        {"m4a", "mpegts", kr_codec_aac, false},
        {"m4a", mp4_family, kr_codec_mp3, false},
        {"MP3", mp4_family, kr_codec_aac, true},  // unlisted: AAC in an MP4 family container
        {"MP3", "mp3", kr_codec_mp3, false},
        {"", mp4_family, kr_codec_aac, true},
        {nullptr, mp4_family, kr_codec_aac, false},
        {nullptr, "mp3", kr_codec_mp3, false},
    };
    for (const auto& r : rows) {
        auto s = media_settings::create();
        if (r.preset) s->set("preset", r.preset);
        EXPECT_EQ(canRemuxPreset(s, r.format, r.codec), r.copy)
            << (r.preset ? r.preset : "(none)") << " " << r.format << " " << r.codec;
    }
    // A null settings pointer gives a refusal, even for a pair that the "mp3" preset would accept.
    EXPECT_FALSE(canRemuxPreset(media_settings::ptr(), "mp3", kr_codec_mp3));
}

// The source may differ from the requested rate by less than 16000 in either direction. For 320000
// that accepts 304001 and 335999 and refuses 304000 and 336000, which are exactly 16000 away. A
// request that is absent, empty, zero or negative counts as none and allows any source. A source
// rate of 0 gets no special treatment: it is simply 128000 away from 128000.
TEST(BitrateAllowsRemux, WithinToleranceOrNothingRequested) {
    struct row {
        const char* requested;  // nullptr: key absent
        int source;
        bool copy;
    } rows[] = {
        {"320000", 320000, true}, {"320000", 304001, true},  {"320000", 304000, false},
        {"320000", 335999, true}, {"320000", 336000, false}, {"128000", 0, false},
        {"0", 1, true},           {"-5", 999999, true},      {nullptr, 64000, true},
        {"", 64000, true},        {"+128000", 128000, true},
    };
    for (const auto& r : rows) {
        auto s = media_settings::create();
        if (r.requested) s->set("audio-bitrate", r.requested);
        EXPECT_EQ(bitrateAllowsRemux(s, r.source), r.copy) << (r.requested ? r.requested : "(none)") << " " << r.source;
    }
    // "same-audio-bitrate" plays no part.
    EXPECT_TRUE(bitrateAllowsRemux(settings_with({{"same-audio-bitrate", "1"}}), 1));
}

TEST(BitrateAllowsRemux, NonNumericRequestThrows) {
    // The conversion takes the whole text or nothing, so a suffix, a leading space or a fraction
    // throws. 2147483648 is one more than a 32-bit int can hold. Callers that pass on user input
    // must expect this exception, though an empty string does not raise it.
    for (const char* bad : {"128k", "abc", " 128000", "2147483648", "1.5"})
        EXPECT_THROW(bitrateAllowsRemux(settings_with({{"audio-bitrate", bad}}), 128000), boost::bad_lexical_cast)
            << bad;
}

// The m4a preset maps to "ipod", which is FFmpeg's name for its M4A muxer. An unlisted or absent
// preset gives an empty string, even though canRemuxPreset can allow a copy for an unlisted one,
// so the two answers have to be checked separately.
TEST(RemuxOutputFormat, MuxerPerPreset) {
    EXPECT_EQ(remux_output_format(settings_with({{"preset", "mp3"}})), "mp3");
    EXPECT_EQ(remux_output_format(settings_with({{"preset", "ogg"}})), "ogg");
    EXPECT_EQ(remux_output_format(settings_with({{"preset", "m4a"}})), "ipod");
    EXPECT_EQ(remux_output_format(settings_with({{"preset", "M4A"}})), "");
    EXPECT_EQ(remux_output_format(settings_with({})), "");
}

TEST(ProbeAudioSource, ReadsTheFirstAudioStreamOfGeneratedMedia) {
    // A single mp3 stream of 32 kbit/s lies below the trusted range: the file's rate replaces it.
    const std::string mp3_32k = t::make_clip(
        "probe_sine_22k_32k_3s.mp3", "-f lavfi -i sine=frequency=500:sample_rate=22050:duration=3 -c:a libmp3lame -b:a 32k");
    // The same stream beside a video keeps its own rate.
    const std::string video_mp3_32k =
        t::make_clip("probe_h264_mp3_32k_3s.mkv",
                     "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 "
                     "-f lavfi -i sine=frequency=500:sample_rate=22050:duration=3 "
                     "-c:v libx264 -preset ultrafast -c:a libmp3lame -b:a 32k");
    // Matroska stores no Vorbis rate: alone it takes the file's, beside a video it has none.
    const std::string vorbis_webm =
        t::make_clip("probe_vorbis_3s.webm", "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=3 -ac 2 -c:a libvorbis");
    const std::string video_vorbis =
        t::make_clip("probe_h264_vorbis_3s.mkv",
                     "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 "
                     "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=3 "
                     "-c:v libx264 -preset ultrafast -c:a libvorbis");

    // Asks ffprobe for the container's overall rate, so the expected number follows the generated
    // file and is not fixed here. stoi throws if ffprobe prints something that is not a number,
    // which fails the test.
    auto file_rate = [](const std::string& path) {
        return std::stoi(t::ffprobe(path, "-show_entries format=bit_rate -of csv=p=0"));
    };

    struct row {
        std::string path;
        bool has_audio;
        // A value of -1 means that the exact rate is not fixed and only has to exceed 48000.
        int bit_rate;
        std::string format;
        unsigned streams;
        int codec;
        int index;
    } rows[] = {
        {t::clip("sine_1k_44k_stereo_10s.mp3"), true, 128000, "mp3", 1, kr_codec_mp3, 0},
        {t::clip("sine_1k_44k_stereo_10s.m4a"), true, -1, "mov,mp4,m4a,3gp,3g2,mj2", 1, kr_codec_aac, 0},
        {t::clip("h264_aac_320x240_10s.mp4"), true, -1, "mov,mp4,m4a,3gp,3g2,mj2", 2, kr_codec_aac, 1},
        {mp3_32k, true, file_rate(mp3_32k), "mp3", 1, kr_codec_mp3, 0},
        {video_mp3_32k, true, 32000, "matroska,webm", 2, kr_codec_mp3, 1},
        {vorbis_webm, true, file_rate(vorbis_webm), "matroska,webm", 1, kr_codec_vorbis, 0},
        {video_vorbis, false, 0, "matroska,webm", 2, kr_codec_vorbis, 1},
        {t::clip("h264_only_320x240_3s.mp4"), false, 0, "mov,mp4,m4a,3gp,3g2,mj2", 1, 0, -1},
    };
    // The row with Vorbis beside a video has has_audio false although codec and index are filled
    // in, because the stream has no usable rate. Callers must therefore test has_audio and not
    // infer it from stream_index.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const audio_source_info info = probe_audio_source(r.path);
        EXPECT_EQ(info.has_audio, r.has_audio);
        if (r.bit_rate >= 0)
            EXPECT_EQ(info.bit_rate, r.bit_rate);
        else
            EXPECT_GT(info.bit_rate, 48000);
        EXPECT_EQ(info.format_name, r.format);
        EXPECT_EQ(info.streams_count, r.streams);
        EXPECT_EQ(info.codec_id, r.codec);
        EXPECT_EQ(info.stream_index, r.index);
    }
    EXPECT_NE(file_rate(mp3_32k), 32000);  // the single-stream rule is visible
}

TEST(ProbeAudioSource, TakesTheLowestIndexedOfSeveralAudioStreams) {
    // The second audio stream is the default one with the higher rate: a "best stream" search
    // would pick it, the probe must not.
    const std::string two = t::make_clip(
        "probe_two_aac_3s.mp4",
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
        "-f lavfi -i anoisesrc=sample_rate=48000:duration=3 "
        "-map 0:a -map 1:a -c:a aac -b:a:0 64k -b:a:1 192k -disposition:a:0 0 -disposition:a:1 default");
    const audio_source_info info = probe_audio_source(two);
    EXPECT_EQ(info.streams_count, 2u);
    EXPECT_EQ(info.stream_index, 0);
    EXPECT_EQ(info.codec_id, kr_codec_aac);
    // The two streams are encoded at 64k and 192k, so a limit of 100000 tells which one the rate
    // came from.
    EXPECT_LT(info.bit_rate, 100000);
}

// A file that is missing, unparsable or empty, and an empty path, all give the same default record
// and no exception, so has_audio is what tells the caller about the failure.
TEST(ProbeAudioSource, UnreadableInputsGiveTheInitialRecord) {
    const std::string dir = t::temp_dir("probe");
    const std::string garbage = dir + "/garbage.mp3";
    t::write_file(garbage, std::string(4096, '\x5a'));
    const std::string empty = dir + "/empty.m4a";
    t::write_file(empty, "");
    for (const std::string& path : {dir + "/missing.mp3", garbage, empty, std::string()}) {
        SCOPED_TRACE(path);
        const audio_source_info info = probe_audio_source(path);
        EXPECT_FALSE(info.has_audio);
        EXPECT_EQ(info.bit_rate, 0);
        EXPECT_EQ(info.format_name, "");
        EXPECT_EQ(info.streams_count, 0u);
        EXPECT_EQ(info.codec_id, 0);
        // 0 would be a valid stream index, so -1 stands for no stream.
        EXPECT_EQ(info.stream_index, -1);
    }
}

// Joins the probe with both rules as one decision and runs it on real files, where format names
// and rates come from the probe and not from hand-written rows.
TEST(StreamCopyDecision, OnGeneratedMedia) {
    // This clip and the next have the codec their preset wants in a container it does not accept,
    // so only the container rule can refuse them.
    const std::string aac_mkv = t::make_clip("probe_aac_3s.mkv", "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=3 "
                                                                 "-c:a aac -b:a 128k");
    const std::string mp3_mp4 = t::make_clip("probe_mp3_3s.mp4", "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=3 "
                                                                 "-c:a libmp3lame -b:a 128k");
    // ReadsTheFirstAudioStreamOfGeneratedMedia makes a clip of the same name with the same
    // arguments, so a change to one belongs in the other.
    const std::string vorbis_webm = t::make_clip(
        "probe_vorbis_3s.webm", "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=3 -ac 2 -c:a libvorbis");
    struct row {
        std::string path;
        const char* preset;
        const char* requested;  // "" : none
        // With a source of 128000, requests of 112001 and 143999 are 15999 away and allow the
        // copy, while 112000 and 144000 are 16000 away and do not. The Opus row is refused for its
        // codec, although its file suits the ogg preset by container.
        bool copy;
    } rows[] = {
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", "", true},
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", "143999", true},  // 15999 above the source's 128000
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", "144000", false},
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", "112001", true},
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", "112000", false},
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "m4a", "", false},
        {t::clip("sine_1k_44k_stereo_10s.m4a"), "m4a", "", true},
        {t::clip("h264_aac_320x240_10s.mp4"), "m4a", "", true},
        {aac_mkv, "m4a", "", false},
        {mp3_mp4, "mp3", "", false},
        {vorbis_webm, "ogg", "", true},
        {t::clip("sine_1k_44k_stereo_10s.ogg"), "ogg", "", true},
        {t::clip("sine_1k_48k_stereo_10s.opus"), "ogg", "", false},
        {t::clip("h264_only_320x240_3s.mp4"), "m4a", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path + " " + r.preset + " " + r.requested);
        auto s = settings_with({{"preset", r.preset}});
        // The key is set only when a rate is given, so the other rows test the case without a
        // request.
        if (*r.requested) s->set("audio-bitrate", r.requested);
        const audio_source_info info = probe_audio_source(r.path);
        // The order matters: bitrateAllowsRemux can throw on a malformed request, and it is
        // reached only when there is audio and the codec and container fit.
        const bool copy = info.has_audio && canRemuxPreset(s, info.format_name, info.codec_id) &&
                          bitrateAllowsRemux(s, info.bit_rate);
        EXPECT_EQ(copy, r.copy);
    }
}
