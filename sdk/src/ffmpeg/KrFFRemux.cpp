#include "ffmpeg/KrFFRemux.h"

#include "KrEncoderRegistry.h"
#include "KrJobRegistry.h"
#include "KrThreadPool.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"
#include "KrVideoData.h"
#include "ffmpeg/KrFFInit.h"
#include "ffmpeg/KrFFInput.h"
#include "ffmpeg/KrFFMediaSplitter.h"
#include "ffmpeg/KrFFOutputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/bind/bind.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <memory>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

namespace corvane {
namespace media {

namespace {
const ffmpeg_initialiser ffmpeg_setup;

constexpr char kDefaultFormat[] = "mp4";
constexpr char kMetadataPrefix[] = "metadata:";

// Runs an action when its scope ends, however it ends.
class on_exit {
public:
    explicit on_exit(std::function<void()> action) : action_(std::move(action)) {}
    ~on_exit() {
        try {
            if (action_) action_();
        } catch (...) {
        }
    }
    on_exit(const on_exit&) = delete;
    on_exit& operator=(const on_exit&) = delete;

private:
    std::function<void()> action_;
};

std::string ff_error_text(int code) {
    char text[256] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// One input whose chosen stream is copied, and the copy loop's state for it.
struct copied_input {
    std::string path;
    boost::shared_ptr<AVFormatContext> context;
    int index = -1;
    AVStream* output = nullptr;
    bool video = false;
    bool stopped = true;
    bool pending = false;
    // Last decoding time stamp read, in the output stream's time base.
    int64_t last = 0;
    bool has_last = false;
    long written = 0;  // packets handed to the muxer
    boost::shared_ptr<AVPacket> packet;

    AVStream* stream() const { return context->streams[index]; }
    // The last decoding time stamp in seconds.
    double last_seconds() const { return static_cast<double>(last) * output->time_base.num / output->time_base.den; }
};

// X is ahead of Y when its last decoding time lies more than a second after Y's.
bool ahead(const copied_input& x, const copied_input& y) { return x.last_seconds() - y.last_seconds() > 1.0; }

void open_input(copied_input& input) {
    input.context = details::kr_av_open_input_file(input.path.c_str(), nullptr, nullptr);
    details::kr_av_find_stream_info(input.context.get());
    // Containers such as AVI store no presentation times; muxers such as Matroska need them.
    input.context->flags |= AVFMT_FLAG_GENPTS;
}

int find_video_stream(AVFormatContext* context) {
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index == AVERROR_DECODER_NOT_FOUND) {
        // Copying needs no decoder: take the last video stream there is.
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) index = static_cast<int>(i);
    }
    return index;
}

int find_audio_stream(AVFormatContext* context, int wanted) {
    if (wanted == remux::best_audio_stream) {
        const AVCodec* decoder = nullptr;
        return av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    }
    if (wanted == remux::first_audio_stream) {
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
        return -1;
    }
    if (wanted >= 0 && static_cast<unsigned>(wanted) < context->nb_streams &&
        context->streams[wanted]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        return wanted;
    return -1;
}

// The output stream of a copied input, with the input stream's codec parameters.
bool create_output_stream(AVFormatContext* out, copied_input& input) {
    input.output = avformat_new_stream(out, nullptr);
    if (!input.output) {
        log_failure(input.video ? "do_remux: can't create video stream" : "do_remux: can't create audio stream");
        return false;
    }
    const int copied = avcodec_parameters_copy(input.output->codecpar, input.stream()->codecpar);
    if (copied < 0) {
        log_failure(boost::format("do_remux: avcodec_parameters_copy %1%") % ff_error_text(copied));
        return false;
    }
    input.output->id = input.output->index;
    return true;
}

void copy_side_data(AVStream* output, const AVStream* input) {
    for (int i = 0; i < input->nb_side_data; ++i) {
        const AVPacketSideData& entry = input->side_data[i];
        uint8_t* data = av_stream_new_side_data(output, entry.type, entry.size);
        if (!data) KR_THROW(errors::bad_alloc());
        std::memcpy(data, entry.data, entry.size);
    }
}

// Parameters of a copied video or audio stream, as the output container needs them.
void set_up_copied_stream(const AVOutputFormat* format, AVStream* output, const AVStream* input) {
    copy_side_data(output, input);
    output->disposition = input->disposition;
    AVCodecParameters* par = output->codecpar;
    const AVCodecParameters* source = input->codecpar;

    // Keep the source's tag only where the container would read it as the same codec.
    par->codec_tag = 0;
    unsigned int tag = 0;
    if (!format->codec_tag || av_codec_get_id(format->codec_tag, source->codec_tag) == source->codec_id ||
        !av_codec_get_tag2(format->codec_tag, source->codec_id, &tag))
        par->codec_tag = source->codec_tag;

    // The source's time base, coarsened to the frame rate for containers of fixed frame rate.
    avformat_transfer_internal_stream_timing_info(format, output, input, AVFMT_TBCF_AUTO);
    output->time_base = av_stream_get_codec_timebase(output);

    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        if ((par->codec_id == AV_CODEC_ID_MP3 &&
             (par->block_align == 1 || par->block_align == 576 || par->block_align == 1152)) ||
            par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
        break;
    case AVMEDIA_TYPE_VIDEO: {
        const AVRational aspect = input->sample_aspect_ratio.num ? input->sample_aspect_ratio : source->sample_aspect_ratio;
        par->sample_aspect_ratio = aspect;
        output->sample_aspect_ratio = aspect;
        output->avg_frame_rate = input->avg_frame_rate;
        break;
    }
    default:
        break;
    }
}

void set_up_subtitle_stream(AVStream* output, const AVStream* input) {
    copy_side_data(output, input);
    output->disposition = input->disposition;
    output->time_base = AVRational{1, 1000};
    if (output->codecpar->width == 0) {
        output->codecpar->width = input->codecpar->width;
        output->codecpar->height = input->codecpar->height;
    }
}

// "metadata:title" = X gives the container the entry title = X; runs of ':' count as one.
void set_metadata(AVFormatContext* output, const boost::shared_ptr<media_settings>& settings) {
    if (!settings) return;
    for (const auto& entry : *settings) {
        if (entry.first.compare(0, sizeof(kMetadataPrefix) - 1, kMetadataPrefix) != 0) continue;
        std::vector<std::string> parts;
        boost::split(parts, entry.first, boost::is_any_of(":"), boost::token_compress_on);
        if (parts.size() < 2 || parts[1].empty()) continue;
        av_dict_set(&output->metadata, parts[1].c_str(), entry.second.c_str(), 0);
    }
}

enum class read_result { none, packet, failed };

// Reads the input's next packet of its chosen stream and retimes it for the output, unless the
// input is ahead (then it waits a round). End of input stops it; a read error fails the job.
read_result read_next(copied_input& input, const std::function<bool()>& is_ahead) {
    while (!is_ahead()) {
        bool end = false;
        boost::shared_ptr<AVPacket> packet;
        try {
            packet = details::kr_av_read_frame(input.context.get(), end);
        } catch (const media_splitter::error& e) {
            const int* code = boost::get_error_info<boost::errinfo_errno>(e);
            log_failure(boost::format("do_remux: can't read input %1%: %2%") % log_escaped(input.path) %
                        log_escaped(code ? ff_error_text(-*code) : std::string(e.what())));
            return read_result::failed;
        }
        if (end) {
            input.stopped = true;
            return read_result::none;
        }
        if (packet->stream_index != input.index) continue;

        av_packet_rescale_ts(packet.get(), input.stream()->time_base, input.output->time_base);
        if (packet->dts != AV_NOPTS_VALUE) {
            if (input.video) {
                // Muxers take only strictly increasing video decoding times.
                if (input.has_last ? packet->dts <= input.last : packet->dts < input.last)
                    packet->dts = input.last + 1;
                if (packet->pts == AV_NOPTS_VALUE || packet->pts < packet->dts) packet->pts = packet->dts;
            }
            input.last = packet->dts;
            input.has_last = true;
        }
        packet->stream_index = input.output->index;
        input.packet = packet;
        input.pending = true;
        return read_result::packet;
    }
    return read_result::none;
}

// FFmpeg's result of writing the pending packet (0 when there was none).
int write_pending(AVFormatContext* output, copied_input& input) {
    if (input.stopped || !input.pending) return 0;
    const int result = av_interleaved_write_frame(output, input.packet.get());
    if (result < 0) {
        log_failure(boost::format("do_remux: can't write packet %1%") % ff_error_text(result));
        return result;
    }
    ++input.written;
    return 0;
}

// The outcome of a failed write of the output: the folder or disk that refused it is named in
// the log, as the user must free space or choose another folder, not look at the source.
remux::State write_failure(const std::string& output, int result) {
    if (!details::kr_output_refused(result)) return remux::Failed;
    log_failure(details::kr_output_refusal(output, result));
    return remux::OutputFailed;
}

// Logs, runs do_remux and reports its State exactly once; mark_controller adds the running
// and finished marks of the asynchronous entries.
void run_body(const boost::shared_ptr<Controller::Impl>& controller, const remux::Input& input,
              const output_target& output, remux::Callback callback, boost::shared_ptr<media_settings> settings,
              boost::shared_ptr<video_data> cover, bool mark_controller) {
    const std::string description = remux::describe(input, output.path);
    log_info("Start remux: " + description);
    bool threw = false;
    bool reported = false;
    std::string failure;
    try {
        on_exit end_log([&description] { log_info("End remux: " + description); });
        const bool marks = mark_controller && controller;
        on_exit finished(marks ? std::function<void()>([controller] { controller->set_finished(); }) : nullptr);
        if (marks) controller->set_running();
        const remux::State state = remux::do_remux(controller, input, output, callback, settings, cover);
        reported = true;
        remux::notify(callback, state, state == remux::Finished ? 1.0 : 0.0);
    } catch (const std::exception& e) {
        threw = true;
        failure = e.what();
    } catch (...) {
        threw = true;
        failure = boost::current_exception_diagnostic_information();
    }
    if (!threw) return;
    log_failure(boost::format("Cannot remux: %1%. Exception occurred: %2%") % description % log_escaped(failure));
    // A callback that threw has had the job's one state already. An open that a cancel found
    // blocked and that failed since (its input cut off) ends the copy cancelled.
    if (!reported)
        remux::notify(callback, controller && controller->is_cancelled() ? remux::Cancelled : remux::Failed, 0.0);
}

}  // namespace

namespace remux {

std::string describe(const Input& input, const std::string& output) {
    std::string text = "<video: " + log_escaped(input.video) + "; audio: " + log_escaped(input.audio) + "; ";
    for (const auto& subtitle : input.subtitles) text += "subtitle: " + log_escaped(subtitle.first) + "; ";
    return text + "output: " + log_escaped(output) + "; >";
}

void notify(Callback callback, State state, double progress) {
    if (callback) callback(state, progress);
}

State do_remux(const boost::shared_ptr<Controller::Impl>& controller, const Input& input, const output_target& target,
               Callback, boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data>) {
    const std::string& output = target.path;
    // Looked at before every open and after every read: a read that a cancel found blocked (a
    // hung mount, a quiet FIFO) may come back with its input cut off, or ended, and nothing more
    // is opened or finished for a cancelled copy.
    const auto cancelled = [&controller] { return controller && controller->is_cancelled(); };
    if (cancelled()) return Cancelled;
    bool hasVideo = !input.video.empty();
    bool hasAudio = !input.audio.empty();
    std::string format_name = settings ? settings->get("output-format") : std::string();
    if (format_name.empty()) format_name = kDefaultFormat;

    copied_input video;
    video.path = input.video;
    video.video = true;
    if (hasVideo) {
        open_input(video);
        video.index = find_video_stream(video.context.get());
        if (video.index < 0) {
            log_failure("do_remux: can't find videoStream");
            return cancelled() ? Cancelled : Failed;
        }
    }
    copied_input audio;
    audio.path = input.audio;
    if (cancelled()) return Cancelled;
    if (hasAudio) {
        open_input(audio);
        audio.index = find_audio_stream(audio.context.get(), input.audioStream);
        if (audio.index < 0) {
            if (!input.audioOptional) {
                log_failure("do_remux: can't find audioStream");
                return cancelled() ? Cancelled : Failed;
            }
            hasAudio = false;
        }
    }

    const ContainerKind kind = container_kind(format_name);
    std::vector<boost::shared_ptr<details::SubtitleEncodingContext>> tracks;
    if (kind != Other) {
        // Subtitle pictures take the video's size; without a video the encoder gets none.
        const int width = hasVideo ? video.stream()->codecpar->width : 0;
        const int height = hasVideo ? video.stream()->codecpar->height : 0;
        for (const auto& subtitle : input.subtitles)
            tracks.push_back(boost::make_shared<details::SubtitleEncodingContext>(subtitle.first, subtitle.second,
                                                                                  width, height, kind));
    }

    const AVOutputFormat* format = av_guess_format(format_name.c_str(), nullptr, nullptr);
    if (!format) {
        log_failure("do_remux: can't find output format");
        return Failed;
    }
    AVFormatContext* allocated = nullptr;
    const int allocation = avformat_alloc_output_context2(&allocated, format, nullptr, nullptr);
    if (allocation < 0 || !allocated) {
        log_failure(boost::format("do_remux: can't find output format context %1%") % allocation);
        return Failed;
    }
    boost::shared_ptr<AVFormatContext> out(allocated, details::_AVOutputFormatContextDestruct());

    if (hasVideo && !create_output_stream(out.get(), video)) return Failed;
    if (hasAudio && !create_output_stream(out.get(), audio)) return Failed;
    for (const auto& track : tracks) track->add_stream(out.get());

    if (hasVideo) set_up_copied_stream(format, video.output, video.stream());
    if (hasAudio) set_up_copied_stream(format, audio.output, audio.stream());
    for (const auto& track : tracks)
        if (track->output_stream()) set_up_subtitle_stream(track->output_stream(), track->input_stream());

    set_metadata(out.get(), settings);

    if (const int opened = details::kr_open_output_file(out.get(), target); opened < 0) {
        log_failure(boost::format("do_remux: can't open output file %1%") % log_escaped(output));
        // Whatever the reason, an output that its opener did not hand over is the output's.
        if (target.opener) {
            log_failure(details::kr_output_refusal(output, opened));
            return OutputFailed;
        }
        return write_failure(output, opened);
    }
    if (const int header = details::kr_write_output_header(out.get()); header < 0) {
        log_failure("do_remux: can't write output file header");
        return write_failure(output, header);
    }

    // Copy loop: a round reads at most one packet of each input, the one that is more than a
    // second ahead waits, and every subtitle track handles one event.
    video.stopped = !hasVideo;
    audio.stopped = !hasAudio;
    auto video_ahead = [&] { return !audio.stopped && ahead(video, audio); };
    auto audio_ahead = [&] { return !video.stopped && ahead(audio, video); };
    bool subtitles_done = true;
    do {
        video.pending = audio.pending = false;
        if (cancelled()) return Cancelled;
        if ((!video.stopped && read_next(video, video_ahead) == read_result::failed) ||
            (!audio.stopped && read_next(audio, audio_ahead) == read_result::failed))
            return cancelled() ? Cancelled : Failed;
        if (const int written = write_pending(out.get(), video); written < 0) return write_failure(output, written);
        if (const int written = write_pending(out.get(), audio); written < 0) return write_failure(output, written);
        subtitles_done = true;
        for (const auto& track : tracks) {
            track->step(out.get());
            if (track->write_error() < 0) {
                log_failure(boost::format("do_remux: can't write packet %1%") % ff_error_text(track->write_error()));
                return write_failure(output, track->write_error());
            }
            subtitles_done = subtitles_done && track->finished();
        }
        video.packet.reset();
        audio.packet.reset();
    } while (!video.stopped || !audio.stopped || !subtitles_done);
    if (cancelled()) return Cancelled;

    if (hasAudio && !hasVideo && audio.written == 0) {
        // An audio copy without a single packet (a cut download) leaves no playable file.
        log_failure(boost::format("do_remux: the input gave no audio: %1%") % log_escaped(audio.path));
        return Failed;
    }
    const int trailer = av_write_trailer(out.get());
    if (trailer < 0) {
        log_failure(boost::format("do_remux: can't write output file trailer %1%") % ff_error_text(trailer));
        return write_failure(output, trailer);
    }
    {
        // Closing flushes what is still buffered: a full disk may show only here.
        const int closed = details::kr_close_output_file(out.get());
        if (closed < 0) {
            log_failure(boost::format("do_remux: can't close output file %1%: %2%") % log_escaped(output) %
                        ff_error_text(closed));
            return write_failure(output, closed);
        }
    }
    out.reset();
    return Finished;
}

void run(const boost::shared_ptr<Controller::Impl>& controller, const Input& input, const output_target& output,
         Callback callback, boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover) {
    run_body(controller, input, output, std::move(callback), std::move(settings), std::move(cover), false);
}

void run_job(const boost::shared_ptr<Controller::Impl>& controller, const Input& input, const output_target& output,
             Callback callback, boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover) {
    // Cancelled by the program's end while queued: logging may be gone already, so nothing is
    // touched but the callback.
    if (controller && controller->is_cancelled() && program_ending()) {
        try {
            notify(callback, Cancelled, 0.0);
        } catch (...) {
        }
        return;
    }
    std::unique_ptr<pool_turn> turn;
    if (controller) turn = std::make_unique<pool_turn>(controller, remux_pool());
    run_body(controller, input, output, std::move(callback), std::move(settings), std::move(cover), true);
}

void remux_audio(const boost::shared_ptr<Controller::Impl>& controller, const std::string& audio,
                 const output_target& output, Callback callback, boost::shared_ptr<media_settings> settings,
                 boost::shared_ptr<video_data> cover, int audio_stream) {
    const std::string description = "<audio: " + log_escaped(audio) + "; output: " + log_escaped(output.path) + "; >";
    log_info("Start remux: " + description);
    on_exit end_log([&description] { log_info("End remux: " + description); });
    Input input;
    input.audio = audio;
    input.audioStream = audio_stream;
    run(controller, input, output, boost::bind(&notify, callback, boost::placeholders::_1, boost::placeholders::_2),
        std::move(settings), std::move(cover));
}

thread_pool& remux_pool() {
    static thread_pool pool(job_pool_size());
    static const cancel_jobs_at_exit cancel_first(pool);
    static const bool status_kept = (keep_exit_status(), true);
    (void)status_kept;
    return pool;
}

namespace {
boost::shared_ptr<Controller> post_job(const Input& input, const std::string& output, Callback callback,
                                       boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover) {
    const auto impl = boost::make_shared<Controller::Impl>();
    remux_pool().post(register_job(impl, boost::bind(&run_job, impl, input, output,
                                                     Callback(boost::bind(&notify, callback, boost::placeholders::_1,
                                                                          boost::placeholders::_2)),
                                                     settings, cover)));
    return boost::make_shared<Controller>(impl);
}
}  // namespace

boost::shared_ptr<Controller> remux_audio_async(const std::string& audio, const std::string& output,
                                                Callback callback, boost::shared_ptr<media_settings> settings,
                                                boost::shared_ptr<video_data> cover) {
    Input input;
    input.audio = audio;
    return post_job(input, output, std::move(callback), std::move(settings), std::move(cover));
}

boost::shared_ptr<Controller> remux_async(const std::string& video, const std::string& audio,
                                          const std::string& output, Callback callback,
                                          boost::shared_ptr<media_settings> settings) {
    Input input;
    input.video = video;
    input.audio = audio;
    return post_job(input, output, std::move(callback), std::move(settings), boost::shared_ptr<video_data>());
}

boost::shared_ptr<Controller> remux_async(const std::string& video, const std::string& audio,
                                          const std::vector<std::pair<std::string, std::string>>& subtitles,
                                          const std::string& output, boost::shared_ptr<media_settings> settings,
                                          Callback callback, bool audioOptional) {
    Input input;
    input.video = video;
    input.audio = audio;
    input.subtitles = subtitles;
    input.audioOptional = audioOptional;
    return post_job(input, output, std::move(callback), std::move(settings), boost::shared_ptr<video_data>());
}

}  // namespace remux
}  // namespace media
}  // namespace corvane
