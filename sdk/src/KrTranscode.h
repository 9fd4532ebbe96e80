#pragma once
// The decoding path of a conversion: preset defaults, then the input's first audio stream
// decoded in blocks of 1000 ms, encoded and muxed, with progress and cancel. It runs in
// steps that keep their state in the object, so that a paused conversion holds its open files
// without holding a thread; pausing is the job's (KrVideoToAudio.cpp).
#include "KrController.h"
#include "KrConversionState.h"
#include "KrEncoderQueue.h"
#include "KrMediaMuxer.h"
#include "KrMediaSettings.h"
#include "KrOutputTarget.h"
#include "KrSourceProbe.h"
#include "KrVideoData.h"

#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace corvane {
namespace media {

// Fills "audio-codec", "media-format" and "audio-bitrate" (192000) when absent, by the kind
// of "preset", and rewrites "embed-cover" ("0" for "ogg" and "m4a"). No "preset": nothing.
void apply_preset(boost::shared_ptr<media_settings> settings);

// The muxer named by "media-format" over the audio encoder's context (stream 0) and the
// cover encoder's (stream 1, when there is one). Empty without an audio encoder.
boost::shared_ptr<media_muxer> create_output_muxer(const output_target& output,
                                                   const boost::shared_ptr<audio_encoder_queue>& audio,
                                                   const boost::shared_ptr<video_encoder_queue>& video,
                                                   boost::shared_ptr<media_settings> settings);

// "<input: %1%; output: %2%>"
std::string describe_conversion(const std::string& input, const std::string& output);

// One transcoding, a step at a time: the first step applies the preset and opens the input,
// the encoders and the output; each later one converts one block, sending Progress, until the
// last flushes and closes the output. settings is the conversion's private copy and is
// changed. Steps never throw. Destroying it lets go of the files (a partial output is closed
// as far as it got). An output that its opener does not hand over fails as OutputFailed. Once
// `controller` (which may be empty) is cancelled, a step whose read of the input comes back, or
// fails, ends Cancelled and opens nothing more.
class transcoding : private boost::noncopyable {
public:
    transcoding(boost::shared_ptr<Controller::Impl> controller, const audio_source_info& probe,
                const std::string& input, const output_target& output, conversion_callback callback,
                boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);
    ~transcoding();

    // Empty while there is more to do; else Finished, Cancelled, Failed or OutputFailed.
    boost::optional<unsigned> step();

private:
    struct state;
    std::unique_ptr<state> state_;
};

// The steps on this thread, one after another, until the end or a cancel; returns Finished,
// Cancelled, Failed or OutputFailed. Pause requests are left to the caller.
unsigned transcode_audio(const boost::shared_ptr<Controller::Impl>& controller, const audio_source_info& probe,
                         const std::string& input, const output_target& output, const conversion_callback& callback,
                         boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);

}  // namespace media
}  // namespace corvane
