/*
 * Checks audio blocks and the buffers that queue them and hand them out again in other sizes. A
 * block takes its sample count from its byte size and frame size, the latter given by an audio
 * format or derived from a decoder description. Interleaved buffers treat their content as one run
 * of bytes, while planar ones must cut and rejoin each channel's plane separately. The expected
 * bytes are built by hand beside the blocks, so a wrong cut shows up as a content mismatch and not
 * only as a wrong count.
 */
#include "KrAudioData.h"
#include "KrDecoderInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

using namespace corvane::media;
using corvane::kr_borrow_buffer;
using corvane::kr_copy_buffer;
using corvane::kr_own_buffer_t;
using corvane::kr_take_buffer;

namespace {

// Fills n bytes counting up from first. The value wraps after 255, so in bytes(1000, 0) index 256
// holds 0 again.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<std::uint8_t> content(const audio_data& d) {
    return std::vector<std::uint8_t>(d.data(), d.data() + d.size());
}

// Copies the bytes, so a temporary vector can be passed. The returned block usually dies at the
// end of the push_back statement, and later pops must still give its bytes.
boost::shared_ptr<audio_data> block(const audio_format* f, const std::vector<std::uint8_t>& b) {
    return boost::make_shared<audio_data_common>(f, b.data(), b.size(), kr_copy_buffer);
}

// A decoder description as codecs such as AAC and MP3 give it: no block align.
class description : public audio_decoder_info::Impl {
public:
    // Only sample format, channel count and layout vary between the tests; the other getters
    // return fixed values.
    description(kr_sample_format_t f, int channels, std::uint64_t layout) : f_(f), ch_(channels), layout_(layout) {}
    const uint8_t* extradata() const override { return nullptr; }
    int32_t extradata_size() const override { return 0; }
    std::string decoder_name() const override { return {}; }
    int32_t decoder_kind() const override { return 0; }
    int32_t codec_type() const override { return 1; }
    kr_codec_id_t codec_id() const override { return kr_codec_id_none; }
    uint32_t codec_tag() const override { return 0; }
    int32_t profile() const override { return 0; }
    int32_t level() const override { return 0; }
    int32_t bit_rate() const override { return 0; }
    AVRational time_base() const override { return {0, 1}; }
    int32_t rc_max_rate() const override { return 0; }
    int32_t rc_buffer_size() const override { return 0; }
    int32_t sample_rate() const override { return 44100; }
    int32_t channels() const override { return ch_; }
    kr_sample_format_t sample_format() const override { return f_; }
    // Zero forces the block to work out the frame size from sample format and channel count.
    int32_t block_align() const override { return 0; }
    uint64_t channel_layout() const override { return layout_; }
    int32_t bits_per_coded_sample() const override { return 0; }
    int32_t bits_per_raw_sample() const override { return 0; }

private:
    kr_sample_format_t f_;
    int ch_;
    std::uint64_t layout_;
};

}  // namespace

// Compares the ownership modes on 16-bit stereo, where a frame is 2 channels * 2 bytes = 4 bytes
// and 40 bytes make 10 samples per channel.
TEST(AudioData, BlockFromFormat) {
    auto f = create_audio_format(44100, kr_sample_fmt_s16, 2, 3);
    auto raw = bytes(40, 0);

    audio_data_common borrowed(f.get(), raw.data(), raw.size(), kr_borrow_buffer);
    EXPECT_EQ(borrowed.data(), raw.data());
    EXPECT_EQ(borrowed.size(), 40);
    EXPECT_EQ(borrowed.sample_count(), 10);
    EXPECT_EQ(borrowed.block_align(), 4);
    EXPECT_EQ(borrowed.bits_per_sample(), 16);
    EXPECT_EQ(borrowed.channels(), 2);
    EXPECT_EQ(borrowed.channel_layout(), 3u);
    EXPECT_EQ(borrowed.sample_format(), kr_sample_fmt_s16);
    // Channel 1 of frame 2 starts at byte 2 * 4 + 1 * 2 = 10.
    EXPECT_EQ(borrowed.sample_ptr(1, 2), raw.data() + 2 * 4 + 1 * 2);
    EXPECT_EQ(borrowed.writable_data(), raw.data());

    audio_data_common copied(f.get(), raw.data(), raw.size(), kr_copy_buffer);
    EXPECT_NE(copied.data(), raw.data());
    EXPECT_EQ(content(copied), raw);
    // Changing the source tells the modes apart: the copy keeps 0, the borrowing block shows 99.
    raw[0] = 99;
    EXPECT_EQ(copied.data()[0], 0);
    EXPECT_EQ(borrowed.data()[0], 99);

    // Must come from new[], because the block takes it over and frees it; the test does not delete
    // it.
    auto* owned = new std::uint8_t[12]();
    {
        audio_data_common taken(f.get(), owned, 12, kr_take_buffer);  // freed with the block
        EXPECT_EQ(taken.data(), owned);
        EXPECT_EQ(taken.sample_count(), 3);
    }

    // Without a source the copy mode still allocates the 16 bytes, enough for 4 samples. Their
    // content is unspecified, so only the pointer and the count are checked.
    audio_data_common uninitialised(f.get(), nullptr, 16, kr_copy_buffer);
    EXPECT_NE(uninitialised.data(), nullptr);
    EXPECT_EQ(uninitialised.sample_count(), 4);

    // A mode outside the known ones attaches no data, even though a valid pointer and size are
    // passed.
    audio_data_common none(f.get(), raw.data(), raw.size(), static_cast<kr_own_buffer_t>(7));
    EXPECT_EQ(none.data(), nullptr);

    audio_data_common empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.sample_count(), 0);
    EXPECT_EQ(empty.sample_format(), kr_sample_fmt_none);
    EXPECT_EQ(empty.channels(), 0);

    EXPECT_THROW(audio_data_common(nullptr, raw.data(), raw.size(), kr_copy_buffer),
                 corvane::errors::invalid_pointer);
}

// Follows one block through filling, growing and recounting. A stereo float frame is 2 * 4 = 8
// bytes, so the 24 bytes set first are 3 samples.
TEST(AudioData, SetDataAndReserve) {
    auto f = create_audio_format(48000, kr_sample_fmt_flt, 2);
    audio_data_common block(f.get());
    auto* impl = block.common_impl();
    EXPECT_EQ(block.size(), 0);
    EXPECT_EQ(block.block_align(), 8);

    auto raw = bytes(24, 1);
    impl->set_data(raw.data(), raw.size(), kr_copy_buffer);
    EXPECT_EQ(block.sample_count(), 3);
    // Growing may move the bytes but must keep them, and it leaves size and sample count as they
    // were.
    impl->reserve(64);
    EXPECT_EQ(impl->capacity(), 64u);
    EXPECT_EQ(content(block), raw);  // bytes kept
    EXPECT_EQ(block.sample_count(), 3);  // not recounted by reserve
    // The unknown mode brings in no bytes but still triggers the count. The result matches the 64
    // reserved bytes, 64 / 8 = 8, and not the 24 bytes set before.
    impl->set_data(nullptr, 0, static_cast<kr_own_buffer_t>(9));
    EXPECT_EQ(block.sample_count(), 8);  // recount only
    impl->reserve(8);  // never shrinks
    EXPECT_EQ(impl->capacity(), 64u);
}

// Codecs like AAC and MP3 report no block align: the frame size comes from the sample
// format and channel count, and a block with no frame size never divides by it.
TEST(AudioData, BlockFromDecoderDescriptionDerivesFrameSize) {
    // Planar float has 4 bytes per sample, so two channels give a frame of 8 bytes, and the 80
    // bytes set below are 10 samples.
    audio_decoder_info aac(new description(kr_sample_fmt_fltp, 2, 3));
    audio_data_common block(&aac);
    EXPECT_EQ(block.block_align(), 8);
    EXPECT_EQ(block.channels(), 2);
    EXPECT_EQ(block.channel_layout(), 3u);
    EXPECT_EQ(block.bits_per_sample(), 32);
    EXPECT_EQ(block.size(), 0);
    EXPECT_EQ(block.sample_count(), 0);
    auto raw = bytes(80, 0);
    block.common_impl()->set_data(raw.data(), raw.size(), kr_copy_buffer);
    EXPECT_EQ(block.sample_count(), 10);

    // A format without a sample size makes the frame 0 bytes. The count must then be 0 for 80 real
    // bytes, not the result of a division by zero.
    audio_decoder_info unknown(new description(kr_sample_fmt_none, 2, 0));
    audio_data_common odd(&unknown);
    EXPECT_EQ(odd.block_align(), 0);
    odd.common_impl()->set_data(raw.data(), raw.size(), kr_copy_buffer);
    EXPECT_EQ(odd.sample_count(), 0);

    auto no_frame = create_audio_format(44100, kr_sample_fmt_none, 2);
    audio_data_common from_format(no_frame.get(), raw.data(), raw.size(), kr_borrow_buffer);
    EXPECT_EQ(from_format.sample_count(), 0);

    // The cast picks the constructor for decoder descriptions; a bare nullptr would fit the one
    // for audio formats as well.
    EXPECT_THROW(audio_data_common(static_cast<const audio_decoder_info*>(nullptr)), corvane::errors::invalid_pointer);
}

// Queues 1000 + 600 bytes, which at 4 bytes a frame are 400 samples, and takes them out in pieces
// that do not match the blocks.
TEST(AudioBuffer, InterleavedHandsOutExactCounts) {
    auto f = create_audio_format(44100, kr_sample_fmt_s16, 2, 3);
    auto buffer = create_audio_buffer(0, f.get());
    ASSERT_TRUE(buffer);
    // The second block starts at 7, where a continued first block would go on with 232, so the
    // seam between the two can be seen in the output.
    const auto first = bytes(1000, 0), second = bytes(600, 7);
    buffer->push_back(block(f.get(), first).get());
    buffer->push_back(block(f.get(), second).get());
    EXPECT_EQ(buffer->sample_count(), 400);

    auto a = buffer->pop(100);
    EXPECT_EQ(a->size(), 400);
    EXPECT_EQ(a->sample_count(), 100);
    EXPECT_EQ(content(*a), std::vector<std::uint8_t>(first.begin(), first.begin() + 400));
    EXPECT_EQ(buffer->sample_count(), 300);

    // Spans the two blocks.
    auto b = buffer->pop(200);
    // 200 samples are 800 bytes: the 600 left in the first block and 200 from the second.
    std::vector<std::uint8_t> expected(first.begin() + 400, first.end());
    expected.insert(expected.end(), second.begin(), second.begin() + 200);
    EXPECT_EQ(content(*b), expected);

    // Asking for more than is queued gives what is there: 1600 - 400 - 800 = 400 bytes, or 100
    // samples.
    auto rest = buffer->pop(1000);
    EXPECT_EQ(rest->size(), 400);
    EXPECT_EQ(rest->sample_count(), 100);
    EXPECT_EQ(content(*rest), std::vector<std::uint8_t>(second.begin() + 200, second.end()));

    // An empty buffer hands out a block without data that still carries the format, so callers get
    // an object and not a null pointer.
    auto empty = buffer->pop(10);
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->sample_count(), 0);
    EXPECT_TRUE(same_audio_format(buffer->format().get(), f.get()));
    EXPECT_EQ(empty->sample_format(), kr_sample_fmt_s16);
}

// Channel count, channel layout and sample format have to match the buffer's own, while the sample
// rate is not compared.
TEST(AudioBuffer, InterleavedAcceptsOnlyItsLayout) {
    auto f = create_audio_format(44100, kr_sample_fmt_s16, 2, 3);
    audio_buffer_same_format buffer(f.get());
    auto other_rate = create_audio_format(48000, kr_sample_fmt_s16, 2, 3);
    buffer.push_back(block(other_rate.get(), bytes(8, 0)).get());
    EXPECT_EQ(buffer.sample_count(), 2);

    const boost::shared_ptr<audio_format> refused[] = {create_audio_format(44100, kr_sample_fmt_s16, 2, 0),
                                                        create_audio_format(44100, kr_sample_fmt_s16, 1, 3),
                                                        create_audio_format(44100, kr_sample_fmt_s16p, 2, 3)};
    for (const auto& r : refused) {
        // Caught by hand instead of with EXPECT_THROW so that the message can be checked too.
        try {
            buffer.push_back(block(r.get(), bytes(8, 0)).get());
            ADD_FAILURE() << "accepted a block in another layout";
        } catch (const audio_buffer::invalid_format& e) {
            EXPECT_STREQ(e.what(), "Invalid audio format");
        }
        // A refused block must leave the queue as it was.
        EXPECT_EQ(buffer.sample_count(), 2);
    }

    // Raw bytes: no comparison, and a request may end inside a frame.
    buffer.push_back_raw(bytes(3, 50).data(), 3);
    // 8 + 3 = 11 bytes hold two whole frames, so the 3 loose bytes do not show in the count.
    EXPECT_EQ(buffer.sample_count(), 2);
    auto all = buffer.pop(5);
    // Five samples would need 20 bytes. All 11 are handed out, including the unfinished frame, but
    // only 2 samples are counted.
    EXPECT_EQ(all->size(), 11);
    EXPECT_EQ(all->sample_count(), 2);
}

// In a planar block all samples of channel 0 come before those of channel 1, and this order must
// survive the way through the buffer.
TEST(AudioBuffer, PlanarKeepsPlanesApart) {
    auto f = create_audio_format(44100, kr_sample_fmt_s16p, 2, 3);
    auto buffer = create_audio_buffer(0, f.get());
    // Two planes of 4 bytes: samples 2.
    buffer->push_back(block(f.get(), {1, 2, 3, 4, 101, 102, 103, 104}).get());
    EXPECT_EQ(buffer->sample_count(), 2);
    // 6 bytes are 3 per plane, which is not a whole number of 2-byte samples. The block is
    // rejected and the queue keeps its 2 samples.
    EXPECT_THROW(buffer->push_back(block(f.get(), bytes(6, 0)).get()), corvane::errors::unexpected);
    EXPECT_EQ(buffer->sample_count(), 2);

    auto out = buffer->pop(5);
    EXPECT_EQ(out->size(), 8);
    EXPECT_EQ(out->sample_count(), 2);
    EXPECT_EQ(content(*out), (std::vector<std::uint8_t>{1, 2, 3, 4, 101, 102, 103, 104}));
    EXPECT_EQ(buffer->sample_count(), 0);
    auto none = buffer->pop(5);
    EXPECT_EQ(none->size(), 0);
    EXPECT_EQ(none->sample_format(), kr_sample_fmt_s16p);
}

// Blocks of 3, 5, 1 and 7 samples are read back as 4, 4, 6 and 10. The first request crosses from
// block one into block two, the second ends exactly with block two, and the third takes all of
// block three and 5 samples of block four.
TEST(AudioBuffer, PlanarHandsOutExactCountsAcrossBlocks) {
    // Float planar, 3 channels: each plane of a block holds channel c's samples.
    auto f = create_audio_format(48000, kr_sample_fmt_fltp, 3);
    audio_buffer_same_format buffer(f.get());
    std::vector<float> channel[3];
    std::vector<float> sample_value;
    float next = 0;
    for (int samples : {3, 5, 1, 7}) {
        std::vector<float> planes;
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < samples; ++s) {
                // Each value names its place: thousands give the channel, the rest the position in
                // the stream. Sample 1 of channel 2 in the second block is 3 + 2000 + 1 = 2004.
                const float v = next + c * 1000 + s;
                planes.push_back(v);
                channel[c].push_back(v);
            }
        next += samples;
        audio_data_common b(f.get(), planes.data(), planes.size() * sizeof(float), kr_copy_buffer);
        buffer.push_back(&b);
    }
    EXPECT_EQ(buffer.sample_count(), 16);

    std::vector<float> got[3];
    for (int want : {4, 4, 6, 10}) {
        const int before = buffer.sample_count();
        auto out = buffer.pop(want);
        // The last request wants 10 samples but 16 - 14 = 2 remain, so the expected count is
        // capped by what was queued before the pop.
        const int n = std::min(want, before);
        ASSERT_EQ(out->sample_count(), n);
        ASSERT_EQ(out->size(), n * 3 * 4);
        const auto* p = reinterpret_cast<const float*>(out->data());
        // The planes in the output are n samples long, so channel c starts at c * n. Collecting
        // them per channel lets the whole stream be compared in one go afterwards.
        for (int c = 0; c < 3; ++c) got[c].insert(got[c].end(), p + c * n, p + (c + 1) * n);
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], channel[c]) << "channel " << c;

    // Raw bytes in the buffer's own layout, and empty blocks, which queue nothing.
    std::vector<float> raw = {1, 2, 10, 20, 100, 200};
    // The bytes must already be in plane order: 1, 2 for channel 0, 10, 20 for channel 1 and 100,
    // 200 for channel 2. 24 bytes at 12 per frame are 2 samples.
    buffer.push_back_raw(raw.data(), raw.size() * sizeof(float));
    audio_data_common empty(f.get());
    buffer.push_back(&empty);
    buffer.push_back(nullptr);
    auto out = buffer.pop(-1);  // a negative count takes everything
    ASSERT_EQ(out->sample_count(), 2);
    // The empty block and the null pointer added nothing, so the output is exactly the raw planes.
    EXPECT_EQ(std::memcmp(out->data(), raw.data(), 24), 0);
}

// The factories answer an unsupported kind or a null format with an empty result, while the
// constructors throw for a null format.
TEST(AudioBuffer, Factories) {
    auto f = create_audio_format(44100, kr_sample_fmt_s16, 2);
    EXPECT_FALSE(create_audio_buffer(1, f.get()));
    EXPECT_EQ(create_audio_buffer_impl(nullptr), nullptr);
    // The factory returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<audio_buffer::Impl> interleaved(create_audio_buffer_impl(f.get()));
    EXPECT_NE(dynamic_cast<audio_buffer_same_format_impl*>(interleaved.get()), nullptr);
    auto planar_format = create_audio_format(44100, kr_sample_fmt_dblp, 2);
    std::unique_ptr<audio_buffer::Impl> planar(create_audio_buffer_impl(planar_format.get()));
    EXPECT_NE(dynamic_cast<audio_buffer_planar_impl*>(planar.get()), nullptr);
    EXPECT_THROW(audio_buffer_same_format_impl(nullptr), corvane::errors::invalid_pointer);
    EXPECT_THROW(audio_buffer_planar_impl(nullptr), corvane::errors::invalid_pointer);
    // The planar implementation refuses an interleaved format; choosing the class that fits is the
    // factory's work.
    EXPECT_THROW(audio_buffer_planar_impl(f.get()), audio_buffer::invalid_format);

    // A format without a frame size queues bytes but reports and hands out no samples.
    auto unknown = create_audio_format(44100, kr_sample_fmt_none, 2);
    audio_buffer_same_format odd(unknown.get());
    // Eight bytes are queued, but with a frame size of 0 they cannot be turned into samples, so
    // the count stays 0 and pop returns an empty block.
    odd.push_back_raw(bytes(8, 0).data(), 8);
    EXPECT_EQ(odd.sample_count(), 0);
    EXPECT_EQ(odd.pop(4)->size(), 0);
}
