#include "KrTranscode.h"

#include "KrAudioEncoderCreate.h"
#include "KrAudioTrackFile.h"
#include "KrCoverArt.h"
#include "KrMediaMuxerCreate.h"
#include "KrLogText.h"
#include "KrThreadPool.h"
#include "KrTrivialLog.h"
#include "ffmpeg/KrFFOutputFile.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace corvane {
namespace media {
namespace {

const double kBlockMs = 1000.0;
const auto kPausePoll = std::chrono::milliseconds(100);
const int kDefaultBitrate = 192000;
const int kMaxKeptBitrate = 360000;
const int kWarning = 3;

struct preset_defaults {
    const char* codec;
    const char* format;
    bool cover_allowed;
};

preset_defaults defaults_for(PresetKind kind) {
    switch (kind) {
    case Ogg:
        return {"vorbis", "ogg", false};
    case M4a:
        return {"aac", "ipod", false};
    case Mp3:
    case Unlisted:
    default:
        return {"libmp3lame", "mp3", true};
    }
}

// Every packet the encoder has ready goes to stream 0.
void drain(audio_encoder_queue& encoder, media_muxer& muxer) {
    while (const auto packet = encoder.receive_packet()) muxer.write_packet(packet, 0);
}

}  // namespace

pause_outcome pause_wait(Controller::Impl& controller, const conversion_callback& callback) {
    callback(Paused, 0.0);
    // A paused job keeps its thread but not its turn: the pool runs a queued job meanwhile.
    const thread_pool::worker_loan loan;
    for (;;) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + kPausePoll);
        if (controller.is_cancelled()) return pause_outcome::cancelled;
        if (controller.take_resume_request()) {
            callback(Resumed, 1.0);
            return pause_outcome::resumed;
        }
    }
}

void apply_preset(boost::shared_ptr<media_settings> settings) {
    if (!settings || !settings->has("preset")) return;
    const PresetKind kind = find_preset(settings->get("preset"));
    const preset_defaults row = defaults_for(kind);
    if (!settings->has("audio-codec")) settings->set("audio-codec", row.codec);
    if (!settings->has("media-format")) settings->set("media-format", std::string("ffmpeg/") + row.format);
    const bool cover = row.cover_allowed && settings->get_bool("embed-cover", false);
    settings->set("embed-cover", cover ? "1" : "0");
    if (!settings->has("audio-bitrate")) settings->set<int>("audio-bitrate", kDefaultBitrate);
}

boost::shared_ptr<media_muxer> create_output_muxer(const std::string& output,
                                                   const boost::shared_ptr<audio_encoder_queue>& audio,
                                                   const boost::shared_ptr<video_encoder_queue>& video,
                                                   boost::shared_ptr<media_settings> settings) {
    if (!audio) return {};
    std::vector<void*> contexts{audio->codec_context()};
    if (video) contexts.push_back(video->codec_context());
    const std::string name = settings ? settings->get("media-format") : std::string();
    return media_muxer_creator::create(name, output, contexts);
}

std::string describe_conversion(const std::string& input, const std::string& output) {
    return (boost::format("<input: %1%; output: %2%>") % log_escaped(input) % log_escaped(output)).str();
}

unsigned transcode_audio(const boost::shared_ptr<Controller::Impl>& controller, const audio_source_info& probe,
                         const std::string& input, const std::string& output, const conversion_callback& callback,
                         boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover) {
    std::string description;
    try {
        description = describe_conversion(input, output);

        if (controller->is_cancelled()) return Cancelled;
        if (controller->take_pause_request() && pause_wait(*controller, callback) == pause_outcome::cancelled)
            return Cancelled;

        if (!settings) settings = media_settings::create();
        apply_preset(settings);
        if (settings->get_bool("same-audio-bitrate", false) && probe.has_audio)
            settings->set<int>("audio-bitrate", std::min(probe.bit_rate, kMaxKeptBitrate));

        audio_track_file track(input, nullptr, false);
        const boost::shared_ptr<audio_format> format = track.format();
        const double duration = track.duration();

        const auto encoder = create_audio_encoder("corvane/ffmpeg", format.get(), media_settings::copy(settings));
        cover_art picture;
        if (settings->get_bool("embed-cover", false)) picture = prepare_cover(input, cover);
        auto muxer = create_output_muxer(output, encoder, picture.encoder, settings);
        if (!encoder) {
            log_message(kWarning, boost::format("Cannot convert %1%. Cannot create audio encoder") % description);
            return Failed;
        }
        if (!muxer) {
            log_message(kWarning, boost::format("Cannot convert %1%. Cannot create media muxer") % description);
            return Failed;
        }

        encoder->open();
        // A cover the picture encoder refuses leaves a muxer made for audio alone.
        if (picture.encoder && !open_cover(picture, input)) muxer = create_output_muxer(output, encoder, {}, settings);

        auto metadata = media_settings::create();
        for (const auto& entry : *settings)
            if (boost::algorithm::starts_with(entry.first, "metadata:")) metadata->set(entry.first, entry.second);
        muxer->set_metadata(metadata);
        muxer->open();

        if (picture.encoder) write_cover(picture, *muxer);

        double converted = 0;
        bool any_audio = false;
        for (;;) {
            if (controller->is_cancelled()) return Cancelled;
            if (controller->take_pause_request() && pause_wait(*controller, callback) == pause_outcome::cancelled)
                return Cancelled;

            const auto block = track.read(kBlockMs);
            if (!block && !any_audio) {
                // A cut download or an empty track: a file without a sample is no conversion.
                log_message(kWarning, boost::format("Cannot convert %1%. The input gave no audio") % description);
                return Failed;
            }
            if (!block) {
                // The codec still holds the partial last frame and its delayed packets: the
                // first flush encodes the remainder, the second drains the codec.
                encoder->flush();
                drain(*encoder, *muxer);
                encoder->flush();
                drain(*encoder, *muxer);
                muxer->close();
                return Finished;
            }
            any_audio = true;
            converted += block->duration;
            if (duration > 0) callback(Progress, converted / duration);
            encoder->send_audio(block);
            drain(*encoder, *muxer);
        }
    } catch (...) {
        try {
            log_message(kWarning, boost::format("Cannot convert %1%. Error: %2%") % description %
                                      log_escaped(boost::current_exception_diagnostic_information(true)));
        } catch (...) {
        }
        // The output's folder or disk refused the data: the user must free space or choose
        // another folder, so it is told apart from a failure of the media.
        try {
            throw;
        } catch (const media_muxer::error& e) {
            const int* code = boost::get_error_info<boost::errinfo_errno>(e);
            if (code && details::kr_output_refused(-*code)) {
                try {
                    log_message(kWarning, details::kr_output_refusal(output, -*code));
                } catch (...) {
                }
                return OutputFailed;
            }
        } catch (...) {
        }
        return Failed;
    }
}

void transcode(const boost::shared_ptr<Controller::Impl>& controller, const audio_source_info& probe,
               const std::string& input, const std::string& output, const conversion_callback& callback,
               boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover) {
    const unsigned result = transcode_audio(controller, probe, input, output, callback, std::move(settings),
                                            std::move(cover));
    callback(static_cast<int>(result), result == Finished ? 1.0 : 0.0);
}

}  // namespace media
}  // namespace corvane
