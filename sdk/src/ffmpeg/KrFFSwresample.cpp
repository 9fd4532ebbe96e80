/*
 * Converts audio between sample formats, rates and channel layouts with libswresample. The
 * converter acts as an audio buffer: push_back takes a block in the source format, converts it in
 * scratch memory and appends the result to an inner buffer in the target format, which serves pop
 * and sample_count. The resampler can hold samples back between calls, so a stream has to end with
 * a null block to bring out the last ones. Both formats are fixed at construction, and incoming
 * blocks are read by the source format whatever they say of themselves.
 */
#include "ffmpeg/KrFFSwresample.h"

#include "KrFixedBuffer.h"
#include "ffmpeg/KrFFHelpers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace corvane {
namespace media {

namespace details {
// swr_free clears the pointer it is given, which here is only the local parameter.
void SwrContextFree_::operator()(SwrContext* context) const {
    if (context) swr_free(&context);
}
}  // namespace details

namespace {

// The result may own memory, so the caller must pass it to av_channel_layout_uninit.
AVChannelLayout layout_of(const audio_format* format) {
    AVChannelLayout layout = kr_channel_layout(format->channel_layout(), format->channels());
    // Native order means the layout is described by a channel mask. Anything else is replaced by
    // FFmpeg's default for the channel count, such as stereo for 2.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, format->channels());
    }
    return layout;
}

}  // namespace

boost::shared_ptr<SwrContext> swr_alloc_set_opts_(const audio_format* source, const audio_format* target) {
    if (!source || !target) KR_THROW(errors::invalid_pointer());
    // A format without samples cannot be sized: refuse it here, not in the middle of a stream.
    for (const audio_format* f : {source, target})
        if (f->bits_per_sample() <= 0 || f->channels() <= 0 || f->sample_rate() <= 0) KR_THROW(ff_swresample::error());
    AVChannelLayout in_layout = layout_of(source);
    AVChannelLayout out_layout = layout_of(target);
    SwrContext* context = nullptr;
    // The target's settings come first and the source's second. Swapping them would convert in the
    // wrong direction.
    const int r = swr_alloc_set_opts2(&context, &out_layout, static_cast<AVSampleFormat>(target->sample_format()),
                                      target->sample_rate(), &in_layout,
                                      static_cast<AVSampleFormat>(source->sample_format()), source->sample_rate(), 0,
                                      nullptr);
    // The context holds its own copies by now. Releasing these before the result is checked covers
    // the throwing paths as well.
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    // Lack of memory is reported as bad_alloc, apart from settings that libswresample refuses.
    if (r == AVERROR(ENOMEM) || (r >= 0 && !context)) {
        swr_free(&context);
        KR_THROW(errors::bad_alloc());
    }
    if (r < 0) {
        swr_free(&context);
        KR_THROW_FF(ff_swresample::error(), "swr_alloc_set_opts", r);
    }
    // Owned before swr_init, so a failing init still frees the context.
    boost::shared_ptr<SwrContext> holder(context, details::SwrContextFree_());
    const int init = swr_init(context);
    if (init < 0) KR_THROW_FF(ff_swresample::error(), "swr_init", init);
    return holder;
}

class ff_swresample_impl : public audio_buffer::Impl {
public:
    // context_ is declared first, so null or unusable formats throw before the buffer and the
    // format copies are made.
    ff_swresample_impl(const audio_format* source, const audio_format* target)
        : context_(swr_alloc_set_opts_(source, target)),
          output_(create_audio_buffer(0, target)),
          source_format_(create_audio_format(source)),
          target_format_(create_audio_format(target)) {}

    ~ff_swresample_impl() override {
        target_format_.reset();
        source_format_.reset();
        scratch_.release();
        output_.reset();
        context_.reset();
    }

    // Converts a block in the source format; a null block drains what the context still holds.
    void push_back(const audio_data* block) override {
        const int target_channels = target_format_->channels();
        const int target_sample_bytes = target_format_->bits_per_sample() / 8;
        const int64_t source_align = source_format_->block_align();
        // The constructor accepts any positive bit count, but fewer than 8 bits gives 0 bytes per
        // sample. source_align is a divisor below and must not be 0.
        if (target_channels <= 0 || target_sample_bytes <= 0 || source_align <= 0) KR_THROW(ff_swresample::error());

        // The block is read by the source format's layout, so size decides how much is read.
        const int in_samples = block && block->data() ? static_cast<int>(block->size() / source_align) : 0;
        // An upper bound that counts samples still held from earlier calls, so it can exceed what
        // this block alone would produce.
        const int capacity = swr_get_out_samples(context_.get(), in_samples);
        if (capacity < 0) KR_THROW_FF(ff_swresample::error(), "swr_get_out_samples", capacity);

        // Widened before multiplying so that large blocks do not overflow int. A capacity of 1000
        // in 16-bit stereo needs 2000 bytes per plane and 4000 in all.
        const uint64_t plane_bytes = static_cast<uint64_t>(capacity) * target_sample_bytes;
        uint8_t* out = scratch_.get_buffer(plane_bytes * target_channels);
        const bool planar_out = is_planar(target_format_->sample_format());
        // Interleaved output uses one pointer for all channels, planar output one per channel.
        std::vector<uint8_t*> out_planes(planar_out ? target_channels : 1, out);
        if (planar_out) {
            // Each plane gets room for the whole capacity; they are packed after converting.
            for (int i = 0; i < target_channels; ++i) out_planes[i] = out + i * plane_bytes;
        }

        // Only a null block drains: an empty block still passes (empty) input planes.
        std::vector<const uint8_t*> in_planes;
        if (block) {
            const int source_channels = source_format_->channels();
            const uint8_t* data = block->data();
            if (is_planar(source_format_->sample_format())) {
                // Source planes lie back to back. For 1024 samples of float stereo the block align
                // is 8, so one channel takes 4 bytes per sample and the second plane starts at
                // byte 4096.
                const int64_t source_plane = static_cast<int64_t>(in_samples) * (source_align / source_channels);
                for (int i = 0; i < source_channels; ++i) in_planes.push_back(data ? data + i * source_plane : data);
            } else {
                in_planes.push_back(data);
            }
        }

        // Null input tells libswresample to flush. The result counts samples per channel and may
        // be below capacity.
        const int n = swr_convert(context_.get(), out_planes.data(), capacity,
                                  block ? in_planes.data() : nullptr, in_samples);
        if (n < 0) KR_THROW_FF(ff_swresample::error(), "swr_convert", n);

        const uint64_t produced = static_cast<uint64_t>(n) * target_sample_bytes;
        // No output is not an error: the resampler may need more input before it can give any.
        if (produced == 0) return;
        if (planar_out) {
            // Closes the gap between capacity and actual output. With room for 1000 samples, 900
            // produced and 2 bytes each, plane 1 moves from byte 2000 to 1800. Source and target
            // overlap, hence memmove. Going upwards is needed: a moved plane ends at or before the
            // start of the next one still to be moved.
            for (int i = 1; i < target_channels; ++i) std::memmove(out + i * produced, out_planes[i], produced);
        }
        audio_data_common converted(target_format_.get(), out, static_cast<size_t>(produced * target_channels),
                                    kr_borrow_buffer);
        output_->push_back(&converted);
    }

    boost::shared_ptr<audio_data> pop(int n) override { return output_->pop(n); }
    // Bypasses the resampler, so the bytes must already be in the target format. They land ahead
    // of any samples the resampler still holds.
    void push_back_raw(const void* bytes, size_t size) override { output_->push_back_raw(bytes, size); }
    boost::shared_ptr<audio_format> format() override { return output_->format(); }
    // Counts converted samples only, not those waiting inside the resampler.
    int sample_count() override { return output_->sample_count(); }

private:
    boost::shared_ptr<SwrContext> context_;
    boost::shared_ptr<audio_buffer> output_;
    utils::fixed_memory_buffer scratch_;
    boost::shared_ptr<audio_format> source_format_;
    boost::shared_ptr<audio_format> target_format_;
};

// The resampler is set up in here, so unsupported formats throw at construction and not at the
// first block.
ff_swresample::ff_swresample(const audio_format* source, const audio_format* target)
    : audio_convert(new ff_swresample_impl(source, target)) {}

}  // namespace media
}  // namespace corvane
