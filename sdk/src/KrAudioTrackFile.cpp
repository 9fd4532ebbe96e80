#include "KrAudioTrackFile.h"

#include "KrCommonPacket.h"
#include "KrDecoderInfo.h"
#include "KrMediaSplitter.h"
#include "KrStreamInfo.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace media {

audio_track_file::audio_track_file(const std::string& path, const audio_format* output, bool loop) : loop_(loop) {
    try {
        splitter_ = create_media_splitter(path.c_str());
        audio_index_ = kr_find_stream(*splitter_, 1);
        if (audio_index_ < 0) KR_THROW(error("no audio"));

        const auto stream = splitter_->get_stream_info(static_cast<unsigned>(audio_index_));
        codec_info_ = stream->decoder_info();
        const auto* info = dynamic_cast<const audio_decoder_info*>(codec_info_.get());
        if (!info) KR_THROW(error("no audio"));
        decoder_ = create_audio_decoder(info);
        if (!decoder_) KR_THROW(decoder::create_error());
        const auto stream_format = create_audio_format(info);
        format_ = output ? output->clone() : stream_format->clone();
        convert_ = create_audio_convert(format_.get(), stream_format.get());
        duration_ = kr_stream_duration_ms(*stream);
    } catch (const media_splitter::error&) {
        KR_THROW(error("media_splitter fail"));
    }
}

audio_track_file::~audio_track_file() { queue_.clear(); }

bool audio_track_file::fetch_packet() {
    for (;;) {
        if (end_of_file_) return false;
        auto packet = splitter_->read_packet();
        if (packet) {
            if (packet->stream_index() == audio_index_) queue_.push(std::move(packet));
            return true;
        }
        // A file that gives no sample between a rewind and its end would loop for ever:
        // packets alone (other streams, undecodable ones) do not count.
        if (!loop_ || rewound_) {
            end_of_file_ = true;
            return false;
        }
        splitter_->seek(0);
        rewound_ = true;
    }
}

boost::shared_ptr<media_packet> audio_track_file::next_packet() {
    for (;;) {
        if (auto packet = queue_.try_pop()) return packet;
        if (!fetch_packet()) return boost::shared_ptr<media_packet>();
    }
}

boost::shared_ptr<media_data_timed<audio_data>> audio_track_file::read(double ms) {
    return kr_read_audio_chunk(
        ms, *decoder_, *convert_,
        [this] {
            // Samples that arrived since the last packet show that the file still gives sound.
            if (convert_->sample_count() > samples_seen_) rewound_ = false;
            auto packet = next_packet();
            samples_seen_ = convert_->sample_count();
            return packet;
        },
        position_);
}

double audio_track_file::skip(double ms) {
    read(ms);
    return position_;
}

double audio_track_file::seek(double ms) {
    queue_.clear();
    convert_->pop(convert_->sample_count());
    // A fresh decoder keeps nothing of the old position.
    decoder_ = create_audio_decoder(static_cast<const audio_decoder_info*>(codec_info_.get()));

    const auto general = splitter_->file_info();
    const AVRational time_base = general ? general->time_base() : AVRational{0, 1};

    double target = std::max(0.0, ms);
    if (loop_ && duration_ > 0) {
        target -= duration_ * std::trunc(target / duration_);
    } else if (duration_ > 0 && target > duration_) {
        // An unknown length (0) clamps nothing: the demuxer stops at the real end.
        target = duration_;
        ms = duration_;
    }
    if (time_base.num == 0) return 0;

    position_ = ms;
    splitter_->seek(kr_ms_to_timestamp(target, time_base));
    // The track is readable again from the new position, also after it had ended.
    end_of_file_ = false;
    rewound_ = false;
    samples_seen_ = 0;
    return ms;
}

}  // namespace media
}  // namespace corvane
