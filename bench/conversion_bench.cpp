// Conversion benchmark: the conversion entry against the ffmpeg command line on the same
// generated clip, with the same encoder and bit rate. Every measured run is a child process of
// its own, so that its wall time and peak resident memory (getrusage of the child) are its own.
//
//   conversion_bench [--minutes 10[,60...]] [--files 8] [--bitrate 192000] [--work DIR]
//                    [--no-parallel] [--only mp3|m4a|ogg|copy]
#include "KrEncoderRegistry.h"
#include "KrLogFile.h"
#include "KrVideoToAudio.h"

extern "C" {
#include <libavutil/log.h>
}

#include <boost/log/core/core.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace corvane;
using namespace corvane::media;

// ---- child side -----------------------------------------------------------------------------

// Runs the conversions of one child and waits for every final state; exit code 0 when all
// finished.
int run_conversions(const std::string& preset, const std::string& bitrate, const std::string& input,
                    const std::vector<std::string>& outputs) {
    // Logging is quietened before the first job starts, since the child writes to the same
    // terminal as the parent's result table. Errors from the FFmpeg libraries still show.
    av_log_set_level(AV_LOG_ERROR);
    boost::log::core::get()->set_logging_enabled(false);
    info_log.stream = &null_ostream();
    error_log.stream = &null_ostream();
    // The callbacks hold references to these locals, so the function must not return while a job
    // can still report. The wait below keeps it here until the final states are in, counting one
    // per job.
    std::mutex mutex;
    std::condition_variable changed;
    size_t ended = 0;
    size_t finished = 0;
    std::vector<boost::shared_ptr<Controller>> jobs;
    for (const auto& output : outputs) {
        // No cover: the ffmpeg runs it is compared with drop the video (-vn).
        auto settings = media_settings::create()->set("preset", preset)->set("embed-cover", "0");
        // An empty bit rate is how the copy case arrives from our_command; the setting is then
        // left out altogether.
        if (!bitrate.empty()) settings->set("audio-bitrate", bitrate);
        jobs.push_back(convert_video_to_audio(
            input, output,
            [&](int code, double) {
                // Progress reports end here; only a final state is counted.
                if (!is_final_state(code)) return;
                std::lock_guard<std::mutex> lock(mutex);
                ++ended;
                if (code == Finished) ++finished;
                // Notified with the mutex still held: otherwise the waiting thread could see the
                // last count, return and destroy the condition variable during this call.
                changed.notify_all();
            },
            settings, true, {}));
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before sleeping, so jobs that ended before the wait began are not
    // missed.
    changed.wait(lock, [&] { return ended == outputs.size(); });
    // The exit code is the child's whole answer. A job that ended in another final state raises
    // ended but not finished, and the parent then marks the run as failed.
    return finished == outputs.size() ? 0 : 1;
}

// ---- parent side ----------------------------------------------------------------------------

struct measurement {
    double seconds = 0;
    double peak_mb = 0;  // the largest peak of one process
    double sum_mb = 0;   // the largest sum of peaks of processes that ran side by side
    // Starts true; one failed child turns it false for the whole batch.
    bool ok = true;
};

// Starts a program found through PATH and returns at once; the caller collects it with reap. The
// arguments need at least the program name.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // Reached when the program could not be started. _exit skips the exit handlers and stream
        // buffers copied from the parent, which would otherwise print pending output twice. The
        // non-zero code makes reap report a failed run.
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    return pid;
}

// Waits for whichever child ends first; its status and peak memory in MB.
pid_t reap(bool& ok, double& peak_mb) {
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of the very child it collects, so figures from different
    // runs do not mix.
    const pid_t pid = wait4(-1, &status, 0, &usage);
    // Linux gives ru_maxrss in kilobytes: 51200 is 50 MB.
    peak_mb = usage.ru_maxrss / 1024.0;
    // A child ended by a signal has no exit code and counts as failed, as does a wait that
    // returned no child.
    ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return pid;
}

// Runs the commands, at most `at_once` at a time, in order; times the whole batch.
measurement run_batch(const std::vector<std::vector<std::string>>& commands, size_t at_once) {
    measurement m;
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> running;
    std::vector<double> window;
    size_t next = 0;
    // Free places are filled first, then one child is awaited, so a new command starts as soon as
    // any running one ends. The loop goes on after the last start until the running list is empty.
    while (next < commands.size() || !running.empty()) {
        while (next < commands.size() && running.size() < at_once) running.push_back(spawn(commands[next++]));
        double peak = 0;
        bool ok = false;
        const pid_t pid = reap(ok, peak);
        // With no child to collect the running list would never shrink, so the loop has to be
        // left.
        if (pid <= 0) break;
        m.ok = m.ok && ok;
        m.peak_mb = std::max(m.peak_mb, peak);
        window.push_back(peak);
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
    }
    // Taken before the sorting below, so that just the children's work is timed.
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Sorted from largest to smallest through reverse iterators, then the first at_once peaks are
    // added. Peaks of 40, 55 and 50 with two at a time give 105. This is an upper bound: those
    // processes need not have overlapped.
    std::sort(window.rbegin(), window.rend());
    for (size_t i = 0; i < std::min(at_once, window.size()); ++i) m.sum_mb += window[i];
    return m;
}

std::string self_path() {
    char buffer[4096];
    // readlink adds no terminator, so one byte is kept free for it. The link names the running
    // binary however it was started, which makes the child the same program; the fallback name is
    // searched in PATH.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "conversion_bench";
    buffer[n] = 0;
    return buffer;
}

bool exists(const std::string& path) {
    struct stat st;
    // An empty file counts as absent, so make_clip generates it again.
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

std::string make_clip(const std::string& dir, int minutes) {
    const std::string path = dir + "/clip_" + std::to_string(minutes) + "min.mp4";
    // A clip from an earlier run is reused by its name, which holds nothing but the length. After
    // a change to the generating command, old clips have to be deleted from the work folder.
    if (exists(path)) return path;
    const std::string seconds = std::to_string(minutes * 60);
    std::cout << "generating " << path << " ..." << std::flush;
    // Pink noise is about as hard to encode as music; the picture is small, as the video is
    // only carried along. The work folder comes from the command line: it goes to ffmpeg as
    // an argument of its own, never through a shell.
    const std::vector<std::string> command{
        "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        "testsrc2=size=320x240:rate=25:duration=" + seconds, "-f", "lavfi", "-i",
        "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=" + seconds, "-c:v", "libx264", "-preset",
        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", "-ac", "2", "-shortest",
        "file:" + path + ".tmp.mp4"};
    // The clip is written under a temporary name and renamed only on success, so an interrupted
    // run leaves nothing that the check above would accept. The temporary name still ends in .mp4,
    // from which ffmpeg picks the container.
    if (!run_batch({command}, 1).ok || std::rename((path + ".tmp.mp4").c_str(), path.c_str()) != 0) {
        std::cerr << "\ncould not generate the clip (is ffmpeg installed?)\n";
        std::exit(2);
    }
    std::cout << " done\n";
    return path;
}

// One row of the table, describing the same output for both sides: preset and copy shape
// our_command, ffmpeg_codec shapes ffmpeg_command, and the name is also what --only is matched
// against.
struct bench_case {
    const char* name;
    const char* preset;
    bool copy;  // no bit rate requested, so the source's AAC is copied
    const char* extension;
    std::vector<std::string> ffmpeg_codec;  // after "-vn"
};

// The bit rate comes in ffmpeg's short form, such as 192k. ffmpeg's own vorbis encoder is marked
// experimental and takes stereo only, hence -strict -2 and -ac 2; ipod is its name for the m4a
// container.
std::vector<bench_case> cases(const std::string& kbps) {
    return {
        {"mp3", "mp3", false, ".mp3", {"-c:a", "libmp3lame", "-b:a", kbps, "-f", "mp3"}},
        {"m4a", "m4a", false, ".m4a", {"-c:a", "aac", "-b:a", kbps, "-f", "ipod"}},
        {"ogg", "ogg", false, ".ogg", {"-c:a", "vorbis", "-strict", "-2", "-ac", "2", "-b:a", kbps, "-f", "ogg"}},
        {"copy (m4a)", "m4a", true, ".m4a", {"-c:a", "copy", "-f", "ipod"}},
    };
}

std::vector<std::string> ffmpeg_command(const bench_case& c, const std::string& input, const std::string& output) {
    // ffmpeg applies options to the next file named, so the codec options must stand after the
    // input and before the output. -y replaces the output of an earlier run, and -nostdin keeps it
    // from reading the terminal.
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input, "-vn"};
    args.insert(args.end(), c.ffmpeg_codec.begin(), c.ffmpeg_codec.end());
    // "file:": an output named like an option ("-x.mp3") stays a file name.
    args.push_back("file:" + output);
    return args;
}

std::vector<std::string> our_command(const bench_case& c, const std::string& bitrate, const std::string& input,
                                     const std::vector<std::string>& outputs) {
    // The order is a contract with main and run_conversions: preset, bit rate, input, then the
    // outputs. The copy case passes an empty argument instead of none, so the later positions do
    // not shift.
    std::vector<std::string> args{self_path(), "--child", c.preset, c.copy ? "" : bitrate, input};
    args.insert(args.end(), outputs.begin(), outputs.end());
    return args;
}

void print_row(const std::string& name, const measurement& ours, const measurement& theirs, bool memory_by_sum,
               double time_target) {
    // 10.4 s against 10 s gives 1.04 and passes a target of 1.05; 10.6 s gives 1.06 and is marked
    // SLOW. SLOW and OVER are remarks in the table and do not affect the exit code.
    const double ratio = theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0;
    const double our_mb = ours.peak_mb;
    const double their_mb = memory_by_sum ? theirs.sum_mb : theirs.peak_mb;
    char line[256];
    // The widths match the headings typed out in print_header; change both together.
    std::snprintf(line, sizeof line, "%-12s %9.2f %9.2f %7.3f %s %9.1f %9.1f %+8.1f %s%s", name.c_str(), ours.seconds,
                  theirs.seconds, ratio, ratio <= time_target ? "ok  " : "SLOW", our_mb, their_mb, our_mb - their_mb,
                  our_mb - their_mb <= 20 ? "ok" : "OVER", ours.ok && theirs.ok ? "" : "  (a run failed)");
    std::cout << line << "\n";
}

void print_header(const std::string& title, const char* memory_note) {
    // The targets in this text are plain words. The time limits themselves are passed by main and
    // the 20 MB limit stands in print_row, so a new target has to be entered in both places.
    std::cout << "\n" << title << "\n"
              << "case           ours s  ffmpeg s   ratio         ours MB ffmpeg MB  diff MB\n"
              << "               (time target: 1.05 transcoding, 1.5 copy; memory: at most +20 MB; " << memory_note
              << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the options are read, because the loop below would reject --child with the
    // usage text.
    if (argc >= 5 && std::string(argv[1]) == "--child")
        return run_conversions(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));

    std::vector<int> minutes{10};
    size_t files = 8;
    std::string bitrate = "192000";
    std::string work = "bench-work";
    bool parallel = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            // Moves the loop's own index on, so that the value is not read as the next option.
            return argv[++i];
        };
        if (arg == "--minutes") {
            // The list replaces the default length: 10,60 runs both lengths, one after the other.
            minutes.clear();
            std::stringstream list(value());
            for (std::string m; std::getline(list, m, ',');) minutes.push_back(std::stoi(m));
        } else if (arg == "--files") {
            files = static_cast<size_t>(std::stoul(value()));
        } else if (arg == "--bitrate") {
            bitrate = value();
        } else if (arg == "--work") {
            work = value();
        } else if (arg == "--no-parallel") {
            parallel = false;
        } else if (arg == "--only") {
            only = value();
        } else {
            std::cerr << "usage: conversion_bench [--minutes 10[,60]] [--files 8] [--bitrate 192000] [--work DIR]"
                         " [--no-parallel] [--only mp3|m4a|ogg|copy]\n";
            return 2;
        }
    }
    // Creates one level only. The result is not checked, so a folder from an earlier run is simply
    // used again.
    mkdir(work.c_str(), 0755);
    // As many ffmpeg processes side by side as the conversion pool has workers.
    const unsigned processors = processor_count();
    const size_t at_once = job_pool_size();
    // 192000 becomes 192k for ffmpeg, while our side gets the number as it was typed.
    const std::string kbps = std::to_string(std::stoi(bitrate) / 1000) + "k";
    std::cout << "processors: " << processors << ", conversions side by side: " << at_once << ", bit rate " << kbps
              << "\n";

    const auto wanted = [&only](const bench_case& c) {
        // A test for a prefix: "copy" selects "copy (m4a)", and "m4a" does not, since the name
        // only ends with it.
        return only.empty() || std::string(c.name).rfind(only, 0) == 0;
    };
    bool all_ok = true;
    for (const int m : minutes) {
        const std::string clip = make_clip(work, m);
        print_header("one file, " + std::to_string(m) + "-minute clip (H.264 + AAC 44.1 kHz stereo)",
                     "peak of each process");
        for (const auto& c : cases(kbps)) {
            if (!wanted(c)) continue;
            const std::string ours_out = work + "/ours" + c.extension;
            const std::string theirs_out = work + "/ffmpeg" + c.extension;
            // The two sides run one after the other, so they do not compete for the processors.
            // The m4a and copy cases share an extension and thus overwrite each other's output.
            const measurement theirs = run_batch({ffmpeg_command(c, clip, theirs_out)}, 1);
            const measurement ours = run_batch({our_command(c, bitrate, clip, {ours_out})}, 1);
            print_row(c.name, ours, theirs, false, c.copy ? 1.5 : 1.05);
            all_ok = all_ok && ours.ok && theirs.ok;
        }
        if (!parallel) continue;
        print_header(std::to_string(files) + " files at once, " + std::to_string(m) +
                         "-minute clip: the conversion pool against ffmpeg processes " + std::to_string(at_once) +
                         " at a time",
                     "ffmpeg: sum of the peaks of the processes side by side");
        for (const auto& c : cases(kbps)) {
            if (!wanted(c)) continue;
            std::vector<std::string> ours_out;
            std::vector<std::vector<std::string>> theirs_commands;
            for (size_t i = 0; i < files; ++i) {
                // The jobs of a batch read the same clip but need an output name each, as they
                // write at the same time.
                ours_out.push_back(work + "/ours_" + std::to_string(i) + c.extension);
                theirs_commands.push_back(ffmpeg_command(c, clip, work + "/ffmpeg_" + std::to_string(i) + c.extension));
            }
            const measurement theirs = run_batch(theirs_commands, at_once);
            // Our side is a single process that gets all files at once and spreads them over its
            // pool, so its own peak covers the whole batch. That is why print_row sets it against
            // the summed peaks of the ffmpeg processes.
            const measurement ours = run_batch({our_command(c, bitrate, clip, ours_out)}, 1);
            print_row(c.name, ours, theirs, true, c.copy ? 1.5 : 1.05);
            all_ok = all_ok && ours.ok && theirs.ok;
        }
    }
    // 0 when the runs succeeded and 1 when one failed; 2 is used above for wrong options and for a
    // clip that could not be made.
    return all_ok ? 0 : 1;
}
