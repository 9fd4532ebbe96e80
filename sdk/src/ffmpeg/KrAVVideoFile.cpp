/*
 * Demuxes a media file and serves its pictures and its sound as two pull sources that share one
 * splitter. A read on either source takes a packet from that source's queue; when the queue is
 * empty, packets are fetched from the file and sorted into both queues until a fitting one turns
 * up. The packet is then decoded, converted to the fixed output format and returned with its time.
 * A seek clears the queues, resets the decoders and leaves a target for each source, and the next
 * read of that source drops what lies before it.
 */
#include "ffmpeg/KrAVVideoFile.h"

#include "KrAudioConvert.h"
#include "KrCommonPacket.h"
#include "KrDecoderInfo.h"
#include "KrMediaSplitter.h"
#include "KrPictureConvert.h"
#include "KrPullSource.h"
#include "KrStreamInfo.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvane {
namespace media {

namespace {
constexpr int kOutputWidth = 640;
// Also the rate at which the time to drop after a seek is turned into samples, so it must stay the
// rate of audio_format_.
constexpr int kOutputSampleRate = 44100;
constexpr uint64_t kStereoLayout = 3;  // front left and right
constexpr int kBicubic = 4;
// Marks that no seek is pending. It is compared for exact equality, so a target is cleared by
// assigning this very constant.
constexpr double kNoTarget = -1e300;
}  // namespace

class av_video_file_impl;

// Keeps no stream state of its own: the calls go to the owner, so that both sources work on the
// same file position and end flag.
class av_video_file_audio_source : public audio_source {
public:
    explicit av_video_file_audio_source(av_video_file_impl* owner) : owner_(owner) {}
    double duration() override;
    double position() override;
    double skip(double ms) override;
    void set_enabled(bool on) override;
    bool is_enabled() override;
    boost::shared_ptr<media_data_timed<audio_data>> read(double ms) override;
    boost::shared_ptr<audio_format> format() override;

private:
    // Not owned. The owner holds this source in a unique_ptr, so the pointer stays valid for the
    // source's whole life.
    av_video_file_impl* const owner_;
};

class av_video_file_video_source : public video_source {
public:
    explicit av_video_file_video_source(av_video_file_impl* owner) : owner_(owner) {}
    double duration() override;
    double position() override;
    double skip(double ms) override;
    void set_enabled(bool on) override;
    bool is_enabled() override;
    boost::shared_ptr<media_data_timed<video_data>> read() override;
    boost::shared_ptr<video_format> format() override;
    double frame_rate() override;

private:
    av_video_file_impl* const owner_;
};

// The sources are friends because they read positions, durations and flags straight from the
// private fields. A source object exists only after its decoder and converter were created, which
// is why the read and enable methods use those without a null check.
class av_video_file_impl : public av_source::Impl {
    friend class av_video_file_audio_source;
    friend class av_video_file_video_source;

public:
    explicit av_video_file_impl(const char* path) {
        splitter_ = create_media_splitter(path);
        // A negative index means that there is no such stream: the open method returns at once and
        // the source pointer stays null.
        open_video(kr_find_stream(*splitter_, 0));
        open_audio(kr_find_stream(*splitter_, 1));
        end_of_file_ = false;
    }

    ~av_video_file_impl() override {
        video_queue_.clear();
        audio_queue_.clear();
        video_source_.reset();
        audio_source_.reset();
    }

    video_source* video() override { return video_source_.get(); }
    audio_source* audio() override { return audio_source_.get(); }

    double seek(double ms) override {
        video_queue_.clear();
        audio_queue_.clear();
        // Codecs and the resampler still hold sound and pictures of the old position: without
        // a reset they would come out first, stamped with times of the new one.
        if (video_decoder_) video_decoder_->reset();
        if (audio_decoder_) {
            audio_decoder_->reset();
            // The resampler is replaced as a whole. open_audio sets both formats together with the
            // decoder, so they are present here.
            audio_convert_ = create_audio_convert(audio_format_.get(), audio_stream_format_.get());
        }
        const auto general = splitter_->file_info();
        const AVRational time_base = general ? general->time_base() : AVRational{0, 1};
        if (time_base.num != 0) {
            // The key frame at or before the target, so that every time inside the file can be
            // reached; what lies before the target is decoded and dropped.
            splitter_->seek_before(kr_ms_to_timestamp(ms, time_base));
            // Two separate targets, because the sources are read independently and each clears its
            // own once it has caught up.
            video_target_ = ms;
            audio_target_ = ms;
        }
        audio_position_ = ms;
        // Without this, fetch_packet would go on refusing to read once the end had been reached.
        end_of_file_ = false;
        return ms;
    }

    void set_settings(boost::shared_ptr<media_settings>) override {}

    // Moves one packet from the file into the queue of its (enabled) source; false at the end.
    bool fetch_packet() {
        // The end is latched: the splitter is not asked again until a seek clears the flag.
        if (end_of_file_) return false;
        auto packet = splitter_->read_packet();
        if (!packet) {
            end_of_file_ = true;
            return false;
        }
        const int index = packet->stream_index();
        // Packets of other streams or of a disabled source are dropped here, still with a true
        // result, so that next_packet goes on to the following one.
        if (index == video_index_ && video_enabled_)
            video_queue_.push(std::move(packet));
        else if (index == audio_index_ && audio_enabled_)
            audio_queue_.push(std::move(packet));
        return true;
    }

private:
    // Each early return leaves the index at -1, the enabled flag false and the source null, so the
    // file counts as having no pictures. Those three are set last, once the converter and the
    // decoder exist.
    void open_video(int index) {
        if (index < 0) return;
        const auto stream = splitter_->get_stream_info(static_cast<unsigned>(index));
        const auto info = boost::dynamic_pointer_cast<video_decoder_info>(stream->decoder_info());
        // A stream without a known picture size cannot be scaled: the file plays as sound only.
        if (!info || info->width() <= 0 || info->height() <= 0) return;
        // Keeps the aspect ratio, rounded down: 1280x720 gives 640 / 1280 * 720 = 360, and
        // 1280x533 gives 266.5, cut to 266. The division is done in double because an integer
        // quotient would be 0 for sources wider than 640. The lower bound of 1 covers very flat
        // pictures such as 1280x1, where 0.5 is cut to 0.
        const int height = std::max(1, static_cast<int>(std::trunc(static_cast<double>(kOutputWidth) /
                                                                   info->width() * info->height())));
        try {
            picture_convert_ = create_picture_convert(info->width(), info->height(), info->pixel_format(),
                                                      kOutputWidth, height, kr_pix_fmt_rgb24, kBicubic);
        } catch (const picture_convert::error&) {
            // Nor can a picture whose format is unknown (the demuxer could not tell it).
            return;
        }
        video_decoder_ = create_video_decoder(info.get());
        if (!video_decoder_) {
            picture_convert_.reset();
            return;
        }
        video_format_ = create_video_format(kOutputWidth, height, kr_pix_fmt_rgb24);
        video_duration_ = kr_stream_duration_ms(*stream);
        const AVRational rate = stream->frame_rate();
        // A rate of 30000/1001 gives about 29.97; a zero denominator is reported as 0.
        frame_rate_ = rate.den != 0 ? static_cast<double>(rate.num) / rate.den : 0;
        video_index_ = index;
        video_source_.reset(new av_video_file_video_source(this));
        video_enabled_ = true;
    }

    void open_audio(int index) {
        if (index < 0) return;
        const auto stream = splitter_->get_stream_info(static_cast<unsigned>(index));
        const auto info = boost::dynamic_pointer_cast<audio_decoder_info>(stream->decoder_info());
        if (!info) return;
        audio_decoder_ = create_audio_decoder(info.get());
        if (!audio_decoder_) return;
        // The stream format describes what goes into the converter, audio_format_ what callers
        // get. Both are kept because seek needs them to build a new converter.
        audio_stream_format_ = create_audio_format(info.get());
        audio_format_ = create_audio_format(kOutputSampleRate, kr_sample_fmt_s16, 2, kStereoLayout);
        audio_convert_ = create_audio_convert(audio_format_.get(), audio_stream_format_.get());
        audio_duration_ = kr_stream_duration_ms(*stream);
        audio_index_ = index;
        audio_source_.reset(new av_video_file_audio_source(this));
        audio_enabled_ = true;
    }

    // Returns the next queued packet, or reads on in the file until one for this queue arrives.
    // Packets of the other enabled source met on the way wait in its queue, so the two can be read
    // at different speeds. Empty only when the queue is empty and the file has ended.
    boost::shared_ptr<media_packet> next_packet(packet_queue& queue) {
        for (;;) {
            if (auto packet = queue.try_pop()) return packet;
            if (!fetch_packet()) return boost::shared_ptr<media_packet>();
        }
    }

    // After a seek: decodes from the key frame before the target and drops the sound that lies
    // before the target, also the first part of the block that holds it.
    void drop_audio_before_target() {
        const double target = audio_target_;
        // Cleared up front, so that reaching the end of the file while dropping does not leave the
        // target pending.
        audio_target_ = kNoTarget;
        for (;;) {
            const auto packet = next_packet(audio_queue_);
            if (!packet) return;
            const auto decoded = audio_decoder_->decode_timed(packet);
            if (!decoded || !decoded->data || decoded->data->sample_count() == 0) continue;
            // A block that ends exactly at the target is dropped whole.
            if (decoded->time + decoded->duration <= target) continue;
            audio_convert_->push_back(decoded->data.get());
            // With a target of 1000 and a block from 980 to 1020, early is 20 ms, which makes 20 *
            // 44100 / 1000 = 882 samples. The cut is made after conversion, hence the output rate.
            // The minimum is needed because a resampler may have put out fewer samples than that
            // so far. A block that starts at or after the target loses nothing.
            const double early = target - decoded->time;
            if (early > 0) {
                const int samples = std::min(audio_convert_->sample_count(),
                                             static_cast<int>(std::lround(early * kOutputSampleRate / 1000.0)));
                if (samples > 0) audio_convert_->pop(samples);
            }
            return;
        }
    }

    boost::shared_ptr<media_data_timed<audio_data>> read_audio(double ms) {
        if (!audio_enabled_) return boost::shared_ptr<media_data_timed<audio_data>>();
        // Has to come before the chunk is read: it leaves the rest of the block that holds the
        // target in the converter, where the chunk continues from.
        if (audio_target_ != kNoTarget) drop_audio_before_target();
        return kr_read_audio_chunk(
            ms, *audio_decoder_, *audio_convert_, [this] { return next_packet(audio_queue_); }, audio_position_);
    }

    // Decodes until one picture is ready. A packet that yields no picture is not the end, since
    // codecs that reorder pictures may need several packets first; only a missing packet ends the
    // loop empty-handed.
    boost::shared_ptr<media_data_timed<video_data>> read_video() {
        if (!video_enabled_) return boost::shared_ptr<media_data_timed<video_data>>();
        for (;;) {
            const auto packet = next_packet(video_queue_);
            if (!packet) return boost::shared_ptr<media_data_timed<video_data>>();
            const auto decoded = video_decoder_->decode_timed(packet);
            if (!decoded || !decoded->data) continue;
            // Pictures that end before a seek's target only lead up to it.
            if (video_target_ != kNoTarget) {
                // With a target of 1000, a picture at 960 lasting 40 ends at 1000 and is dropped,
                // while one at 980 lasting 40 covers the target and is kept.
                if (decoded->time + decoded->duration <= video_target_) continue;
                video_target_ = kNoTarget;
            }
            // Done after the target test, so that dropped pictures are decoded but not scaled.
            auto picture = picture_convert_->convert(decoded->data);
            video_position_ = decoded->time;
            return boost::make_shared<media_data_timed<video_data>>(std::move(picture), decoded->duration,
                                                                    decoded->time);
        }
    }

    // Pictures cannot be split, so the skip runs to the end of the picture that reaches ms: 100 ms
    // at 40 ms a picture reads three, or 120 ms. The result is the start time of the last picture
    // read, not its end.
    double skip_video(double ms) {
        double skipped = 0;
        while (skipped < ms) {
            const auto picture = read_video();
            if (!picture) break;
            skipped += picture->duration;
        }
        return video_position_;
    }

    void enable_audio(bool on) {
        // Only the change from off to on resets. While the stream was off, fetch_packet dropped
        // its packets, so neither the queued ones nor the decoder's state join up with what comes
        // next.
        if (!audio_enabled_ && on) {
            audio_queue_.clear();
            audio_decoder_->reset();
        }
        audio_enabled_ = on;
    }

    void enable_video(bool on) {
        if (!video_enabled_ && on) {
            video_decoder_->reset();
            video_queue_.clear();
        }
        video_enabled_ = on;
    }

    boost::shared_ptr<media_splitter> splitter_;
    boost::shared_ptr<video_format> video_format_;
    boost::shared_ptr<audio_format> audio_format_;
    boost::shared_ptr<audio_format> audio_stream_format_;
    boost::shared_ptr<audio_decoder> audio_decoder_;
    boost::shared_ptr<video_decoder> video_decoder_;
    boost::shared_ptr<picture_convert> picture_convert_;
    boost::shared_ptr<audio_convert> audio_convert_;
    int audio_index_ = -1;
    int video_index_ = -1;
    std::unique_ptr<av_video_file_video_source> video_source_;
    std::unique_ptr<av_video_file_audio_source> audio_source_;
    packet_queue video_queue_;
    packet_queue audio_queue_;
    // Start time of the picture last returned by read_video, in milliseconds.
    double video_position_ = 0;
    double audio_position_ = 0;
    bool video_enabled_ = false;
    bool audio_enabled_ = false;
    double video_duration_ = 0;
    double audio_duration_ = 0;
    double frame_rate_ = 0;
    bool end_of_file_ = false;
    // The time a seek asked for, until each source has dropped what lies before it.
    double video_target_ = kNoTarget;
    double audio_target_ = kNoTarget;
};

double av_video_file_audio_source::duration() { return owner_->audio_duration_; }
double av_video_file_audio_source::position() { return owner_->audio_position_; }
// Decodes a chunk and throws it away, so skipping costs as much as reading; a disabled source does
// not move.
double av_video_file_audio_source::skip(double ms) {
    owner_->read_audio(ms);
    return owner_->audio_position_;
}
void av_video_file_audio_source::set_enabled(bool on) { owner_->enable_audio(on); }
bool av_video_file_audio_source::is_enabled() { return owner_->audio_enabled_; }
boost::shared_ptr<media_data_timed<audio_data>> av_video_file_audio_source::read(double ms) {
    return owner_->read_audio(ms);
}
boost::shared_ptr<audio_format> av_video_file_audio_source::format() { return owner_->audio_format_; }

double av_video_file_video_source::duration() { return owner_->video_duration_; }
double av_video_file_video_source::position() { return owner_->video_position_; }
double av_video_file_video_source::skip(double ms) { return owner_->skip_video(ms); }
void av_video_file_video_source::set_enabled(bool on) { owner_->enable_video(on); }
bool av_video_file_video_source::is_enabled() { return owner_->video_enabled_; }
boost::shared_ptr<media_data_timed<video_data>> av_video_file_video_source::read() { return owner_->read_video(); }
boost::shared_ptr<video_format> av_video_file_video_source::format() { return owner_->video_format_; }
double av_video_file_video_source::frame_rate() { return owner_->frame_rate_; }

// The base class takes over the raw pointer and deletes it through the virtual destructor of Impl.
av_video_file::av_video_file(const char* path) : av_source(new av_video_file_impl(path)) {}

}  // namespace media
}  // namespace corvane
