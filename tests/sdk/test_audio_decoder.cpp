// Audio decoding on generated media: sample totals, block layout, times and bad input.
#include "KrAudioData.h"
#include "KrCommonPacket.h"
#include "KrDecoder.h"
#include "KrLogFile.h"
#include "KrMediaSplitter.h"
#include "ffmpeg/KrFFAudioDecoder.h"
#include "ffmpeg/KrFFMediaSplitter.h"
#include "media_fixtures.h"
#include "stream_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// The first audio stream of a file with a decoder for it.
struct audio_input : t::stream_reader {
    // The base class opens the file first, so stream_reader::description is already set when the
    // cast reads it. The cast yields null if the stream is not an audio one, and that null would
    // then go on to create_audio_decoder.
    explicit audio_input(const std::string& path)
        : stream_reader(path, 1),
          audio(boost::dynamic_pointer_cast<audio_decoder_info>(stream_reader::description)),
          decoder(create_audio_decoder(audio.get())) {}

    // Must stay declared before decoder: members are initialised in declaration order, and decoder
    // is created from audio.get().
    boost::shared_ptr<audio_decoder_info> audio;
    boost::shared_ptr<audio_decoder> decoder;
};

// Reference count from ffprobe, which prints the sample count of each decoded frame on a line of
// its own. The sum is per channel, as sample_count() is, so the two compare directly.
long probe_sample_total(const std::string& path) {
    std::istringstream in(t::ffprobe(path, "-select_streams a:0 -show_entries frame=nb_samples -of csv=p=0"));
    long total = 0;
    std::string line;
    // Blank lines are skipped because std::stol throws on text without a number.
    while (std::getline(in, line))
        if (!line.empty()) total += std::stol(line);
    return total;
}

// Wraps bytes in a packet with equal pts and dts, both in units of time_base. Empty bytes give a
// real packet of size 0, which the decoder must treat differently from a null packet pointer: only
// the null one drains it.
boost::shared_ptr<media_packet> raw_packet(const std::vector<uint8_t>& bytes, int64_t pts, AVRational time_base) {
    boost::shared_ptr<AVPacket> packet = details::kr_av_create_packet();
    av_new_packet(packet.get(), static_cast<int>(bytes.size()));
    // The data pointer of an empty vector may be null, and memcpy must not get null even for a
    // length of 0.
    if (!bytes.empty()) std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->pts = pts;
    packet->dts = pts;
    return boost::make_shared<ff_media_packet>(packet, 1, time_base, AVRational{0, 1});
}

// Root mean square of one channel's samples, 0 for an empty plane instead of a division by zero. A
// full-scale sine gives about 0.707.
double plane_rms(const float* samples, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / count) : 0;
}

}  // namespace

TEST(AudioDecoder, SampleTotalsMatchFfprobe) {
    struct Case {
        const char* clip;
        const char* codec;
    };
    for (const Case& c : {Case{"sine_1k_44k_stereo_10s.mp3", "mp3float"}, Case{"sine_1k_44k_stereo_10s.m4a", "aac"},
                          Case{"sine_1k_44k_stereo_10s.ogg", "vorbis"}, Case{"sine_1k_48k_stereo_10s.opus", "opus"},
                          Case{"sine_1k_44k_stereo_10s.flac", "flac"}, Case{"sine_1k_48k_stereo_5s.wav", "pcm_s16le"},
                          Case{"h264_aac_320x240_10s.mp4", "aac"}}) {
        SCOPED_TRACE(c.clip);
        const std::string path = t::clip(c.clip);
        audio_input input(path);
        ASSERT_TRUE(input.decoder);
        EXPECT_EQ(input.decoder->additional_info()->name(), c.codec);
        // Compares the returned pointers, so both calls have to hand out the same object.
        EXPECT_EQ(input.decoder->additional_info(), input.decoder->additional_info());
        EXPECT_FALSE(input.decoder->additional_info()->long_name().empty());

        long total = 0;
        while (auto packet = input.next()) {
            auto block = input.decoder->decode(packet);
            ASSERT_TRUE(block);
            // A codec may take a packet without giving samples yet. The block is then empty but
            // never null, and has no layout worth checking.
            if (block->sample_count() == 0) continue;
            EXPECT_EQ(block->sample_format(), input.audio->sample_format());
            EXPECT_EQ(block->channels(), 2);
            // block_align() covers one sample of all channels, so this holds for packed and planar
            // formats alike.
            EXPECT_EQ(block->size(), block->sample_count() * block->block_align());
            total += block->sample_count();
        }
        // What the codec still holds comes out for an empty packet.
        total += input.decoder->decode(boost::shared_ptr<media_packet>())->sample_count();
        EXPECT_EQ(total, probe_sample_total(path));

        // The decoder's own description has to agree with what the stream announced.
        auto described = input.decoder->decoder_info();
        EXPECT_EQ(described->sample_rate(), input.audio->sample_rate());
        EXPECT_EQ(described->codec_id(), input.audio->codec_id());
    }
}

TEST(AudioDecoder, PlanarBlocksHoldTheirPlanesOneAfterAnother) {
    // Left: a 1 kHz sine; right: silence. AAC decodes to planar float.
    const std::string path = t::make_clip("sine_left_silent_right_2s.m4a",
                                          "-f lavfi -i " + t::shell_quote("aevalsrc=sin(2*PI*1000*t)|0:s=44100:d=2") +
                                              " -c:a aac -b:a 128k");
    audio_input input(path);
    ASSERT_EQ(input.audio->sample_format(), kr_sample_fmt_fltp);
    int checked = 0;
    while (auto packet = input.next()) {
        auto block = input.decoder->decode(packet);
        const int n = block->sample_count();
        // Short blocks are passed over, and after 21 checked blocks the rest are only decoded.
        if (n < 1024 || checked > 20) continue;
        // Two channels of four-byte floats: 1024 samples make 8192 bytes.
        ASSERT_EQ(block->size(), n * 2 * 4);
        const auto* left = reinterpret_cast<const float*>(block->data());
        // The right plane starts n floats in, not one float as in packed data. If the samples were
        // interleaved, both halves would hold half sine and half silence, and the silence check
        // below would fail.
        const float* right = left + n;
        EXPECT_GT(plane_rms(left, n), 0.3);
        EXPECT_LT(plane_rms(right, n), 0.01);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(AudioDecoder, TimesFollowThePacketsTimeBase) {
    // Hand-made PCM: 1024 stereo S16 samples per packet.
    auto info = create_audio_decoder_info(AV_CODEC_ID_PCM_S16LE, 44100, 2, nullptr, 0);
    auto decoder = create_audio_decoder(info.get());
    // 1024 samples of 2 channels and 2 bytes each are 4096 bytes.
    const std::vector<uint8_t> bytes(4096, 0);
    // In milliseconds, about 23.22. The division is done in double, as an integer one would lose
    // the fraction.
    const double duration = 1024 * 1000.0 / 44100;

    // 441000 ticks of 1/44100 s are 10 s, so the block must start at 10000 ms.
    auto first = decoder->decode_timed(raw_packet(bytes, 441000, AVRational{1, 44100}));
    ASSERT_TRUE(first && first->data);
    EXPECT_DOUBLE_EQ(first->time, 10000.0);
    EXPECT_DOUBLE_EQ(first->duration, duration);
    EXPECT_EQ(first->data->sample_count(), 1024);

    // No time: the line continues where the last block ended, also across a reset.
    std::ostringstream log;
    // info_log is shared by the whole process and log is a local, so the old stream has to be put
    // back before this test returns. Otherwise later log lines would go to a destroyed object.
    std::ostream* saved = info_log.stream;
    info_log.stream = &log;
    decoder->reset();
    decoder->flush();
    info_log.stream = saved;
    const std::string lines = log.str();
    // One line from reset() and one from flush(), with nothing else logged in between.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(lines.find("[ff_audio_decoder_impl::reset]"), std::string::npos);

    // Without a pts the start is the previous start plus its duration, about 10023.22 ms. A reset
    // that cleared the running time would give a different value here.
    auto second = decoder->decode_timed(raw_packet(bytes, AV_NOPTS_VALUE, AVRational{1, 44100}));
    EXPECT_DOUBLE_EQ(second->time, 10000.0 + duration);

    // 90 kHz packet times mean the same milliseconds.
    auto third = decoder->decode_timed(raw_packet(bytes, 90000 * 3, AVRational{1, 90000}));
    EXPECT_DOUBLE_EQ(third->time, 3000.0);
}

TEST(AudioDecoder, TimesOfADemuxedStream) {
    audio_input input(t::clip("sine_1k_44k_stereo_10s.m4a"));
    double expected_end = 0;
    int blocks = 0;
    while (auto packet = input.next()) {
        const AVRational tb = packet->time_base();
        auto timed = input.decoder->decode_timed(packet);
        ASSERT_TRUE(timed && timed->data);
        // The block's time is the packet's pts in milliseconds, whatever time base the demuxer
        // chose.
        EXPECT_DOUBLE_EQ(timed->time, packet->pts() * 1000.0 * tb.num / tb.den);
        expected_end = timed->time + timed->duration;
        ++blocks;
    }
    // 441000 samples in AAC frames of 1024 make about 431 blocks.
    EXPECT_GT(blocks, 400);
    // The 50 ms leave room for about two AAC frames of 23.2 ms.
    EXPECT_NEAR(expected_end, 10000, 50);
}

TEST(AudioDecoder, EmptyPacketGivesAnEmptyBlock) {
    audio_input input(t::clip("sine_1k_44k_stereo_10s.mp3"));
    // This packet exists but has size 0; no null pointer is passed here.
    auto empty = input.decoder->decode(raw_packet({}, 0, AVRational{1, 14112000}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->sample_count(), 0);
    EXPECT_EQ(empty->size(), 0);
    // The decoder still takes packets afterwards.
    long total = 0;
    // Summed over five packets because a single one may still give an empty block.
    for (int i = 0; i < 5; ++i) total += input.decoder->decode(input.next())->sample_count();
    EXPECT_GT(total, 0);
}

TEST(AudioDecoder, EmptyPacketsInMidStreamChangeNothing) {
    // An empty packet is no end of input: draining and flushing there would break MP3's bit
    // reservoir and AAC's overlap, a click in the output.
    for (const std::string name : {"sine_1k_44k_stereo_10s.mp3", "sine_1k_44k_stereo_10s.m4a"}) {
        SCOPED_TRACE(name);
        // Opens the file anew on each call, so both runs start from a fresh decoder. Returns all
        // decoded bytes in order, including the drained rest.
        auto decode_all = [&](bool with_empty) {
            audio_input input(t::clip(name));
            std::string bytes;
            int n = 0;
            while (auto packet = input.next()) {
                // Puts an empty packet ahead of every 50th real one, with the same pts and time
                // base.
                if (with_empty && ++n % 50 == 0) {
                    auto block = input.decoder->decode(raw_packet({}, packet->pts(), packet->time_base()));
                    // What the empty packet yields is kept too, so samples released too early
                    // would show as a difference.
                    bytes.append(reinterpret_cast<const char*>(block->data()), static_cast<size_t>(block->size()));
                }
                auto block = input.decoder->decode(packet);
                bytes.append(reinterpret_cast<const char*>(block->data()), static_cast<size_t>(block->size()));
            }
            auto rest = input.decoder->decode(boost::shared_ptr<media_packet>());
            bytes.append(reinterpret_cast<const char*>(rest->data()), static_cast<size_t>(rest->size()));
            return bytes;
        };
        const std::string plain = decode_all(false);
        // Makes sure the comparison below is not between two nearly empty outputs.
        ASSERT_GT(plain.size(), 400000u);
        // Compared as a plain condition, so a failure does not print megabytes of sample bytes.
        EXPECT_TRUE(decode_all(true) == plain);
    }
}

TEST(AudioDecoder, Mp3DecodingKnowsThePacketTimeBase) {
    // Without the stream's time base FFmpeg cannot trim the encoder delay by time stamps and
    // says so for every MP3.
    static std::string* messages = nullptr;
    std::string seen;
    messages = &seen;
    av_log_set_callback([](void*, int level, const char* format, va_list args) {
        // FFmpeg's levels grow with verbosity, so this keeps warnings and everything more severe.
        if (level > AV_LOG_WARNING || !messages) return;
        char line[1024];
        vsnprintf(line, sizeof line, format, args);
        *messages += line;
    });
    {
        // The inner scope closes the input and its decoder while the callback is still installed,
        // so messages from closing are collected as well.
        audio_input input(t::clip("sine_1k_44k_stereo_10s.mp3"));
        while (auto packet = input.next()) input.decoder->decode(packet);
    }
    // The callback is global to the process. It is restored before messages is cleared and before
    // seen goes out of scope.
    av_log_set_callback(av_log_default_callback);
    messages = nullptr;
    EXPECT_EQ(seen.find("Could not update timestamps"), std::string::npos) << seen;
}

TEST(AudioDecoder, PacketsNotReadFromAFileDecodeToo) {
    const std::string path = t::clip("sine_1k_44k_stereo_10s.flac");
    audio_input input(path);
    // Counted without a final drain, so the exact match relies on FLAC giving each packet's
    // samples at once.
    long total = 0;
    while (auto packet = input.next()) total += input.decoder->decode(packet->clone())->sample_count();
    EXPECT_EQ(total, probe_sample_total(path));
}

TEST(AudioDecoder, CorruptPacketsAreSkipped) {
    audio_input input(t::clip("sine_1k_44k_stereo_10s.mp3"));
    std::vector<uint8_t> noise(417);
    // The product is taken before the shift, so each byte is bits 13 to 20 of it. The noise is the
    // same on every run, which keeps a failure repeatable.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    long total = 0;
    int n = 0;
    while (auto packet = input.next()) {
        // Noise goes in ahead of every seventh packet. Its samples are not counted, but it must
        // still return a block.
        if (++n % 7 == 0) {
            auto block = input.decoder->decode(raw_packet(noise, packet->pts(), packet->time_base()));
            ASSERT_TRUE(block);
        }
        total += input.decoder->decode(packet)->sample_count();
    }
    // 10 s at 44100 Hz, give or take about four MP3 frames of 1152 samples.
    EXPECT_NEAR(total, 441000, 5000);
}

TEST(AudioDecoder, CorruptFileDecodesWithoutFault) {
    for (const std::string name : {"sine_1k_44k_stereo_10s.mp3", "sine_1k_44k_stereo_10s.m4a", "sine_1k_44k_stereo_10s.ogg",
                                   "sine_1k_48k_stereo_10s.opus", "sine_1k_44k_stereo_10s.flac"}) {
        SCOPED_TRACE(name);
        std::string bytes = t::read_file(t::clip(name));
        // Scribble over the middle of the file, leaving the headers intact.
        for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000 && i < bytes.size(); i += 7)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        // Written to a temporary directory, so the shared clip stays intact for other tests.
        const std::string path = t::temp_dir("corrupt") + "/" + name;
        t::write_file(path, bytes);
        // Opening and decoding are both covered. Only kr_error is an accepted outcome; another
        // exception type fails the test.
        try {
            audio_input input(path);
            ASSERT_TRUE(input.decoder);
            long total = 0;
            while (auto packet = input.next()) total += input.decoder->decode(packet)->sample_count();
            EXPECT_GT(total, 0);
        } catch (const errors::kr_error& e) {
            // A read error is reported, never a crash.
            SUCCEED() << e.what();
        }
    }
}

TEST(AudioDecoder, FormatChangeMidStreamIsConverted) {
    // 2 s of 44.1 kHz stereo followed by 2 s of 22.05 kHz mono in one ADTS stream.
    const std::string a = t::make_clip("adts_44k_stereo_2s.aac",
                                       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:a aac -f adts");
    const std::string b = t::make_clip("adts_22k_mono_2s.aac",
                                       "-f lavfi -i sine=frequency=500:sample_rate=22050:duration=2 -ac 1 -c:a aac -f adts");
    const std::string path = t::temp_dir("change") + "/joined.aac";
    // ADTS repeats its header in every frame, so two files can be joined byte by byte.
    t::write_file(path, t::read_file(a) + t::read_file(b));

    audio_input input(path);
    // The description comes from the first half, and all later blocks are held to it.
    ASSERT_EQ(input.audio->channels(), 2);
    ASSERT_EQ(input.audio->sample_rate(), 44100);
    long total = 0;
    while (auto packet = input.next()) {
        auto block = input.decoder->decode(packet);
        if (block->sample_count() == 0) continue;
        EXPECT_EQ(block->channels(), 2);
        EXPECT_EQ(block->sample_format(), kr_sample_fmt_fltp);
        // Two channels of four-byte floats. A mono frame of 1024 samples at 22050 Hz becomes about
        // 2048 stereo samples, or 16384 bytes.
        EXPECT_EQ(block->size(), block->sample_count() * 8);
        total += block->sample_count();
    }
    // Both halves at 44.1 kHz: the second one's samples count twice.
    EXPECT_NEAR(total, probe_sample_total(a) + 2 * probe_sample_total(b), 256);
}
