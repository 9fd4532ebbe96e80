#pragma once
// An audio buffer that takes blocks in one format and hands them out in another.
#include "KrAudioData.h"

#include <boost/shared_ptr.hpp>

namespace corvane {
namespace media {

class audio_convert : public audio_buffer {
public:
    explicit audio_convert(audio_buffer::Impl* impl) : audio_buffer(impl) {}

    // push_back(data), then pop everything that is ready.
    boost::shared_ptr<audio_data> convert(const audio_data* data);
};

// A pass-through buffer when the formats are equal, the resampler otherwise.
boost::shared_ptr<audio_convert> create_audio_convert(const audio_format* target, const audio_format* source);

}  // namespace media
}  // namespace corvane
