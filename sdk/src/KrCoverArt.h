#pragma once
// The cover picture of a transcoded file: a 320-pixel-wide still, MJPEG-encoded, written as
// stream 1 beside the audio.
#include "KrEncoderQueue.h"
#include "KrMediaMuxer.h"
#include "KrMediaSettings.h"
#include "KrVideoData.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {
namespace media {

struct cover_art {
    boost::shared_ptr<video_data> picture;         // full-range YUV 4:2:0, 320 wide
    boost::shared_ptr<video_encoder_queue> encoder;  // MJPEG, not yet opened
};

// Settings of the cover's encoder for a picture of the given height.
boost::shared_ptr<media_settings> cover_settings(int height);

// The given picture scaled to 320 pixels wide (any failure there is ignored), else a frame
// of the input's first video stream. No picture: neither is set. The cover is optional: any
// failure to open or decode the input or to create the encoder means no cover, with a
// warning-level log line; this never throws.
cover_art prepare_cover(const std::string& input, const boost::shared_ptr<video_data>& given);

// Opens the cover's encoder; when it refuses the picture (MJPEG and a 320 x 80000 one), the
// cover is dropped with a warning-level log line and false returned.
bool open_cover(cover_art& cover, const std::string& input);

// Encodes the picture and writes its packets to stream 1 of the opened muxer; failures are
// ignored, whatever was written stays.
void write_cover(const cover_art& cover, media_muxer& muxer);

}  // namespace media
}  // namespace corvane
