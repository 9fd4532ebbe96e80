#pragma once
// Audio filters: audio buffers that change the sound pushed through them. The amplify filter
// multiplies every sample by a gain and clips the result to full scale.
#include "KrAudioConvert.h"
#include "KrAudioData.h"
#include "KrFormats.h"
#include "KrMediaSettings.h"

#include <boost/shared_ptr.hpp>

#include <atomic>

namespace corvane {
namespace media {

class audio_filter : public audio_buffer {
public:
    class Impl;

    explicit audio_filter(Impl* impl);

    // Applies the filter's settings; a null pointer changes nothing.
    void set_settings(const media_settings* settings);

private:
    Impl* filter_impl_;
};

class audio_filter::Impl : public audio_buffer::Impl {
public:
    virtual void set_settings(const media_settings* settings) = 0;
};

// Works in interleaved 32-bit float whatever its format: pushed sound is converted to float,
// scaled, clipped to [-1, 1] and converted back. The gain ("gain" setting) starts at 1.0; it may
// be set from one thread while another pushes sound through the filter (a player's volume).
class audio_filter_amplify_impl : public audio_filter::Impl {
public:
    explicit audio_filter_amplify_impl(const audio_format* format);

    void push_back(const audio_data* data) override;
    boost::shared_ptr<audio_data> pop(int n) override;
    void push_back_raw(const void* bytes, std::size_t size) override;
    boost::shared_ptr<audio_format> format() override;
    int sample_count() override;
    // Reads "gain"; boost::bad_lexical_cast (gain unchanged) when it is missing or unreadable.
    void set_settings(const media_settings* settings) override;

private:
    void apply_gain();

    boost::shared_ptr<audio_convert> to_float_;
    boost::shared_ptr<audio_convert> from_float_;
    boost::shared_ptr<audio_format> format_;
    boost::shared_ptr<audio_format> float_format_;
    std::atomic<double> gain_{1.0};
};

class audio_filter_amplify : public audio_filter {
public:
    explicit audio_filter_amplify(const audio_format* format);
};

// The format is required.
boost::shared_ptr<audio_filter> create_audio_filter_amplify(const audio_format* format);

}  // namespace media
}  // namespace corvane
