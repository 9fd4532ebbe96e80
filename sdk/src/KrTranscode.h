#pragma once
// The decoding path of a conversion: preset defaults, then the input's first audio stream
// decoded in blocks of 1000 ms, encoded and muxed, with progress, pause, resume and cancel.
#include "KrController.h"
#include "KrConversionState.h"
#include "KrEncoderQueue.h"
#include "KrMediaMuxer.h"
#include "KrMediaSettings.h"
#include "KrSourceProbe.h"
#include "KrVideoData.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {
namespace media {

// Result of a pause: either the job goes on or it was cancelled while waiting.
enum class pause_outcome { resumed, cancelled };

// Reports Paused, then waits until a resume (reported as Resumed) or a cancel comes. On a
// pool's worker, the pool runs one more worker while it waits.
pause_outcome pause_wait(Controller::Impl& controller, const conversion_callback& callback);

// Fills "audio-codec", "media-format" and "audio-bitrate" (192000) when absent, by the kind
// of "preset", and rewrites "embed-cover" ("0" for "ogg" and "m4a"). No "preset": nothing.
void apply_preset(boost::shared_ptr<media_settings> settings);

// The muxer named by "media-format" over the audio encoder's context (stream 0) and the
// cover encoder's (stream 1, when there is one). Empty without an audio encoder.
boost::shared_ptr<media_muxer> create_output_muxer(const std::string& output,
                                                   const boost::shared_ptr<audio_encoder_queue>& audio,
                                                   const boost::shared_ptr<video_encoder_queue>& video,
                                                   boost::shared_ptr<media_settings> settings);

// "<input: %1%; output: %2%>"
std::string describe_conversion(const std::string& input, const std::string& output);

// Runs the sequence; returns Finished, Cancelled or Failed and never throws. Sends Progress,
// Paused and Resumed itself. settings is the conversion's private copy and is changed.
unsigned transcode_audio(const boost::shared_ptr<Controller::Impl>& controller, const audio_source_info& probe,
                         const std::string& input, const std::string& output, const conversion_callback& callback,
                         boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);

// transcode_audio, then its result as the one final state (value 1.0 for Finished, else 0.0).
void transcode(const boost::shared_ptr<Controller::Impl>& controller, const audio_source_info& probe,
               const std::string& input, const std::string& output, const conversion_callback& callback,
               boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);

}  // namespace media
}  // namespace corvane
