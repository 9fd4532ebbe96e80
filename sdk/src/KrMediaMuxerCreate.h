#pragma once
// Muxers by name: "ffmpeg/<FFmpeg output format>" writes a container, "corvane/ppm" writes
// raw packet bytes.
#include "KrErrors.h"
#include "KrMediaMuxer.h"
#include "KrOutputTarget.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace corvane {
namespace media {

class media_muxer_creator {
public:
    struct error_invalid_format : virtual errors::error {
        error_invalid_format() : kr_error() {}
    };

    // codec_contexts: the encoders' AVCodecContext pointers, one per output stream in
    // stream order (ignored by "corvane/ppm"). Parts after the second are ignored. Any
    // other name throws error_invalid_format; the muxers' own errors pass through.
    // "corvane/ppm" writes by path only: a target with an opener throws
    // media_muxer::error_create_file there.
    static boost::shared_ptr<media_muxer> create(const std::string& name, const output_target& output,
                                                 std::vector<void*> codec_contexts);
    static boost::shared_ptr<media_muxer> create(const std::string& name, const output_target& output);
};

}  // namespace media
}  // namespace corvane
