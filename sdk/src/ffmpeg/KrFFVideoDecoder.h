/*
 * Offers the FFmpeg decoder as a video_decoder while its working class stays in the source file.
 * The codec's short and long names travel separately: video_decoder_additional_info_ hands them to
 * an impl that inherits its behaviour from details::codec_names.
 */
#pragma once
// The FFmpeg video decoder behind video_decoder.
#include "KrDecoder.h"
#include "ffmpeg/KrFFAudioDecoder.h"

#include <string>

namespace corvane {
namespace media {

class ff_video_decoder : public video_decoder {
public:
    explicit ff_video_decoder(const media::decoder_info* info);
};

class video_decoder_additional_info_impl : public details::codec_names<video_decoder_additional_info::Impl> {
public:
    using codec_names::codec_names;
};

class video_decoder_additional_info_ : public video_decoder_additional_info {
public:
    video_decoder_additional_info_(std::string name, std::string long_name)
        : video_decoder_additional_info(new video_decoder_additional_info_impl(std::move(name), std::move(long_name))) {}
};

}  // namespace media
}  // namespace corvane
