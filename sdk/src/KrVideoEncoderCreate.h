#pragma once
// Video encoders by name: "corvane/<encoder>", the encoder part looked up in the video-encoder
// registry ("ffmpeg", "ppm").
#include "KrEncoderQueue.h"
#include "KrMediaSettings.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {
namespace media {

// The name is used up to its first NUL. The settings handle goes to the encoder as it is.
// errors::invalid_operation for a name that is not "corvane/<something>"; an empty handle
// for an encoder part that is not registered; construction errors pass through.
boost::shared_ptr<video_encoder_queue> create_video_encoder(const std::string& name,
                                                            boost::shared_ptr<media_settings> settings);
// The encoder gets an empty settings handle.
boost::shared_ptr<video_encoder_queue> create_video_encoder(const char* name);
boost::shared_ptr<video_encoder_queue> create_video_encoder(const char* name,
                                                            boost::shared_ptr<media_settings> settings);
// The name is the settings' "video_encoder"; errors::invalid_pointer for an empty handle.
boost::shared_ptr<video_encoder_queue> create_video_encoder(boost::shared_ptr<media_settings> settings);

}  // namespace media
}  // namespace corvane
