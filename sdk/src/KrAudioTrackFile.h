#pragma once
// The first audio stream of a media file as a pull source: decoded sound in a chosen format,
// in chunks of a requested length, stamped with their playback time; optionally looping.
#include "KrAudioConvert.h"
#include "KrDecoder.h"
#include "KrErrors.h"
#include "KrFormats.h"
#include "KrPullSource.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace media {

class media_packet;
class media_splitter;
class decoder_info;

// Times in milliseconds. The caller owns the object; one thread at a time uses it.
class audio_track {
public:
    virtual double duration() = 0;
    virtual double position() = 0;
    // Reads ms like read and drops the chunk; returns the new position.
    virtual double skip(double ms) = 0;
    virtual double seek(double ms) = 0;
    // The next chunk of about ms milliseconds; empty when nothing is left.
    virtual boost::shared_ptr<media_data_timed<audio_data>> read(double ms) = 0;
    virtual boost::shared_ptr<audio_format> format() = 0;
    virtual ~audio_track() = default;
};

class audio_track_file : public audio_track {
public:
    struct error : virtual errors::error {
        error() : errors::kr_error("audio_track_file error") {}
        explicit error(const std::string& reason) : errors::kr_error("audio_track_file error: " + reason) {}
    };

    // path is UTF-8; a null output keeps the stream's own format. Throws error "no audio" for
    // a file without an audio stream and "media_splitter fail" when the demuxer fails.
    audio_track_file(const std::string& path, const audio_format* output, bool loop);
    ~audio_track_file() override;
    audio_track_file(const audio_track_file&) = delete;
    audio_track_file& operator=(const audio_track_file&) = delete;

    double duration() override { return duration_; }
    double position() override { return position_; }
    double skip(double ms) override;
    // Moves to ms (within one pass of the file when looping; clamped to the length otherwise,
    // when the length is known). Returns the position now in effect.
    double seek(double ms) override;
    boost::shared_ptr<media_data_timed<audio_data>> read(double ms) override;
    boost::shared_ptr<audio_format> format() override { return format_; }

    // Reads one packet of the file into the queue; false at the end.
    bool fetch_packet();
    // The next compressed packet of the stream, undecoded; empty at the end.
    boost::shared_ptr<media_packet> next_packet();

private:
    boost::shared_ptr<media_splitter> splitter_;
    boost::shared_ptr<decoder_info> codec_info_;
    boost::shared_ptr<audio_format> format_;
    boost::shared_ptr<audio_decoder> decoder_;
    boost::shared_ptr<audio_convert> convert_;
    int32_t audio_index_ = -1;
    packet_queue queue_;
    double position_ = 0;
    double duration_ = 0;
    bool end_of_file_ = false;
    bool loop_ = false;
    bool rewound_ = false;
    int samples_seen_ = 0;  // converter's count after the last packet was handed out
};

}  // namespace media
}  // namespace corvane
