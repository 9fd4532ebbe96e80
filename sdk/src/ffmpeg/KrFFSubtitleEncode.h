#pragma once
// Turns one subtitle file into one subtitle stream of a remux output: every event is decoded
// and encoded again into the output container's own subtitle codec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {
namespace media {
namespace remux {

// Output containers by the subtitle codec they take; only Mp4 and Matroska get subtitles.
enum ContainerKind { Mp4 = 0, Matroska = 1, Other = 2 };

// "mp4" and "matroska" exactly; every other muxer name is Other.
ContainerKind container_kind(const std::string& format_name);

}  // namespace remux

namespace details {

class SubtitleEncodingContext {
public:
    // Sets up reading, decoding and encoding; a file that cannot be used leaves the context
    // not ready, which adds no stream and counts as finished. Never throws.
    SubtitleEncodingContext(const std::string& path, const std::string& language, int width, int height,
                            remux::ContainerKind kind);
    ~SubtitleEncodingContext();
    SubtitleEncodingContext(const SubtitleEncodingContext&) = delete;
    SubtitleEncodingContext& operator=(const SubtitleEncodingContext&) = delete;

    // Creates this track's stream in output (when ready), with the encoder's parameters and
    // the "language" metadata ("und" when none was given).
    void add_stream(AVFormatContext* output);
    // Handles the file's next event: reads, decodes, encodes and writes it. False when there
    // was nothing to do (not ready, no stream, already at the end or stopped).
    bool step(AVFormatContext* output);
    // Not ready, at the end of the file, or stopped by an error.
    bool finished() const;
    // The subtitle stream of the input file; null when not ready.
    AVStream* input_stream() const;
    // The stream add_stream created; null before.
    AVStream* output_stream() const { return output_stream_; }
    bool is_ready() const { return ready; }
    // FFmpeg's result of the last failed packet write (the track stops there); 0 when none.
    int write_error() const { return write_error_; }

private:
    void set_up_decoder(const std::string& path);
    void set_up_encoder(int width, int height, remux::ContainerKind kind);
    void encode_and_write(AVFormatContext* output, const AVPacket& packet, AVSubtitle& event);

    std::string language;
    boost::shared_ptr<AVFormatContext> input_;
    boost::shared_ptr<AVCodecContext> decoder_;
    boost::shared_ptr<AVCodecContext> encoder_;
    int stream_index_ = -1;
    const AVCodec* encoder_codec_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    bool ready = false;
    AVStream* output_stream_ = nullptr;
    bool endOfInput = false;
    bool stopped = false;
    int write_error_ = 0;
};

}  // namespace details
}  // namespace media
}  // namespace corvane
