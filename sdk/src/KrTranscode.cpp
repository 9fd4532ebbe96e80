#include "KrTranscode.h"

#include "KrAudioEncoderCreate.h"
#include "KrAudioTrackFile.h"
#include "KrCoverArt.h"
#include "KrMediaMuxerCreate.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"
#include "ffmpeg/KrFFOutputFile.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane {
namespace media {
namespace {

const double kBlockMs = 1000.0;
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

boost::shared_ptr<media_muxer> create_output_muxer(const output_target& output,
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

struct transcoding::state {
    boost::shared_ptr<Controller::Impl> controller;
    std::string input;
    output_target output;
    std::string description;
    conversion_callback callback;
    boost::shared_ptr<media_settings> settings;
    boost::shared_ptr<video_data> given_cover;
    audio_source_info probe;

    bool opened = false;
    // Made by the first step, in this order, and let go of in the reverse one.
    std::unique_ptr<audio_track_file> track;
    double duration = 0;
    boost::shared_ptr<audio_encoder_queue> encoder;
    cover_art picture;
    boost::shared_ptr<media_muxer> muxer;
    double converted = 0;
    bool any_audio = false;

    boost::optional<unsigned> open();
    boost::optional<unsigned> convert_block();
    unsigned failure(const char* what);
    // Looked at after every read of the input: a read that a cancel found blocked (a hung
    // mount, a quiet FIFO) and that came back since may have come back with the input cut off,
    // and nothing more is opened for a cancelled conversion.
    bool cancelled() const { return controller && controller->is_cancelled(); }
};

boost::optional<unsigned> transcoding::state::open() {
    if (!settings) settings = media_settings::create();
    apply_preset(settings);
    if (settings->get_bool("same-audio-bitrate", false) && probe.has_audio)
        settings->set<int>("audio-bitrate", std::min(probe.bit_rate, kMaxKeptBitrate));

    track = std::make_unique<audio_track_file>(input, nullptr, false);
    if (cancelled()) return static_cast<unsigned>(Cancelled);
    const boost::shared_ptr<audio_format> format = track->format();
    duration = track->duration();

    encoder = create_audio_encoder("corvane/ffmpeg", format.get(), media_settings::copy(settings));
    // Cancelled while the encoder was made: neither the input is opened again, for the cover
    // (on a hung mount that open would wait for good), nor the output.
    if (cancelled()) return static_cast<unsigned>(Cancelled);
    if (settings->get_bool("embed-cover", false)) {
        // Opens the input again, for a frame of its video.
        picture = prepare_cover(input, given_cover);
        if (cancelled()) return static_cast<unsigned>(Cancelled);
    }
    muxer = create_output_muxer(output, encoder, picture.encoder, settings);
    if (!encoder) return failure("Cannot create audio encoder");
    if (!muxer) return failure("Cannot create media muxer");

    encoder->open();
    // A cover the picture encoder refuses leaves a muxer made for audio alone.
    if (picture.encoder && !open_cover(picture, input)) muxer = create_output_muxer(output, encoder, {}, settings);

    auto metadata = media_settings::create();
    for (const auto& entry : *settings)
        if (boost::algorithm::starts_with(entry.first, "metadata:")) metadata->set(entry.first, entry.second);
    muxer->set_metadata(metadata);
    muxer->open();

    if (picture.encoder) write_cover(picture, *muxer);
    return boost::none;
}

boost::optional<unsigned> transcoding::state::convert_block() {
    const auto block = track->read(kBlockMs);
    // A cancelled conversion whose read was cut off (see cancelled) is not finished by the end
    // of data that the cut brought.
    if (cancelled()) return static_cast<unsigned>(Cancelled);
    // A cut download or an empty track: a file without a sample is no conversion.
    if (!block && !any_audio) return failure("The input gave no audio");
    if (!block) {
        // The codec still holds the partial last frame and its delayed packets: the first
        // flush encodes the remainder, the second drains the codec.
        encoder->flush();
        drain(*encoder, *muxer);
        encoder->flush();
        drain(*encoder, *muxer);
        muxer->close();
        return static_cast<unsigned>(Finished);
    }
    any_audio = true;
    converted += block->duration;
    if (duration > 0) callback(Progress, converted / duration);
    encoder->send_audio(block);
    drain(*encoder, *muxer);
    return boost::none;
}

unsigned transcoding::state::failure(const char* what) {
    log_message(kWarning, boost::format("Cannot convert %1%. %2%") % description % what);
    return Failed;
}

transcoding::transcoding(boost::shared_ptr<Controller::Impl> controller, const audio_source_info& probe,
                         const std::string& input, const output_target& output, conversion_callback callback,
                         boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover)
    : state_(new state{std::move(controller), input, output, {}, std::move(callback), std::move(settings),
                       std::move(cover), probe, false}) {}

transcoding::~transcoding() = default;

boost::optional<unsigned> transcoding::step() {
    state& s = *state_;
    try {
        if (!s.opened) {
            s.opened = true;
            s.description = describe_conversion(s.input, s.output.path);
            return s.open();
        }
        return s.convert_block();
    } catch (...) {
        try {
            log_message(kWarning, boost::format("Cannot convert %1%. Error: %2%") % s.description %
                                      log_escaped(boost::current_exception_diagnostic_information(true)));
        } catch (...) {
        }
        // A read that a cancel found blocked, failed since (its input cut off): cancelled.
        if (s.cancelled()) return static_cast<unsigned>(Cancelled);
        // The output's folder or disk refused the data: the user must free space or choose
        // another folder, so it is told apart from a failure of the media.
        try {
            throw;
        } catch (const media_muxer::error& e) {
            const int* code = boost::get_error_info<boost::errinfo_errno>(e);
            // Whatever the reason, an output that its opener did not hand over is the output's.
            const bool not_handed_over = s.output.opener && dynamic_cast<const media_muxer::error_create_file*>(&e);
            if (code && (details::kr_output_refused(-*code) || not_handed_over)) {
                try {
                    log_message(kWarning, details::kr_output_refusal(s.output.path, -*code));
                } catch (...) {
                }
                return static_cast<unsigned>(OutputFailed);
            }
        } catch (...) {
        }
        return static_cast<unsigned>(Failed);
    }
}

unsigned transcode_audio(const boost::shared_ptr<Controller::Impl>& controller, const audio_source_info& probe,
                         const std::string& input, const output_target& output, const conversion_callback& callback,
                         boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover) {
    transcoding steps(controller, probe, input, output, callback, std::move(settings), std::move(cover));
    for (;;) {
        if (controller->is_cancelled()) return Cancelled;
        if (const auto result = steps.step()) return *result;
    }
}

}  // namespace media
}  // namespace corvane
