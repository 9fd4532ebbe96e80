// The conversion entry: jobs on the shared pool, steered through the controller, reporting
// through the state callback. Every wait here waits on a state, never on a clock.
#include "bounded_wait.h"
#include "KrLogFile.h"
#include "KrThreadPool.h"
#include "KrVideoToAudio.h"
#include "media_fixtures.h"
#include "pool_blocker.h"
#include "process_threads.h"
#include "conversion_recorder.h"
#include "trivial_log_capture.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;
using t::pool_blocker;
using t::recorder;
using t::states;

namespace {

boost::shared_ptr<media_settings> mp3(const char* bitrate = "128000") {
    return media_settings::create()->set("preset", "mp3")->set("audio-bitrate", bitrate)->set("embed-cover", "1");
}

std::string probe(const std::string& path, const std::string& args) {
    return t::ffprobe(path, args + " -of default=nw=1:nk=1");
}

}  // namespace

TEST(ConvertVideoToAudio, EmptyCallbackStillConverts) {
    const std::string out = t::temp_dir("v2a_empty") + "/a.mp3";
    convert_video_to_audio(t::clip("sine_1k_48k_stereo_5s.wav"), out, conversion_callback(), mp3(), true, {});
    // Once every worker has taken a later task, no worker runs the job any more.
    { pool_blocker after_it; }
    EXPECT_EQ(probe(out, "-show_entries stream=codec_name"), "mp3");
}

TEST(ConvertVideoToAudio, FittingSourceIsCopiedWithOnlyAFinalState) {
    const std::string dir = t::temp_dir("v2a_copy");
    const auto source = t::clip("sine_1k_44k_stereo_10s.mp3");

    auto copy = boost::make_shared<recorder>();
    auto controller = copy->start(source, dir + "/copy.mp3", mp3());
    EXPECT_EQ(copy->wait_final(*controller), (states{{Finished, 1.0}}));
    EXPECT_EQ(probe(dir + "/copy.mp3", "-show_entries stream=codec_name"), "mp3");

    // Not allowed to copy: decoded and encoded, with progress.
    auto transcoded = boost::make_shared<recorder>();
    controller = transcoded->start(source, dir + "/transcoded.mp3", mp3(), false);
    EXPECT_EQ(transcoded->wait_final_state(*controller), std::make_pair(static_cast<int>(Finished), 1.0));
    EXPECT_GE(transcoded->count(Progress), 10);
}

// A disk that refuses the output (here the kernel's always full device) ends the job with its
// own code and a log line that names the folder and the reason, both when the audio is encoded
// and when it is copied; a source that cannot be read is still a plain failure.
TEST(ConvertVideoToAudio, AFullDiskFailsTheOutputNotTheSource) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* what;
        std::string input;
        std::string output;
        bool allow_copy;
        int code;
        const char* logged;
    };
    const std::string dir = t::temp_dir("v2a_full");
    const Case cases[] = {
        {"encoded", t::clip("sine_1k_44k_stereo_10s.mp3"), "/dev/full", false, OutputFailed,
         "Cannot write the output into the folder /dev: No space left on device"},
        {"copied", t::clip("sine_1k_44k_stereo_10s.mp3"), "/dev/full", true, OutputFailed,
         "Cannot write the output into the folder /dev: No space left on device"},
        {"unreadable source", dir + "/missing.mp4", dir + "/out.mp3", false, Failed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t::trivial_log_capture log;
        auto job = boost::make_shared<recorder>();
        auto controller = job->start(c.input, c.output, mp3(), c.allow_copy);
        EXPECT_EQ(job->wait_final_state(*controller), std::make_pair(c.code, 0.0));
        const auto logged = [&log](const std::string& text) {
            for (const t::log_line& line : log.lines())
                if (line.message.find(text) != std::string::npos) return true;
            return false;
        };
        EXPECT_EQ(logged(c.logged ? c.logged : "Cannot write the output into"), c.logged != nullptr);
    }
}

// Requests answer where the job stands; the ones it has already met change nothing: a pause
// sent again after the job took the first one (Pause All twice) needs a single resume.
TEST(ConvertVideoToAudio, PauseAndResumeEachOnce) {
    using standing = Controller::standing;
    auto job = boost::make_shared<recorder>();
    bool paused_once = false;
    job->react = [&paused_once](recorder&, Controller& controller, int code) {
        if (code == Progress && !paused_once) {
            paused_once = true;
            EXPECT_EQ(controller.pause(), standing::pausing);
            EXPECT_EQ(controller.pause(), standing::pausing);
        }
        if (code == Paused) {
            EXPECT_EQ(controller.pause(), standing::paused);
            EXPECT_EQ(controller.resume(), standing::resuming);
        }
    };
    const std::string out = t::temp_dir("v2a_pause") + "/a.m4a";
    auto controller = job->start(t::clip("h264_aac_320x240_10s.mp4"), out,
                                 media_settings::create()->set("preset", "m4a")->set("audio-bitrate", "96000"));
    EXPECT_EQ(job->wait_final_state(*controller), std::make_pair(static_cast<int>(Finished), 1.0));
    const states seen = job->seen();
    EXPECT_EQ(job->count(Paused), 1);
    EXPECT_EQ(job->count(Resumed), 1);
    // The pause comes right after the block that asked for it, the resume right after it.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, Progress);
    EXPECT_EQ(seen[1], std::make_pair(static_cast<int>(Paused), 0.0));
    EXPECT_EQ(seen[2], std::make_pair(static_cast<int>(Resumed), 1.0));
    EXPECT_EQ(probe(out, "-show_entries stream=codec_name"), "aac");
}

// FFmpeg speaks to the SDK's log file at its own levels, never to the terminal; and the M4A
// muxer, which looks at the file's name, takes a partial name without a warning.
TEST(ConvertVideoToAudio, FfmpegMessagesGoToTheLogFileOnly) {
    const std::string dir = t::temp_dir("v2a_messages");
    open_log_file(dir);
    ASSERT_FALSE(log_file_path().empty());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    av_log(nullptr, AV_LOG_WARNING, "deprecated pixel format used, make sure you did set range correctly\n");
    av_log(nullptr, AV_LOG_ERROR, "a line in %d ", 2);
    av_log(nullptr, AV_LOG_ERROR, "pieces\n");
    av_log(nullptr, AV_LOG_DEBUG, "below the level\n");
    av_log_set_level(AV_LOG_ERROR);
    av_log(nullptr, AV_LOG_WARNING, "below the level set\n");
    av_log_set_level(AV_LOG_INFO);
    auto job = boost::make_shared<recorder>();
    const std::string out = dir + "/song.m4a.0a1b-2c3d-4e5f-6789.part";
    auto controller = job->start(t::clip("h264_aac_320x240_10s.mp4"), out,
                                 media_settings::create()->set("preset", "m4a")->set("audio-bitrate", "96000"), false);
    EXPECT_EQ(job->wait_final_state(*controller).first, Finished);
    const std::string terminal = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    for (const char* text : {"pixel format", "pieces", "below the level", "ipod", "Qavg"})
        EXPECT_EQ(terminal.find(text), std::string::npos) << terminal;
    EXPECT_EQ(probe(out, "-show_entries stream=codec_name"), "aac");

    const std::vector<std::string> lines = t::text_lines(t::read_file(log_file_path()));
    auto line_with = [&lines](const std::string& text) {
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&text](const std::string& line) { return line.find(text) != std::string::npos; });
        return at == lines.end() ? std::string() : *at;
    };
    EXPECT_NE(line_with("deprecated pixel format used").find("[corvane][warning]"), std::string::npos);
    EXPECT_NE(line_with("[ffmpeg] a line in 2 pieces").find("[corvane][error]"), std::string::npos);
    EXPECT_EQ(line_with("below the level"), "");
    EXPECT_EQ(line_with("extension is not"), "");
}

TEST(ConvertVideoToAudio, CancelRunningPausedAndQueuedJobs) {
    const std::string dir = t::temp_dir("v2a_cancel");
    const auto input = t::clip("h264_aac_320x240_10s.mp4");

    // While running: the next block check ends it.
    auto running = boost::make_shared<recorder>();
    running->react = [](recorder&, Controller& controller, int code) {
        if (code == Progress) controller.cancel();
    };
    auto controller = running->start(input, dir + "/running.mp3", mp3());
    states seen = running->wait_final(*controller);
    EXPECT_EQ(seen, (states{{Progress, seen.front().second}, {Cancelled, 0.0}}));

    // While paused: Cancelled follows Paused, no Resumed.
    auto paused = boost::make_shared<recorder>();
    paused->react = [](recorder&, Controller& controller, int code) {
        if (code == Progress) controller.pause();
        if (code == Paused) controller.cancel();
    };
    controller = paused->start(input, dir + "/paused.mp3", mp3());
    seen = paused->wait_final(*controller);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].first, Paused);
    EXPECT_EQ(seen[2], std::make_pair(static_cast<int>(Cancelled), 0.0));
    // The partial file was closed properly when the job let go of it.
    EXPECT_EQ(probe(dir + "/paused.mp3", "-select_streams a -show_entries stream=codec_name"), "mp3");

    // Before it starts: neither path opens its input (a read of it may never return), so
    // neither is probed or logged.
    t::trivial_log_capture log;
    boost::shared_ptr<recorder> queued[2] = {boost::make_shared<recorder>(), boost::make_shared<recorder>()};
    boost::shared_ptr<Controller> controllers[2];
    {
        pool_blocker blocker;
        controllers[0] = queued[0]->start(input, dir + "/queued.mp3", mp3());
        controllers[1] = queued[1]->start(t::clip("sine_1k_44k_stereo_10s.mp3"), dir + "/queued-copy.mp3", mp3());
        controllers[0]->cancel();
        controllers[1]->cancel();
    }
    EXPECT_EQ(queued[0]->wait_final(*controllers[0]), (states{{Cancelled, 0.0}}));
    EXPECT_EQ(queued[1]->wait_final(*controllers[1]), (states{{Cancelled, 0.0}}));
    for (const std::string& line : log.messages(2))
        EXPECT_EQ(line.find("Converting video to audio: "), std::string::npos) << line;
    EXPECT_FALSE(t::read_file(dir + "/queued.mp3").size());
}

// A job paused while it waits for its turn pauses as soon as it starts, also on the copying
// path, which has no pause of its own; one resumed before it started never stops.
TEST(ConvertVideoToAudio, PausedOrResumedWhileQueued) {
    const std::string dir = t::temp_dir("v2a_queued_pause");
    struct Case {
        const char* name;
        std::string input;
        bool resumedInQueue;
    } cases[] = {
        {"copy", t::clip("sine_1k_44k_stereo_10s.mp3"), false},
        {"transcode", t::clip("sine_1k_48k_stereo_5s.wav"), false},
        {"copy resumed in the queue", t::clip("sine_1k_44k_stereo_10s.mp3"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = boost::make_shared<recorder>();
        job->react = [](recorder&, Controller& controller, int code) {
            if (code == Paused) controller.resume();
        };
        boost::shared_ptr<Controller> controller;
        {
            pool_blocker blocker;
            controller = job->start(c.input, dir + "/" + c.name + ".mp3", mp3());
            EXPECT_TRUE(controller->is_queued());
            controller->pause();
            if (c.resumedInQueue) controller->resume();
        }
        const states seen = job->wait_final(*controller);
        EXPECT_FALSE(controller->is_queued());
        ASSERT_GE(seen.size(), c.resumedInQueue ? 1u : 3u);
        EXPECT_EQ(seen.back(), std::make_pair(static_cast<int>(Finished), 1.0));
        if (c.resumedInQueue) {
            EXPECT_EQ(job->count(Paused), 0);
        } else {
            EXPECT_EQ(seen[0].first, Paused);
            EXPECT_EQ(seen[1].first, Resumed);
            EXPECT_EQ(job->count(Paused), 1);
        }
    }
}

// The output's folder is moved or deleted while the job writes (here from the job's own
// thread, between two blocks): the job writes on into the file it opened and finishes it, in
// the moved folder; it never opens the file again by its path. The program names the finished
// file in the folder it holds open.
TEST(ConvertVideoToAudio, AJobFinishesItsFileWhereverTheFolderWent) {
    struct Case {
        const char* what;
        const char* preset;
        bool deleted;
    };
    for (const Case& c : {Case{"mp3, moved", "mp3", false}, Case{"m4a, moved", "m4a", false},
                          Case{"mp3, deleted", "mp3", true}}) {
        SCOPED_TRACE(c.what);
        const std::string dir = t::temp_dir("v2a_moved");
        const std::string from = dir + "/out", to = dir + "/moved", name = std::string("/a.") + c.preset;
        ASSERT_EQ(::mkdir(from.c_str(), 0755), 0);
        auto job = boost::make_shared<recorder>();
        bool changed = false;
        job->react = [&](recorder&, Controller&, int code) {
            if (code != Progress || changed) return;
            changed = true;
            if (c.deleted) {
                EXPECT_EQ(::unlink((from + name).c_str()), 0);
                EXPECT_EQ(::rmdir(from.c_str()), 0);
            } else {
                EXPECT_EQ(::rename(from.c_str(), to.c_str()), 0);
            }
        };
        auto controller = job->start(t::clip("h264_aac_320x240_10s.mp4"), from + name,
                                     media_settings::create()->set("preset", c.preset), false);
        EXPECT_EQ(job->wait_final_state(*controller), std::make_pair(static_cast<int>(Finished), 1.0));
        EXPECT_TRUE(changed);
        EXPECT_NE(::access(from.c_str(), F_OK), 0) << "made again by the job";
        if (!c.deleted) EXPECT_NEAR(std::stod(probe(to + name, "-show_entries format=duration")), 10.0, 0.2);
    }
}

// A caller that makes the output itself hands it over through an opener when the job's turn
// comes: the job writes into that descriptor only and opens no path (the path given leads
// nowhere and names the output in the log only), whether it encodes or copies, in each
// container; an opener that hands nothing over fails the output, not the source.
TEST(ConvertVideoToAudio, AnOpenedOutputIsWrittenThroughItsDescriptorOnly) {
    struct Case {
        const char* what;
        std::string input;
        const char* preset;
        bool copied;
        const char* codec;
    };
    const Case cases[] = {
        {"mp3 encoded", t::clip("h264_aac_320x240_10s.mp4"), "mp3", false, "mp3"},
        {"mp3 copied", t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", true, "mp3"},
        {"m4a encoded", t::clip("sine_1k_48k_stereo_5s.wav"), "m4a", false, "aac"},
        {"m4a copied", t::clip("h264_aac_320x240_10s.mp4"), "m4a", true, "aac"},
        {"ogg encoded", t::clip("sine_1k_48k_stereo_5s.wav"), "ogg", false, "vorbis"},
    };
    const std::string dir = t::temp_dir("v2a_opener");
    const std::string nowhere = dir + "/no such folder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir + "/" + c.what;
        std::atomic<int> opened{0};
        const output_opener opener = [&] {
            ++opened;
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            return fd >= 0 ? fd : -errno;
        };
        t::trivial_log_capture log;
        auto job = boost::make_shared<recorder>();
        auto controller = job->start(c.input, output_target(nowhere + "/a." + c.preset, opener),
                                     media_settings::create()->set("preset", c.preset), c.copied);
        EXPECT_EQ(job->wait_final_state(*controller), std::make_pair(static_cast<int>(Finished), 1.0));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(probe(file, "-show_entries stream=codec_name"), c.codec);
        const auto infos = log.messages(2);
        EXPECT_EQ(std::any_of(infos.begin(), infos.end(),
                              [](const std::string& line) { return line.rfind("Start remux: ", 0) == 0; }),
                  c.copied);
        EXPECT_NE(::access(nowhere.c_str(), F_OK), 0) << "a path was opened";
    }

    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "refused, copied" : "refused, encoded");
        t::trivial_log_capture log;
        auto job = boost::make_shared<recorder>();
        auto controller = job->start(t::clip("sine_1k_44k_stereo_10s.mp3"),
                                     output_target(nowhere + "/a.mp3", [] { return -ELOOP; }), mp3(), copied);
        EXPECT_EQ(job->wait_final_state(*controller), std::make_pair(static_cast<int>(OutputFailed), 0.0));
        bool told = false;
        for (const t::log_line& line : log.lines())
            told = told || line.message == "Cannot write the output into the folder " + nowhere +
                                               ": Too many levels of symbolic links";
        EXPECT_TRUE(told);
        EXPECT_NE(::access(nowhere.c_str(), F_OK), 0) << "a path was opened";
    }
}

TEST(ConvertVideoToAudio, ArgumentsAreCopiedWhenTheCallReturns) {
    const std::string dir = t::temp_dir("v2a_copyargs");
    auto job = boost::make_shared<recorder>();
    auto settings = mp3();
    boost::shared_ptr<Controller> controller;
    {
        pool_blocker blocker;
        controller = job->start(t::clip("sine_1k_48k_stereo_5s.wav"), dir + "/a.mp3", settings);
        settings->set("preset", "ogg")->set("audio-codec", "vorbis")->set("media-format", "ffmpeg/ogg");
    }
    EXPECT_EQ(job->wait_final_state(*controller).first, Finished);
    EXPECT_EQ(probe(dir + "/a.mp3", "-show_entries stream=codec_name"), "mp3");
    EXPECT_EQ(settings->get("embed-cover"), "1");  // the caller's object never sees the defaults
}

TEST(ConvertVideoToAudio, MalformedBitrateFailsExactlyOnce) {
    // The copy decision reads "audio-bitrate" as a number: the job must still end, once.
    const auto input = t::clip("sine_1k_44k_stereo_10s.mp3");
    const std::string dir = t::temp_dir("v2a_rate");
    {
        // On this thread first: an exception escaping the task fails here, instead of leaving the
        // pooled job below without a final state to wait for.
        states seen;
        const auto impl = boost::make_shared<Controller::Impl>();
        convert_task(impl, input, dir + "/sync.mp3", [&seen](int code, double value) { seen.emplace_back(code, value); },
                     mp3("128k"), true, {});
        ASSERT_EQ(seen, (states{{Failed, 0.0}}));
        EXPECT_TRUE(impl->is_finished());
    }
    t::trivial_log_capture log;
    auto job = boost::make_shared<recorder>();
    auto controller = job->start(input, dir + "/a.mp3", mp3("128k"));
    EXPECT_EQ(job->wait_final(*controller), (states{{Failed, 0.0}}));
    const auto warnings = log.messages(3);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Cannot convert <input: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("bad_lexical_cast"), std::string::npos) << warnings[0];
}

// Files' names come from outside: one with a line end, a colour escape and a line separator
// reaches every record of its job escaped, each record one line, whether the job copies the
// stream, transcodes it or fails on a broken file.
TEST(ConvertVideoToAudio, AFilesNameReachesTheLogEscaped) {
    const std::string dir = t::temp_dir("v2a_names");
    const std::string odd = "forged\nline\x1b[31m\xe2\x80\xa8";
    const std::string escaped = "forged\\nline\\x1b[31m\\u2028";
    struct Case {
        const char* name;
        std::string source;
        const char* extension;
        int final_state;
    } cases[] = {
        {"copy", t::clip("sine_1k_44k_stereo_10s.mp3"), ".mp3", Finished},
        {"transcode", t::clip("sine_1k_48k_stereo_5s.wav"), ".wav", Finished},
        {"broken", "", ".mp4", Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir + "/" + c.name + " " + odd + c.extension;
        t::write_file(input, c.source.empty() ? std::string(4096, 'x') : t::read_file(c.source));
        t::trivial_log_capture log;
        auto job = boost::make_shared<recorder>();
        auto controller = job->start(input, dir + "/" + c.name + " out " + odd + ".mp3", mp3());
        EXPECT_EQ(job->wait_final_state(*controller).first, c.final_state);
        int naming = 0;
        for (const t::log_line& line : log.lines()) {
            EXPECT_EQ(line.message.find_first_of("\n\r\x1b"), std::string::npos) << line.message;
            EXPECT_EQ(line.message.find("\xe2\x80\xa8"), std::string::npos) << line.message;
            if (line.message.find(std::string(c.name) + " " + escaped + c.extension) != std::string::npos) ++naming;
        }
        EXPECT_GT(naming, 0) << "no record names the input";
    }
}

TEST(ConvertVideoToAudio, ThrowingCallbackStillGetsOneFinalState) {
    auto job = boost::make_shared<recorder>();
    job->react = [](recorder&, Controller&, int) { throw std::runtime_error("receiver broke"); };
    auto controller = job->start(t::clip("sine_1k_48k_stereo_5s.wav"), t::temp_dir("v2a_throw") + "/a.mp3", mp3());
    const states seen = job->wait_final(*controller);
    // The first Progress throws inside the sequence, which fails; the Failed that throws too
    // is not followed by another.
    EXPECT_EQ(seen, (states{{Progress, seen.front().second}, {Failed, 0.0}}));
}

namespace {

// The processors this process may run on.
std::vector<int> usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> usable;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) usable.push_back(cpu);
    return usable;
}

// Runs on the first `count` usable processors only, makes the conversion pool and ends with
// its size as the exit code.
[[noreturn]] void pool_size_on(size_t count) {
    const std::vector<int> usable = usable_processors();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < count && i < usable.size(); ++i) CPU_SET(usable[i], &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::_Exit(100);
    std::_Exit(static_cast<int>(conversion_pool().thread_count()));
}

}  // namespace

// One worker fewer than the processors the program may use (taskset, a container's cpuset),
// not than the machine has, and at least one.
TEST(ConvertVideoToAudio, PoolSizeFollowsTheUsableProcessors) {
    const size_t usable = usable_processors().size();
    ASSERT_GT(usable, 0u);
    // Each child runs this test again up to its own check: none makes the pool before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const size_t allowed : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(allowed);
        const size_t given = std::min(allowed, usable);
        EXPECT_EXIT(pool_size_on(allowed), ::testing::ExitedWithCode(static_cast<int>(std::max<size_t>(given, 2) - 1)),
                    "");
    }
    EXPECT_EQ(conversion_pool().thread_count(), std::max<size_t>(usable, 2) - 1);
}

namespace {

// A worker that leaves a pool is held on its way out for this long, far beyond the program's
// end: a pool that joins it waits so long, one that does not leaves it to be found running
// once the statics are gone (where, let go, it would run on in the pool's destroyed queue).
constexpr auto kHoldLeaver = std::chrono::seconds(30);
// How long the last exit handler lets the other threads take to end.
constexpr auto kThreadsEnd = std::chrono::seconds(10);

// Queues a paused conversion for every worker of the pool, long ones that keep every worker
// converting, and one more behind them, then leaves through exit. The last exit handler runs
// once the statics are gone; its exit code says whether a thread outlived them (4), and
// whether each job reported Cancelled once and nothing else (3). It also has the allocator
// walk its free lists, which finds most writes into freed memory.
[[noreturn]] void exit_with_jobs_left(const std::string& input, const std::string& long_input, const std::string& dir) {
    static std::atomic<int> cancelled{0};
    static std::atomic<int> other_ends{0};
    static int paused = 0;
    static size_t jobs = 0;
    static std::mutex mutex;
    static std::condition_variable changed;
    alarm(60);
    // Registered before the pools exist, so it runs after they are destroyed.
    std::atexit([] {
        if (!tralume::test::poll_until([] { return tralume::test::process_thread_count() == 1; },
                                       "every other thread ended", kThreadsEnd))
            std::_Exit(4);
        malloc_trim(0);
        std::_Exit(cancelled == static_cast<int>(jobs) && other_ends == 0 ? 0 : 3);
    });
    thread_pool::set_leave_hook_for_tests([] { std::this_thread::sleep_for(kHoldLeaver); });
    const size_t workers = conversion_pool().thread_count();
    jobs = 2 * workers + 1;
    auto callback = [](int code, double) {
        if (code == Cancelled) ++cancelled;
        if (code == Finished || code == Failed || code == OutputFailed) ++other_ends;
        if (code == Paused) {
            std::lock_guard<std::mutex> lock(mutex);
            ++paused;
            changed.notify_all();
        }
    };
    for (size_t i = 0; i < workers; ++i)
        convert_video_to_audio(input, dir + "/" + std::to_string(i) + ".mp3", callback, mp3(), false, {})->pause();
    // Twenty minutes of sound each: still converting, or waiting, when the program ends.
    for (size_t i = workers; i < jobs; ++i)
        convert_video_to_audio(long_input, dir + "/" + std::to_string(i) + ".mp3", callback, mp3(), false, {});
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, tralume::test::media_wait_limit, [&] { return paused == static_cast<int>(workers); })) {
            std::fprintf(stderr, "%s\n", tralume::test::timed_out("every worker's job paused", tralume::test::media_wait_limit).c_str());
            std::exit(1);
        }
    }
    std::exit(0);
}

}  // namespace

// A program that ends while jobs are paused, running or queued: every job is cancelled first
// and reports Cancelled once, and the pools' threads are all joined before the other statics
// go. Checked in a child under an alarm, after its statics are gone, with any worker that
// leaves a pool held there.
TEST(ConvertVideoToAudioDeathTest, JobsLeftAtExitAreCancelledOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string input = t::clip("h264_aac_320x240_10s.mp4");
    const std::string long_input = t::make_clip(
        "sine_440_8k_mono_1200s.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1200 -ac 1 -c:a pcm_s16le");
    const std::string dir = t::temp_dir("v2a_exit");
    EXPECT_EXIT(exit_with_jobs_left(input, long_input, dir), ::testing::ExitedWithCode(0), "");
}
