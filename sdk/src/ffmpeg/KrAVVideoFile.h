#pragma once
// A media file played as two pull sources: the caller asks the audio source for the next so
// many milliseconds of sound and the video source for the next picture, both decoded,
// converted to fixed output formats and stamped with their time. No thread of its own: all
// work runs on the callers' threads.
#include "KrAudioData.h"
#include "KrDecoder.h"
#include "KrFormats.h"
#include "KrInterface.h"
#include "KrMediaSettings.h"
#include "KrVideoData.h"

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

namespace corvane {
namespace media {

// One stream of a source. Times are in milliseconds.
class media_source {
public:
    virtual double duration() = 0;
    virtual double position() = 0;
    // Reads and drops ms of the stream; returns the new position.
    virtual double skip(double ms) = 0;
    // Re-enabling drops what was queued for the stream and resets its decoder.
    virtual void set_enabled(bool on) = 0;
    virtual bool is_enabled() = 0;
    virtual ~media_source() = default;
};

class audio_source : public media_source {
public:
    // The next chunk of about ms milliseconds in format(); empty when nothing is left or the
    // source is disabled. Chunks are independent blocks.
    virtual boost::shared_ptr<media_data_timed<audio_data>> read(double ms) = 0;
    virtual boost::shared_ptr<audio_format> format() = 0;
};

class video_source : public media_source {
public:
    // The next picture in format(); empty when nothing is left or the source is disabled. The
    // picture is overwritten by the next read: clone() what must be kept.
    virtual boost::shared_ptr<media_data_timed<video_data>> read() = 0;
    virtual boost::shared_ptr<video_format> format() = 0;
    virtual double frame_rate() = 0;
};

class av_source : public interface_base {
public:
    class Impl : private boost::noncopyable {
    public:
        virtual video_source* video() = 0;
        virtual audio_source* audio() = 0;
        virtual double seek(double ms) = 0;
        virtual void set_settings(boost::shared_ptr<media_settings> settings) = 0;
        virtual ~Impl() = default;
    };

    explicit av_source(Impl* impl) : impl_(impl) {}
    av_source(const av_source&) = delete;
    av_source& operator=(const av_source&) = delete;
    virtual ~av_source() { delete impl_; }

    // Null when the file has no such stream; valid as long as this object lives.
    video_source* video() { return impl_->video(); }
    audio_source* audio() { return impl_->audio(); }
    // Moves both sources to ms; returns ms.
    double seek(double ms) { return impl_->seek(ms); }
    void set_settings(boost::shared_ptr<media_settings> settings) { impl_->set_settings(std::move(settings)); }

private:
    Impl* impl_;
};

// Plays the first audio and the first video stream of a file: sound as 44100 Hz signed 16-bit
// stereo, pictures 640 pixels wide in packed RGB24. Throws what opening the file, the decoders
// and the converters throw.
class av_video_file : public av_source {
public:
    explicit av_video_file(const char* path);  // UTF-8
};

}  // namespace media
}  // namespace corvane
