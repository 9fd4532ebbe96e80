#pragma once
// Stream copy: writes compressed streams of one or two input files, and re-encoded subtitle
// files, into a new container without decoding the audio or video.
#include "KrController.h"
#include "KrMediaSettings.h"
#include "ffmpeg/KrFFOutputFile.h"
#include "ffmpeg/KrFFSubtitleEncode.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;

namespace corvane {

class thread_pool;

namespace media {

class video_data;

namespace remux {

// The one outcome a job reports. OutputFailed: the output's folder or disk refused the data
// (full, read-only, ...); Failed: anything else. Either reason is in the log.
enum State { Finished = 1, Cancelled = 2, Failed = 5, OutputFailed = 6 };

typedef boost::function<void(State, double)> Callback;

// Which audio stream of the audio input is copied.
enum : int {
    // FFmpeg's best-stream search (with a decoder).
    best_audio_stream = -1,
    // The audio stream with the lowest index: the one the source probe looks at.
    first_audio_stream = -2,
};

struct Input {
    std::string video;  // UTF-8 path; empty: no video
    std::string audio;  // UTF-8 path; empty: no audio
    // (path, language code) per subtitle file; the language may be empty.
    std::vector<std::pair<std::string, std::string>> subtitles;
    // An audio input without a usable audio stream is then no error.
    bool audioOptional = false;
    // best_audio_stream, first_audio_stream, or the index of an audio stream of the audio input.
    int audioStream = best_audio_stream;
};

// The conversion's entry: copies one audio stream of `audio` into `output`, in the container
// named by the settings' "output-format" ("mp4" when empty), on the calling thread. Pass the
// index the source probe chose as audio_stream so that the stream copied is the stream that
// was judged fit; by default the lowest-indexed audio stream is taken, as the probe does.
// Reports exactly one State through callback (OutputFailed when the output's opener does not
// hand it over). The cover is kept alive and not embedded.
void remux_audio(const boost::shared_ptr<Controller::Impl>& controller, const std::string& audio,
                 const output_target& output, Callback callback, boost::shared_ptr<media_settings> settings,
                 boost::shared_ptr<video_data> cover, int audio_stream = first_audio_stream);

// The same on the module's own pool; cancel through the returned controller.
boost::shared_ptr<Controller> remux_audio_async(const std::string& audio, const std::string& output,
                                                Callback callback, boost::shared_ptr<media_settings> settings,
                                                boost::shared_ptr<video_data> cover);
boost::shared_ptr<Controller> remux_async(const std::string& video, const std::string& audio,
                                          const std::string& output, Callback callback,
                                          boost::shared_ptr<media_settings> settings);
// Subtitles are written only into "mp4" (MOV text) and "matroska" (ASS) outputs.
boost::shared_ptr<Controller> remux_async(const std::string& video, const std::string& audio,
                                          const std::vector<std::pair<std::string, std::string>>& subtitles,
                                          const std::string& output, boost::shared_ptr<media_settings> settings,
                                          Callback callback, bool audioOptional);

// One job on the calling thread: logs, runs do_remux and reports its State; never throws.
// run leaves the controller's running state to its caller; run_job marks it running and
// finished around the job.
void run(const boost::shared_ptr<Controller::Impl>& controller, const Input& input, const output_target& output,
         Callback callback, boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);
void run_job(const boost::shared_ptr<Controller::Impl>& controller, const Input& input, const output_target& output,
             Callback callback, boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);

// The job itself. Logs and returns Failed for the failures it detects; throws when an input
// cannot be opened or probed.
State do_remux(const boost::shared_ptr<Controller::Impl>& controller, const Input& input, const output_target& output,
               Callback callback, boost::shared_ptr<media_settings> settings, boost::shared_ptr<video_data> cover);

// "<video: V; audio: A; subtitle: S; ...output: O; >"
std::string describe(const Input& input, const std::string& output);

// Calls callback when it is set.
void notify(Callback callback, State state, double progress);

// The pool of the asynchronous entries: logical processors minus one, at least one thread.
thread_pool& remux_pool();

}  // namespace remux
}  // namespace media
}  // namespace corvane
