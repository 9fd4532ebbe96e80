#pragma once
// The conversion of one media file into an audio file (MP3, M4A or OGG), run as one task on
// a pool shared by every conversion of the process. The caller steers through the returned
// controller and learns what happens through the state callback, called on the task's
// thread: Progress, Paused and Resumed while transcoding, then exactly one of Finished,
// Cancelled or Failed.
#include "KrController.h"
#include "KrConversionState.h"
#include "KrMediaSettings.h"
#include "KrOutputTarget.h"
#include "KrVideoData.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {

class thread_pool;

namespace media {

// input: a UTF-8 path. output: a UTF-8 path (the file there is overwritten), or a path for the
// log with the opener that hands over the file when the job's turn comes (an opener's failure
// ends the job with OutputFailed). settings: "preset" ("mp3", "m4a",
// "ogg"), "audio-bitrate" or "same-audio-bitrate", "embed-cover", optionally "audio-codec",
// "media-format" and "metadata:..." keys; the job works on a private copy. allow_copy:
// whether a fitting audio stream may be copied instead of transcoded. cover: a picture to
// embed instead of a frame of the input (may be empty). Returns at once.
boost::shared_ptr<Controller> convert_video_to_audio(const std::string& input, const output_target& output,
                                                     conversion_callback callback,
                                                     boost::shared_ptr<media_settings> settings, bool allow_copy,
                                                     boost::shared_ptr<video_data> cover);

// The body of one job, on the calling thread, which also waits out its pauses. callback must
// not be empty. Whatever goes wrong, exactly one final state is sent.
void convert_task(const boost::shared_ptr<Controller::Impl>& controller, const std::string& input,
                  const output_target& output, const conversion_callback& callback,
                  boost::shared_ptr<media_settings> settings, bool allow_copy, boost::shared_ptr<video_data> cover);

// The pool of the conversions: usable processors minus one, at least one thread; made on
// first use and stopped at exit, once its jobs are cancelled. A paused conversion holds no
// worker: as many others as the pool's size go on converting, and a resumed one waits for a
// free worker, before every conversion that has not begun.
thread_pool& conversion_pool();

}  // namespace media
}  // namespace corvane
