// Resampling and the choice between it and a plain buffer.
#include "KrAudioConvert.h"
#include "KrAudioData.h"
#include "KrFormats.h"
#include "ffmpeg/KrFFSwresample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace corvane;
using namespace corvane::media;

namespace {

const double kPi = 3.14159265358979323846;

// Reads one stored sample as a double, with full scale at about 1.0, so that tests can compare
// levels across formats. Unsigned 8-bit audio rests at 128, so 192 gives (192 - 128) / 128 = 0.5,
// and a 16-bit 16384 gives 0.5 as well. Wider types go through memcpy because p is a plain byte
// pointer with no promised alignment. The default branch reads eight bytes, so a format that is
// not handled above must be a double.
double sample_at(const uint8_t* p, kr_sample_format_t f) {
    switch (f) {
    case kr_sample_fmt_u8:
    case kr_sample_fmt_u8p:
        return (*p - 128) / 128.0;
    case kr_sample_fmt_s16:
    case kr_sample_fmt_s16p: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v / 32768.0;
    }
    case kr_sample_fmt_s32:
    case kr_sample_fmt_s32p: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v / 2147483648.0;
    }
    case kr_sample_fmt_flt:
    case kr_sample_fmt_fltp: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

// The inverse of sample_at for x between -1 and 1. It scales by the largest positive value,
// because 1.0 * 32768 would not fit an int16_t, while sample_at divides by 32768. The mismatch is
// less than one step: 0.5 * 32767 = 16383.5 rounds to 16384, which reads back as exactly 0.5.
void put_sample(uint8_t* p, kr_sample_format_t f, double x) {
    switch (f) {
    case kr_sample_fmt_u8:
    case kr_sample_fmt_u8p:
        *p = static_cast<uint8_t>(std::lround(x * 127 + 128));
        break;
    case kr_sample_fmt_s16:
    case kr_sample_fmt_s16p: {
        const int16_t v = static_cast<int16_t>(std::lround(x * 32767));
        std::memcpy(p, &v, 2);
        break;
    }
    case kr_sample_fmt_s32:
    case kr_sample_fmt_s32p: {
        // llround returns at least 64 bits, so the rounding itself cannot overflow where long has
        // only 32. At x = 1.0 the result is 2147483647, the largest value the cast can keep.
        const int32_t v = static_cast<int32_t>(std::llround(x * 2147483647.0));
        std::memcpy(p, &v, 4);
        break;
    }
    case kr_sample_fmt_flt:
    case kr_sample_fmt_fltp: {
        const float v = static_cast<float>(x);
        std::memcpy(p, &v, 4);
        break;
    }
    default:
        std::memcpy(p, &x, 8);
    }
}

// Byte offset of one sample in a block of n samples per channel.
size_t offset(const audio_format& f, int n, int channel, int i) {
    const int bytes = f.bits_per_sample() / 8;
    // Planar data holds all of channel 0 first, interleaved data holds one sample of each channel
    // in turn. For 16-bit stereo with n = 4, channel 1 and i = 2, the planar offset is (1 * 4 + 2)
    // * 2 = 12 and the interleaved one is (2 * 2 + 1) * 2 = 10.
    return is_planar(f.sample_format()) ? (size_t(channel) * n + i) * bytes : (size_t(i) * f.channels() + channel) * bytes;
}

// n samples of a 1 kHz sine of amplitude 0.5 on every channel, starting at sample `first`.
std::vector<uint8_t> sine(const audio_format& f, int first, int n) {
    std::vector<uint8_t> bytes(f.bytes_for_samples(n));
    // The phase is taken from first + i and not from i, so blocks made by successive calls join
    // without a jump. A jump would add zero crossings and spoil the frequency measured later.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < f.channels(); ++c)
            put_sample(&bytes[offset(f, n, c, i)], f.sample_format(),
                       0.5 * std::sin(2 * kPi * 1000.0 * (first + i) / f.sample_rate()));
    return bytes;
}

// Copies one channel out of a block as doubles, whatever its format and layout. The block's own
// sample count serves as the plane length, so a planar block must have its planes packed with no
// gap between them.
std::vector<double> channel(const audio_data& block, const audio_format& f, int c) {
    std::vector<double> out;
    const int n = block.sample_count();
    for (int i = 0; i < n; ++i) out.push_back(sample_at(block.data() + offset(f, n, c, i), f.sample_format()));
    return out;
}

}  // namespace

// Sends one second of a known sine through each conversion and measures the result by zero
// crossings and RMS level. This needs no reference output, and it catches wrong rates, mixed-up
// planes and wrong scaling alike.
TEST(Resampler, SineKeepsItsFrequencyAndLevel) {
    struct Case {
        int src_rate;
        kr_sample_format_t src_format;
        int src_channels;
        int dst_rate;
        kr_sample_format_t dst_format;
        int dst_channels;
    };
    // The first six rows change the rate, down or up, and one of them also turns mono into stereo.
    // The last two keep the rate and change only the sample format.
    const Case cases[] = {
        {96000, kr_sample_fmt_s16, 2, 44100, kr_sample_fmt_fltp, 2},
        {192000, kr_sample_fmt_s32, 2, 44100, kr_sample_fmt_s16p, 2},
        {88200, kr_sample_fmt_dbl, 2, 48000, kr_sample_fmt_fltp, 2},
        {44100, kr_sample_fmt_s16, 2, 48000, kr_sample_fmt_flt, 2},
        {48000, kr_sample_fmt_fltp, 2, 44100, kr_sample_fmt_s16, 2},
        {44100, kr_sample_fmt_s16, 1, 48000, kr_sample_fmt_fltp, 2},
        {44100, kr_sample_fmt_u8p, 2, 44100, kr_sample_fmt_dblp, 2},
        {32000, kr_sample_fmt_flt, 2, 32000, kr_sample_fmt_s16, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.src_rate << "/" << k.src_format << "/" << k.src_channels << " -> "
                                          << k.dst_rate << "/" << k.dst_format << "/" << k.dst_channels);
        auto source = create_audio_format(k.src_rate, k.src_format, k.src_channels);
        auto target = create_audio_format(k.dst_rate, k.dst_format, k.dst_channels);
        // The target comes first here, whereas the ff_swresample constructor used in EdgeBlocks
        // takes the source first.
        auto convert = create_audio_convert(target.get(), source.get());
        // Holds for the rows with equal rates too: a different sample format is enough to need the
        // resampler.
        ASSERT_TRUE(dynamic_cast<ff_swresample*>(convert.get()));

        // One second in uneven chunks, then drained.
        for (int first = 0, chunk = 700; first < k.src_rate; first += chunk, chunk = chunk == 700 ? 1311 : 700) {
            // Cuts the last chunk to what is left. At 44100 the chunks add up to 42931 before the
            // last one, which then carries 1169 samples and not 1311.
            const int n = std::min(chunk, k.src_rate - first);
            // Declared before the block that borrows it, so the bytes are destroyed after the
            // block.
            const auto bytes = sine(*source, first, n);
            audio_data_common block(source.get(), bytes.data(), bytes.size(), kr_borrow_buffer);
            convert->push_back(&block);
        }
        // A null block marks the end of input and drains the samples the filter still holds.
        // Without it the output would be short when the rate changes.
        convert->push_back(nullptr);
        auto out = convert->pop(convert->sample_count());
        EXPECT_EQ(convert->sample_count(), 0);
        ASSERT_TRUE(out);
        EXPECT_NEAR(out->sample_count(), k.dst_rate, 64);
        EXPECT_EQ(out->sample_format(), k.dst_format);
        EXPECT_EQ(out->channels(), k.dst_channels);

        for (int c = 0; c < k.dst_channels; ++c) {
            const auto x = channel(*out, *target, c);
            // Skip the filter's edges.
            const size_t from = 200, to = x.size() - 200;
            int crossings = 0;
            double energy = 0;
            for (size_t i = from; i < to; ++i) {
                // A sine changes sign twice per period, so half the crossings divided by the time
                // gives the frequency. At 48000 a window of 47600 samples lasts 0.9917 s and holds
                // about 1983 crossings, hence about 1000 Hz. Starting at 200 also keeps x[i - 1]
                // in range.
                if ((x[i - 1] < 0) != (x[i] < 0)) ++crossings;
                energy += x[i] * x[i];
            }
            const double seconds = double(to - from) / k.dst_rate;
            EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0, 5.0) << "channel " << c;
            // A mono source reaches each of two channels at -3 dB.
            const double level = 0.5 / std::sqrt(2.0) * (k.src_channels == 1 && k.dst_channels == 2 ? std::sqrt(0.5) : 1.0);
            // The RMS of a sine is its amplitude over the square root of two: 0.354 for 0.5, and
            // 0.25 for the row that spreads mono over two channels.
            EXPECT_NEAR(std::sqrt(energy / (to - from)), level, 0.02) << "channel " << c;
        }
    }
}

TEST(AudioConvert, ChoosesAPlainBufferForEqualFormats) {
    // Equal formats pass through; a layout of 0 against 3 alone is a difference.
    auto s16 = create_audio_format(44100, kr_sample_fmt_s16, 2, 3);
    // The source format is a temporary whose handle is gone after this statement, so the converter
    // must not depend on the caller keeping it.
    auto same = create_audio_convert(s16.get(), create_audio_format(44100, kr_sample_fmt_s16, 2, 3).get());
    EXPECT_FALSE(dynamic_cast<ff_swresample*>(same.get()));
    auto other_layout = create_audio_convert(s16.get(), create_audio_format(44100, kr_sample_fmt_s16, 2, 0).get());
    EXPECT_TRUE(dynamic_cast<ff_swresample*>(other_layout.get()));

    std::vector<uint8_t> bytes(4000);
    // Since 7 is odd, the pattern repeats only after 256 bytes, so shifted or swapped bytes would
    // show in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    audio_data_common block(s16.get(), bytes.data(), bytes.size(), kr_borrow_buffer);
    same->push_back(&block);
    // 4000 bytes are 1000 stereo samples of 4 bytes, so this takes all that was pushed.
    auto popped = same->pop(1000);
    ASSERT_EQ(popped->size(), 4000);
    EXPECT_EQ(std::memcmp(popped->data(), bytes.data(), 4000), 0);

    // The one-step call returns the block's data directly and leaves nothing queued, as the count
    // of 0 below confirms.
    auto converted = same->convert(&block);
    ASSERT_EQ(converted->size(), 4000);
    EXPECT_EQ(std::memcmp(converted->data(), bytes.data(), 4000), 0);
    EXPECT_EQ(same->sample_count(), 0);
    EXPECT_EQ(same->format()->sample_rate(), 44100);

    // Planar formats pass through a planar buffer: 2 samples, planes 4 bytes apart.
    auto fltp = create_audio_format(48000, kr_sample_fmt_fltp, 2, 3);
    auto planar = create_audio_convert(fltp.get(), create_audio_format(48000, kr_sample_fmt_fltp, 2, 3).get());
    EXPECT_FALSE(dynamic_cast<ff_swresample*>(planar.get()));
    const float planes[4] = {1, 2, -1, -2};
    audio_data_common pblock(fltp.get(), planes, sizeof planes, kr_borrow_buffer);
    planar->push_back(&pblock);
    // Asking for more than is held returns what there is: 2 samples, not 5 and not a null block.
    auto out = planar->pop(5);
    ASSERT_EQ(out->sample_count(), 2);
    EXPECT_EQ(std::memcmp(out->data(), planes, sizeof planes), 0);
}

// One converter runs through the first three steps, so each step has to leave its queue empty for
// the next count to be right.
TEST(Resampler, EdgeBlocks) {
    auto source = create_audio_format(44100, kr_sample_fmt_s16, 2);
    auto target = create_audio_format(48000, kr_sample_fmt_flt, 2);
    ff_swresample convert(source.get(), target.get());

    audio_data_common empty(source.get(), nullptr, 0, kr_borrow_buffer);
    convert.push_back(&empty);
    EXPECT_EQ(convert.sample_count(), 0);

    // Raw bytes skip the conversion.
    const float raw[4] = {0.25f, -0.25f, 0.5f, -0.5f};
    // These bytes must already be in the target format: four floats are two stereo samples, which
    // come back unchanged.
    convert.push_back_raw(raw, sizeof raw);
    auto out = convert.pop(10);
    ASSERT_EQ(out->size(), int(sizeof raw));
    EXPECT_EQ(std::memcmp(out->data(), raw, sizeof raw), 0);
    EXPECT_EQ(convert.format()->sample_format(), kr_sample_fmt_flt);

    // A block in the wrong layout is read by the source format's layout, never past its end.
    auto mono = create_audio_format(44100, kr_sample_fmt_s16, 1);
    // 2002 bytes are 1001 mono samples, but the source format has 4 bytes per stereo sample. That
    // makes 500 whole samples with 2 bytes left over, and 500 * 48000 / 44100 gives about 544 at
    // the output.
    std::vector<uint8_t> bytes(2 * 1001, 0);
    audio_data_common odd(mono.get(), bytes.data(), bytes.size(), kr_borrow_buffer);
    convert.push_back(&odd);
    convert.push_back(nullptr);
    EXPECT_NEAR(convert.sample_count(), 500 * 48000 / 44100, 4);

    // Without a rate change nothing is held back: draining adds nothing.
    auto same_rate = create_audio_convert(create_audio_format(44100, kr_sample_fmt_s16p, 2).get(), source.get());
    const auto sine_bytes = sine(*source, 0, 441);
    audio_data_common block(source.get(), sine_bytes.data(), sine_bytes.size(), kr_borrow_buffer);
    same_rate->push_back(&block);
    EXPECT_EQ(same_rate->sample_count(), 441);
    same_rate->push_back(nullptr);
    EXPECT_EQ(same_rate->sample_count(), 441);
}

TEST(Resampler, RefusedFormats) {
    auto good = create_audio_format(44100, kr_sample_fmt_s16, 2);
    auto no_format = create_audio_format(44100, kr_sample_fmt_none, 2);
    auto no_rate = create_audio_format(0, kr_sample_fmt_s16, 2);
    auto no_channels = create_audio_format(44100, kr_sample_fmt_s16, 0);
    // Each bad format is tried as the target and then as the source, so both constructor arguments
    // are checked.
    for (auto bad : {no_format, no_rate, no_channels}) {
        try {
            ff_swresample convert(good.get(), bad.get());
            ADD_FAILURE() << "accepted";
        } catch (const ff_swresample::error&) {
        }
        try {
            ff_swresample convert(bad.get(), good.get());
            ADD_FAILURE() << "accepted";
        } catch (const errors::error&) {
            // C++ takes the first handler that matches, so this one stands before the expected
            // type. It would catch ff_swresample::error if that class derived from errors::error,
            // and so pins down that a handler for errors::error does not cover resampler failures.
            ADD_FAILURE() << "caught as errors::error";
        } catch (const ff_swresample::error& e) {
            EXPECT_STREQ(e.what(), "corvane sdk error");
        } catch (const errors::bad_alloc&) {
            ADD_FAILURE() << "bad_alloc";
        }
    }
}
