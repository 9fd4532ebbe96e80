#pragma once
// Writes the packets of one or more encoders into a new container file through libavformat.
#include "KrMediaMuxer.h"
#include "ffmpeg/KrFFOutputFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace corvane {
namespace media {

namespace details {

// An output context of the named format with one stream per codec context (AVCodecContext
// pointers, in stream order). Codec contexts of formats that want global headers get
// AV_CODEC_FLAG_GLOBAL_HEADER, so the encoders must open after this.
boost::shared_ptr<AVFormatContext> kr_av_create_output_format_context(
    const std::string& format_name, const std::vector<void*>& codec_contexts);

}  // namespace details

// Order of use: construct, open the encoders, set_metadata/set_options, open, write_packet...,
// close. The codec contexts stay the encoders'; they must outlive the muxer's open.
class ff_simple_media_muxer_impl : public media_muxer::Impl {
public:
    ff_simple_media_muxer_impl(const std::string& format_name, const output_target& output,
                               std::vector<void*> codec_contexts);
    ~ff_simple_media_muxer_impl() override;

    // Keeps a copy and applies its "ffmpeg/muxer/..." entries to the output context.
    void set_options(const boost::shared_ptr<media_settings>& options) override;
    // "metadata:<name>[:...]" entries become container metadata <name>.
    void set_metadata(const boost::shared_ptr<media_settings>& metadata) override;
    void open() override;
    void write_packet(boost::shared_ptr<media_packet> packet, int stream_index) override;
    void write_packet(boost::shared_ptr<media_packet> packet) override;
    void close() override;

private:
    std::vector<void*> externalCodecs_;
    boost::shared_ptr<AVFormatContext> context_;
    output_target output_;
    bool header_written_ = false;
    boost::shared_ptr<media_settings> options_;
};

class ff_simple_media_muxer : public media_muxer {
public:
    // format_name: FFmpeg's short name of an output format ("mp3", "ipod", "ogg"...).
    ff_simple_media_muxer(const std::string& format_name, const output_target& output,
                          std::vector<void*> codec_contexts);
};

}  // namespace media
}  // namespace corvane
