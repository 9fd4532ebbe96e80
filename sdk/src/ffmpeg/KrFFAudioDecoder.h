#pragma once
// The FFmpeg audio decoder behind audio_decoder, and what the FFmpeg decoders share.
#include "KrDecoder.h"

#include <boost/shared_ptr.hpp>

#include <string>

struct AVCodecContext;
struct AVPacket;

namespace corvane {
namespace media {

class ff_audio_decoder : public audio_decoder {
public:
    explicit ff_audio_decoder(const audio_decoder_info* info);
};

namespace details {
// The short and long name of an opened codec, for either kind of decoder.
template <class Interface>
class codec_names : public Interface {
public:
    codec_names(std::string name, std::string long_name) : name_(std::move(name)), long_name_(std::move(long_name)) {}
    std::string name() const override { return name_; }
    std::string long_name() const override { return long_name_; }

private:
    std::string name_;
    std::string long_name_;
};
}  // namespace details

class audio_decoder_additional_info_impl : public details::codec_names<audio_decoder_additional_info::Impl> {
public:
    using codec_names::codec_names;
};

class audio_decoder_additional_info_ : public audio_decoder_additional_info {
public:
    audio_decoder_additional_info_(std::string name, std::string long_name)
        : audio_decoder_additional_info(new audio_decoder_additional_info_impl(std::move(name), std::move(long_name))) {}
};

namespace details {

// Fills a new codec context with what a description gives for every codec (id, tag, type,
// a padded copy of the extra data, profile, level, bit rate, time base).
boost::shared_ptr<AVCodecContext> kr_codec_context_from(const decoder_info* info);

// Hands a packet to the codec. A null packet (the end of the input) asks the codec for what it
// still holds; an empty one is skipped (0) unless it carries side data. The first packet with a
// time base gives the codec its packet time base.
// Packets read from a file go in as they are, with their side data (sample trimming, new
// extra data); others are copied by FFmpeg into padded memory. Returns FFmpeg's result.
int kr_send_packet(AVCodecContext* context, const media_packet* packet, AVPacket* scratch);

// The codec's short and long name ("" when the build has no long names).
std::string kr_codec_name(const AVCodecContext* context);
std::string kr_codec_long_name(const AVCodecContext* context);

}  // namespace details
}  // namespace media
}  // namespace corvane
