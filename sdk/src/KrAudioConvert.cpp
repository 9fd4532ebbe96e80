/*
 * Joins push and pop into one call, and picks a plain FIFO for equal formats or the FFmpeg
 * resampler otherwise.
 */
#include "KrAudioConvert.h"

#include "ffmpeg/KrFFSwresample.h"

#include <memory>

namespace corvane {
namespace media {

boost::shared_ptr<audio_data> audio_convert::convert(const audio_data* data) {
    push_back(data);
    return pop(sample_count());
}

boost::shared_ptr<audio_convert> create_audio_convert(const audio_format* target, const audio_format* source) {
    if (target && source && same_audio_format(target, source)) {
        std::unique_ptr<audio_buffer::Impl> impl(create_audio_buffer_impl(target));
        boost::shared_ptr<audio_convert> pass_through(new audio_convert(impl.get()));
        impl.release();
        return pass_through;
    }
    // The order flips here: the resampler takes the source first. A null format also takes this
    // path.
    return boost::shared_ptr<audio_convert>(new ff_swresample(source, target));
}

}  // namespace media
}  // namespace corvane
