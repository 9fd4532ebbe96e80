#include "KrVideoToAudio.h"

#include "KrEncoderRegistry.h"
#include "KrJobQueue.h"
#include "KrJobRegistry.h"
#include "KrSourceProbe.h"
#include "KrThreadPool.h"
#include "KrTranscode.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"
#include "ffmpeg/KrFFLibraries.h"
#include "ffmpeg/KrFFRemux.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/noncopyable.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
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
        if (is_final_state(code)) {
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

// One conversion from its posting to its final state. It runs in slices: a paused
// conversion reports Paused and parks, keeping its place and its open files but no thread,
// and a resume or cancel hands it back to whoever runs it (the pool queues it again; the
// synchronous form goes on on its own thread). So a paused conversion never holds a worker,
// and no more conversions move at once than there are workers.
class conversion_job : private boost::noncopyable {
public:
    conversion_job(boost::shared_ptr<Controller::Impl> controller, std::string input, output_target output,
                   conversion_callback callback, boost::shared_ptr<media_settings> settings, bool allow_copy,
                   boost::shared_ptr<video_data> cover, std::unique_ptr<job_ticket> ticket)
        : ticket_(std::move(ticket)),
          controller_(std::move(controller)),
          input_(std::move(input)),
          output_(std::move(output)),
          notify_(std::move(callback)),
          settings_(std::move(settings)),
          allow_copy_(allow_copy),
          cover_(std::move(cover)) {}
    // A job dropped unfinished (queued again on a pool already stopped) is no longer running.
    ~conversion_job() {
        if (begun_ && !ended_) controller_->set_finished();
    }

    // Runs until the job ends (true) or parks (false); `wake` is what a resume or cancel of
    // the parked job calls.
    bool run(const boost::function<void()>& wake) {
        if (!begun_) {
            begun_ = true;
            controller_->set_running();
            // Cancelled while it waited for its turn: its input is not opened, for a read of it
            // may never return (a hung mount, a quiet FIFO), and at the program's end logging and
            // much else may be gone already. Nothing is touched but the callback.
            if (controller_->is_cancelled()) return end_with(Cancelled);
        }
        try {
            for (;;) {
                if (paused_) {
                    if (controller_->is_cancelled()) return end_with(Cancelled);
                    if (!controller_->take_resume_request()) {
                        if (controller_->wait_for_request(wake)) return false;
                        continue;
                    }
                    paused_ = false;
                    notify_(Resumed, 1.0);
                }
                if (!probed_) {
                    // Without FFmpeg the job fails like any other, naming the library in the log.
                    ffmpeg_require_libraries();
                    // Paused while it waited for its turn: it pauses before it starts, whichever
                    // path it takes (the stream copy has no pause of its own).
                    if (!controller_->is_cancelled() && take_pause()) continue;
                    if (start()) return end_with_copy();
                    continue;
                }
                if (controller_->is_cancelled()) return end_with(Cancelled);
                if (take_pause()) continue;
                if (const auto result = transcoding_->step()) return end_with(*result);
            }
        } catch (...) {
            try {
                log_message(kWarning, boost::format("Cannot convert %1%. Error: %2%") %
                                          describe_conversion(input_, output_.path) %
                                          log_escaped(boost::current_exception_diagnostic_information(true)));
            } catch (...) {
            }
            // A cancelled job whose read was cut short (its input closed meanwhile) was cancelled.
            return end_with(controller_->is_cancelled() ? Cancelled : Failed);
        }
    }

    // Past its start: its files are open and its output begun. Read by its wake-up, which
    // the controller's lock orders after the job parked.
    bool begun_converting() const { return probed_; }

    const boost::shared_ptr<Controller::Impl>& controller() const { return controller_; }

private:
    bool take_pause() {
        if (!controller_->take_pause_request()) return false;
        paused_ = true;
        notify_(Paused, 0.0);
        return true;
    }

    // Probes the input and takes a path: the stream copy runs here to its end (true), the
    // transcoding is made ready for its steps (false).
    bool start() {
        probed_ = true;
        const audio_source_info probe = probe_audio_source(input_);
        log_message(kInfo, boost::format("Converting video to audio: '%1%' -> '%2%") % log_escaped(input_) %
                               log_escaped(output_.path));
        if (allow_copy_ && probe.has_audio && canRemuxPreset(settings_, probe.format_name, probe.codec_id) &&
            bitrateAllowsRemux(settings_, probe.bit_rate)) {
            auto copy = media_settings::copy(settings_);
            copy->set("output-format", remux_output_format(settings_));
            remux::remux_audio(controller_, input_, output_, RemuxNotifyAdapter(conversion_callback(notify_)), copy,
                               cover_, probe.stream_index);
            return true;
        }
        transcoding_ = std::make_unique<transcoding>(controller_, probe, input_, output_, conversion_callback(notify_),
                                                     settings_, cover_);
        return false;
    }

    // The files are let go of before the final state is sent: whoever hears it may use them.
    bool end_with(unsigned code) {
        transcoding_.reset();
        if (!notify_.ended()) {
            try {
                notify_(static_cast<int>(code), code == Finished ? 1.0 : 0.0);
            } catch (...) {
            }
        }
        ended_ = true;
        controller_->set_finished();
        return true;
    }

    // The copy sent its own final state (a throwing callback aside).
    bool end_with_copy() { return end_with(Failed); }

    // Declared first, so released last: the job counts as ended once all it held is gone.
    std::unique_ptr<job_ticket> ticket_;
    boost::shared_ptr<Controller::Impl> controller_;
    std::string input_;
    output_target output_;
    final_once notify_;
    boost::shared_ptr<media_settings> settings_;
    bool allow_copy_;
    boost::shared_ptr<video_data> cover_;
    std::unique_ptr<transcoding> transcoding_;
    bool begun_ = false;
    bool probed_ = false;
    bool paused_ = false;
    bool ended_ = false;
};

// The conversion pool with the line of conversions waiting for its workers.
struct conversion_workers {
    thread_pool pool{job_pool_size()};
    job_queue line{pool};
    // Destroyed first: the jobs are cancelled and the pool stopped before the line goes.
    const cancel_jobs_at_exit cancel_first{pool};
};

conversion_workers& workers() {
    static conversion_workers instance;
    static const bool status_kept = (keep_exit_status(), true);
    (void)status_kept;
    return instance;
}

void run_pooled(const boost::shared_ptr<conversion_job>& job, job_queue::place place);

// Puts the job in line at its place; once it has begun, before every job that has not.
void queue_pooled(const boost::shared_ptr<conversion_job>& job, job_queue::place place) {
    workers().line.post(place, job->begun_converting(), [job, place] { run_pooled(job, place); });
}

// Runs the job on the conversion pool until it parks; its wake-up puts it in line again.
void run_pooled(const boost::shared_ptr<conversion_job>& job, job_queue::place place) {
    const pool_turn turn(job->controller(), workers().pool);
    job->run([job, place] { queue_pooled(job, place); });
}

}  // namespace

thread_pool& conversion_pool() { return workers().pool; }

void convert_task(const boost::shared_ptr<Controller::Impl>& controller, const std::string& input,
                  const output_target& output, const conversion_callback& callback,
                  boost::shared_ptr<media_settings> settings, bool allow_copy, boost::shared_ptr<video_data> cover) {
    conversion_job job(controller, input, output, callback, std::move(settings), allow_copy, std::move(cover), {});
    // Parked, it waits here for its wake-up.
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    const boost::function<void()> call = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        wake = true;
        woken.notify_all();
    };
    while (!job.run(call)) {
        std::unique_lock<std::mutex> lock(mutex);
        woken.wait(lock, [&] { return wake; });
        wake = false;
    }
}

boost::shared_ptr<Controller> convert_video_to_audio(const std::string& input, const output_target& output,
                                                     conversion_callback callback,
                                                     boost::shared_ptr<media_settings> settings, bool allow_copy,
                                                     boost::shared_ptr<video_data> cover) {
    job_queue& line = workers().line;
    const auto controller = boost::make_shared<Controller::Impl>();
    const auto job = boost::make_shared<conversion_job>(
        controller, input, output, safe_state_notify(std::move(callback)), media_settings::copy(settings), allow_copy,
        std::move(cover), std::make_unique<job_ticket>(controller));
    queue_pooled(job, line.next_place());
    return boost::make_shared<Controller>(controller);
}

}  // namespace media
}  // namespace corvane
