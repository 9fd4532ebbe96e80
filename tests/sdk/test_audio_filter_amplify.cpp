// The amplify filter: gain and clipping in float, whatever the format it is made for.
#include "KrAudioFilterAmplify.h"
#include "KrMediaSettings.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace corvane;
using namespace corvane::media;

namespace {

// Shared by the tests below. Filters and blocks get a raw pointer to it, and it lives until the
// program ends.
const auto kFloatStereo = create_audio_format(44100, kr_sample_fmt_flt, 2, 3);

// Hands the gain over as text, so parsing happens in the filter and its exceptions reach the
// caller.
void set_gain(audio_filter& filter, const std::string& gain) {
    const auto settings = media_settings::create();
    settings->set("gain", gain);
    filter.set_settings(settings.get());
}

// Sends packed stereo floats through the filter and takes everything out again, so one filter can
// serve several calls. The input needs an even number of values.
std::vector<float> pass(audio_filter& filter, const std::vector<float>& in) {
    // The block borrows the vector's memory without copying, so in has to outlive it.
    audio_data_common block(kFloatStereo.get(), in.data(), in.size() * sizeof(float), kr_borrow_buffer);
    filter.push_back(&block);
    // Samples are counted per channel: four floats are two samples.
    EXPECT_EQ(filter.sample_count(), static_cast<int>(in.size() / 2));
    const auto out = filter.pop(filter.sample_count());
    const auto* samples = reinterpret_cast<const float*>(out->data());
    // Copied into a vector because the popped block is released on return.
    return std::vector<float>(samples, samples + out->size() / sizeof(float));
}

}  // namespace

TEST(AmplifyFilter, GainAndClippingOnFloatSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The unclipped results are exact in binary floating point, which lets the vectors be compared
    // with plain equality.
    const struct {
        std::string gain;
        std::vector<float> in, out;
    } cases[] = {
        {"1", {0.5f, -0.25f, 1.5f, -3.0f}, {0.5f, -0.25f, 1.0f, -1.0f}},
        {"2", {0.25f, 0.6f, -0.7f, 0.0f}, {0.5f, 1.0f, -1.0f, 0.0f}},
        {"0", {0.9f, -0.9f}, {0.0f, 0.0f}},
        {"-1.5", {0.5f, -0.8f}, {-0.75f, 1.0f}},  // the sign turns before clipping
        {"0,5", {0.5f, -1.0f}, {0.25f, -0.5f}},   // a comma as the decimal separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("gain " + c.gain);
        // A new filter for each row, so no gain carries over from the row before.
        const auto filter = create_audio_filter_amplify(kFloatStereo.get());
        set_gain(*filter, c.gain);
        EXPECT_EQ(pass(*filter, c.in), c.out);
    }

    const auto filter = create_audio_filter_amplify(kFloatStereo.get());
    set_gain(*filter, "3");
    // NaN has to come through as NaN instead of being clipped to a limit, and must not disturb the
    // sample next to it.
    const auto out = pass(*filter, {nan, 0.1f});
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_FLOAT_EQ(out[1], 0.3f);
}

TEST(AmplifyFilter, DoublesASineAndClipsAtFullScale) {
    const auto filter = create_audio_filter_amplify(kFloatStereo.get());
    set_gain(*filter, "2");
    std::vector<float> sine;
    // 441 samples at 44100 Hz are 10 ms, ten full cycles of the sine.
    for (int i = 0; i < 441; ++i) {
        const float v = static_cast<float>(std::sin(2 * M_PI * 1000 * i / 44100.0));
        sine.push_back(0.4f * v);  // left: doubled within range
        // Doubled, the peaks reach about 1.4 on this side and about 0.8 on the left.
        sine.push_back(0.7f * v);  // right: clipped at the peaks
    }
    const auto out = pass(*filter, sine);
    ASSERT_EQ(out.size(), sine.size());
    float right_peak = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_FLOAT_EQ(out[i], 2 * sine[i]);
        EXPECT_FLOAT_EQ(out[i + 1], std::max(-1.0f, std::min(1.0f, 2 * sine[i + 1])));
        right_peak = std::max(right_peak, std::fabs(out[i + 1]));
    }
    // Exactly full scale, which shows that the clipping really took place.
    EXPECT_EQ(right_peak, 1.0f);
}

TEST(AmplifyFilter, SixteenBitFormatRoundTripsThroughFloat) {
    const auto s16 = create_audio_format(44100, kr_sample_fmt_s16, 2, 3);
    const auto filter = create_audio_filter_amplify(s16.get());
    // The filter reports the format it was made for, not the float it works in.
    EXPECT_TRUE(same_audio_format(filter->format().get(), s16.get()));
    set_gain(*filter, "2");

    std::vector<int16_t> in(441 * 2);
    // Even indexes are the left channel, odd ones the right: left will overflow when doubled,
    // right will not.
    for (size_t i = 0; i < in.size(); ++i) in[i] = i % 2 ? 1000 : 20000;
    audio_data_common block(s16.get(), in.data(), in.size() * sizeof(int16_t), kr_borrow_buffer);
    filter->push_back(&block);
    ASSERT_EQ(filter->sample_count(), 441);
    const auto out = filter->pop(441);
    EXPECT_EQ(out->sample_count(), 441);
    EXPECT_EQ(out->sample_format(), kr_sample_fmt_s16);
    const auto* samples = reinterpret_cast<const int16_t*>(out->data());
    for (int i = 0; i < 441 * 2; i += 2) {
        ASSERT_EQ(samples[i], 32767) << i;  // 20000 doubled is beyond full scale
        // Must be exact: the way to float and back may not shift a value even by one.
        ASSERT_EQ(samples[i + 1], 2000) << i;
    }
    EXPECT_EQ(filter->sample_count(), 0);

    // Raw bytes are taken as float samples of the filter's rate and layout.
    const std::vector<float> raw = {0.25f, -0.25f};
    // Two floats are one stereo sample. The gain of 2 still applies, so 0.25 becomes 0.5, about
    // 16384 in 16 bits; the tolerance of 1 allows for rounding and scaling.
    filter->push_back_raw(raw.data(), raw.size() * sizeof(float));
    const auto popped = filter->pop(1);
    ASSERT_EQ(popped->sample_count(), 1);
    EXPECT_NEAR(reinterpret_cast<const int16_t*>(popped->data())[0], 16384, 1);
    EXPECT_NEAR(reinterpret_cast<const int16_t*>(popped->data())[1], -16384, 1);
}

TEST(AmplifyFilter, Settings) {
    const auto filter = create_audio_filter_amplify(kFloatStereo.get());
    set_gain(*filter, "2");
    filter->set_settings(nullptr);  // changes nothing
    // Doubling a float only changes its exponent, so 0.1f gives exactly 0.2f.
    EXPECT_EQ(pass(*filter, {0.25f, 0.1f}), (std::vector<float>{0.5f, 0.2f}));

    // An unreadable or missing gain throws and keeps the gain it had.
    EXPECT_THROW(set_gain(*filter, "loud"), boost::bad_lexical_cast);
    // Settings without a gain are an error, unlike the null pointer above, which is ignored.
    EXPECT_THROW(filter->set_settings(media_settings::create().get()), boost::bad_lexical_cast);
    // The gain of 2 survives both failures, so it may only be replaced once the new text has been
    // converted.
    EXPECT_EQ(pass(*filter, {0.25f, 0.1f}), (std::vector<float>{0.5f, 0.2f}));

    // A missing format is refused at creation, before there is a filter to use.
    EXPECT_THROW(create_audio_filter_amplify(nullptr), errors::invalid_pointer);
}
