#pragma once
// The libswresample converter behind audio_convert: sample rate, sample format and channel
// layout in one step.
#include "KrAudioConvert.h"
#include "KrErrors.h"

#include <boost/shared_ptr.hpp>

struct SwrContext;

namespace corvane {
namespace media {

class ff_swresample : public audio_convert {
public:
    class error : public virtual errors::kr_error {};

    ff_swresample(const audio_format* source, const audio_format* target);
};

namespace details {
struct SwrContextFree_ {
    void operator()(SwrContext* context) const;
};
}  // namespace details

// A configured and initialised resampling context from source to target. A channel layout of
// 0 (or one that does not fit the channel count) stands for FFmpeg's default layout.
boost::shared_ptr<SwrContext> swr_alloc_set_opts_(const audio_format* source, const audio_format* target);

}  // namespace media
}  // namespace corvane
