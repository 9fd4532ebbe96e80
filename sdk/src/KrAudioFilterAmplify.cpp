/*
 * Applies a volume gain to audio in an arbitrary format by working in interleaved float. Pushed
 * data passes through to_float_, is scaled and clamped, and goes into from_float_, which converts
 * it back and serves pop, format and sample_count. The work happens during the push, so a new gain
 * affects later pushes and not samples already waiting to be popped.
 */
#include "KrAudioFilterAmplify.h"

#include <cstdint>

namespace corvane {
namespace media {

// The base class owns the implementation; filter_impl_ keeps the same pointer under its filter
// type for set_settings.
audio_filter::audio_filter(Impl* impl) : audio_buffer(impl), filter_impl_(impl) {}

void audio_filter::set_settings(const media_settings* settings) { filter_impl_->set_settings(settings); }

namespace {
// The format's rate and layout in interleaved 32-bit float.
boost::shared_ptr<audio_format> float_format_of(const audio_format* format) {
    // A null format given to the amplifier's constructor ends here, before the converters are
    // created.
    if (!format) KR_THROW(errors::invalid_pointer());
    return create_audio_format(format->sample_rate(), kr_sample_fmt_flt, format->channels(), format->channel_layout());
}
}  // namespace

audio_filter_amplify_impl::audio_filter_amplify_impl(const audio_format* format)
    : format_(format ? format->clone() : boost::shared_ptr<audio_format>()), float_format_(float_format_of(format)) {
    to_float_ = create_audio_convert(float_format_.get(), format_.get());
    from_float_ = create_audio_convert(format_.get(), float_format_.get());
}

void audio_filter_amplify_impl::push_back(const audio_data* data) {
    to_float_->push_back(data);
    apply_gain();
}

void audio_filter_amplify_impl::push_back_raw(const void* bytes, std::size_t size) {
    to_float_->push_back_raw(bytes, size);
    apply_gain();
}

boost::shared_ptr<audio_data> audio_filter_amplify_impl::pop(int n) { return from_float_->pop(n); }
boost::shared_ptr<audio_format> audio_filter_amplify_impl::format() { return from_float_->format(); }
int audio_filter_amplify_impl::sample_count() { return from_float_->sample_count(); }

void audio_filter_amplify_impl::set_settings(const media_settings* settings) {
    // Relaxed order is enough because the gain is a lone value that announces no other data. Null
    // settings keep the current gain.
    if (settings) gain_.store(settings->get_double("gain"), std::memory_order_relaxed);
}

// Scales in place the block that to_float hands out: no sample is copied but by the converters.
void audio_filter_amplify_impl::apply_gain() {
    const auto block = to_float_->pop(to_float_->sample_count());
    const int frames = block->sample_count();
    // The converter may hold samples back and have nothing ready yet.
    if (frames <= 0) return;
    const int channels = block->channels();
    // One gain for the whole block, even when it changes meanwhile.
    const double gain = gain_.load(std::memory_order_relaxed);
    const std::int64_t step = block->block_align();
    std::uint8_t* frame = block->writable_data();
    for (int i = 0; i < frames; ++i, frame += step) {
        float* sample = reinterpret_cast<float*>(frame);
        for (int c = 0; c < channels; ++c) {
            // With a gain of 2, 0.6 becomes 1.2 and is cut to 1.0, while -0.3 becomes -0.6 and
            // stays.
            sample[c] = static_cast<float>(static_cast<double>(sample[c]) * gain);
            if (sample[c] > 1.0f)
                sample[c] = 1.0f;
            else if (sample[c] < -1.0f)
                sample[c] = -1.0f;
        }
    }
    // Must come before push_back, for block implementations that apply writes only on commit.
    block->commit();
    from_float_->push_back(block.get());
}

audio_filter_amplify::audio_filter_amplify(const audio_format* format)
    : audio_filter(new audio_filter_amplify_impl(format)) {}

boost::shared_ptr<audio_filter> create_audio_filter_amplify(const audio_format* format) {
    return boost::shared_ptr<audio_filter>(new audio_filter_amplify(format));
}

}  // namespace media
}  // namespace corvane
