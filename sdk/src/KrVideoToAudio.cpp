#include "KrVideoToAudio.h"

#include "KrEncoderRegistry.h"
#include "KrJobRegistry.h"
#include "KrSourceProbe.h"
#include "KrThreadPool.h"
#include "KrTranscode.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"
#include "ffmpeg/KrFFLibraries.h"
#include "ffmpeg/KrFFRemux.h"

#include <boost/bind/bind.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <utility>

namespace corvane {
namespace media {
namespace {

const int kInfo = 2;
const int kWarning = 3;

// The caller's callback, which may be empty.
class safe_state_notify {
public:
    explicit safe_state_notify(conversion_callback callback) : callback_(std::move(callback)) {}
    void operator()(int code, double value) const {
        if (callback_) callback_(code, value);
    }

private:
    conversion_callback callback_;
};

// Lets a final state through once: a failure caught after the job already reported its end
// must not become a second final state.
class final_once {
public:
    explicit final_once(conversion_callback callback)
        : callback_(std::move(callback)), ended_(boost::make_shared<bool>(false)) {}
    void operator()(int code, double value) const {
        const bool final = code == Finished || code == Cancelled || code == Failed || code == OutputFailed;
        if (final) {
            if (*ended_) return;
            *ended_ = true;
        }
        callback_(code, value);
    }
    bool ended() const { return *ended_; }

private:
    conversion_callback callback_;
    boost::shared_ptr<bool> ended_;
};

// The stream copy's states as conversion codes (the same numbers).
class RemuxNotifyAdapter {
public:
    explicit RemuxNotifyAdapter(conversion_callback callback) : callback_(std::move(callback)) {}
    void operator()(remux::State state, double value) const {
        if (!callback_) return;
        const int code = static_cast<int>(state);
        if (code < 0 || code > OutputFailed) return;
        callback_(code, value);
    }

private:
    conversion_callback callback_;
};

// Marks the job finished however the task is left.
struct finished_guard {
    const boost::shared_ptr<Controller::Impl>& controller;
    ~finished_guard() { controller->set_finished(); }
};

}  // namespace

thread_pool& conversion_pool() {
    static thread_pool pool([] {
        const unsigned processors = processor_count();
        return processors > 1 ? processors - 1 : 1u;
    }());
    static const cancel_jobs_at_exit cancel_first;
    return pool;
}

void convert_task(const boost::shared_ptr<Controller::Impl>& controller, const std::string& input,
                  const std::string& output, const conversion_callback& callback,
                  boost::shared_ptr<media_settings> settings, bool allow_copy, boost::shared_ptr<video_data> cover) {
    controller->set_running();
    finished_guard guard{controller};
    const final_once notify(callback);
    // Cancelled by the program's end while queued: logging and much else may be gone already,
    // so nothing is touched but the callback.
    if (controller->is_cancelled() && program_ending()) {
        try {
            notify(Cancelled, 0.0);
        } catch (...) {
        }
        return;
    }
    try {
        // Without FFmpeg the job fails like any other, naming the library in the log.
        ffmpeg_require_libraries();
        // Paused while it waited for its turn: it waits before it starts, whichever path it
        // takes (the stream copy has no pause of its own).
        if (!controller->is_cancelled() && controller->take_pause_request() &&
            pause_wait(*controller, conversion_callback(notify)) == pause_outcome::cancelled) {
            notify(Cancelled, 0.0);
            return;
        }
        const audio_source_info probe = probe_audio_source(input);
        log_message(kInfo, boost::format("Converting video to audio: '%1%' -> '%2%") % log_escaped(input) %
                               log_escaped(output));

        if (allow_copy && probe.has_audio && canRemuxPreset(settings, probe.format_name, probe.codec_id) &&
            bitrateAllowsRemux(settings, probe.bit_rate)) {
            auto copy = media_settings::copy(settings);
            copy->set("output-format", remux_output_format(settings));
            remux::remux_audio(controller, input, output, RemuxNotifyAdapter(notify), copy, cover,
                               probe.stream_index);
            return;
        }
        transcode(controller, probe, input, output, notify, settings, cover);
    } catch (...) {
        try {
            log_message(kWarning, boost::format("Cannot convert %1%. Error: %2%") %
                                      describe_conversion(input, output) %
                                      log_escaped(boost::current_exception_diagnostic_information(true)));
        } catch (...) {
        }
        if (!notify.ended()) {
            try {
                notify(Failed, 0.0);
            } catch (...) {
            }
        }
    }
}

boost::shared_ptr<Controller> convert_video_to_audio(const std::string& input, const std::string& output,
                                                     conversion_callback callback,
                                                     boost::shared_ptr<media_settings> settings, bool allow_copy,
                                                     boost::shared_ptr<video_data> cover) {
    thread_pool& pool = conversion_pool();
    const auto controller = boost::make_shared<Controller::Impl>();
    boost::shared_ptr<video_data> cover_copy = cover;
    boost::shared_ptr<media_settings> settings_copy = media_settings::copy(settings);
    const conversion_callback notify = safe_state_notify(std::move(callback));
    const std::string output_copy = output;
    const std::string input_copy = input;
    pool.post(register_job(controller, boost::bind(&convert_task, controller, input_copy, output_copy, notify,
                                                   settings_copy, allow_copy, cover_copy)));
    return boost::make_shared<Controller>(controller);
}

}  // namespace media
}  // namespace corvane
