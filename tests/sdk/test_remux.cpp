// Stream copy into a new container, on generated media.
#include "KrController.h"
#include "KrSourceProbe.h"
#include "ffmpeg/KrFFRemux.h"
#include "copy_test_support.h"
#include "media_fixtures.h"
#include "trivial_log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// Severity numbers as the log capture reports them: the start and end lines of a job carry 2, its
// failures 4.
constexpr int kInfo = 2;
constexpr int kError = 4;

// False means that stat failed for whatever reason, so a path below an unreadable folder counts as
// absent too.
bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// "size=N data_hash=MD5:..." of every packet of one stream, as the demuxer reads them.
std::vector<std::string> packet_hashes(const std::string& path, int stream) {
    const std::string out = t::ffprobe(path, "-show_data_hash MD5 -select_streams " + std::to_string(stream) +
                                                 " -show_entries packet=size,data_hash -of default=nw=1");
    // The probe prints two lines per packet. A size line opens a new entry and the hash line is
    // appended to it, so "size=417" and "data_hash=MD5:ab" become one string. A hash with no size
    // before it is dropped. Comparing two such lists checks the number, order, length and content
    // of the packets at once.
    std::vector<std::string> hashes;
    for (const std::string& line : t::text_lines(out)) {
        if (line.rfind("size=", 0) == 0)
            hashes.push_back(line);
        else if (line.rfind("data_hash=", 0) == 0 && !hashes.empty())
            hashes.back() += " " + line;
    }
    return hashes;
}

// One line per stream, in stream order. The codec name comes before the type, as in "aac,audio",
// although the request lists them the other way round.
std::string probe_streams(const std::string& path) {
    return t::ffprobe(path, "-show_entries stream=codec_type,codec_name -of csv=p=0");
}

// Records every call of a remux callback.
struct recorder {
    // Guards calls and signalled, because the asynchronous jobs report from another thread while
    // the test reads.
    std::mutex mutex;
    std::vector<std::pair<remux::State, double>> calls;
    std::promise<void> first;
    bool signalled = false;

    // The returned function holds a bare pointer to this recorder, so the recorder must outlive
    // the job. The flag keeps the promise to one set_value; a second one would throw inside the
    // job and look like a failure of the callback.
    remux::Callback callback() {
        return [this](remux::State state, double progress) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(state, progress);
            if (!signalled) {
                signalled = true;
                first.set_value();
            }
        };
    }
    // Call this once per recorder: a promise hands out its future a single time, and a second
    // get_future throws. It returns at the first report, which can be before the job has fully
    // ended.
    void wait() { EXPECT_TRUE(tralume::test::ready_within(first.get_future(), "the first remux callback", tralume::test::media_wait_limit)); }
    // Returns a copy made under the lock, so the caller can inspect it while a late call is still
    // being added.
    std::vector<std::pair<remux::State, double>> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// An empty name leaves the key out altogether instead of storing an empty value.
media_settings::ptr output_format(const std::string& name) {
    auto s = media_settings::create();
    if (!name.empty()) s->set("output-format", name);
    return s;
}

// The conversion's stream copy, on this thread; the single state it reported.
std::pair<remux::State, double> copy_audio(const std::string& input, const std::string& output,
                                           media_settings::ptr settings, int stream = remux::first_audio_stream,
                                           boost::shared_ptr<Controller::Impl> controller = nullptr) {
    // A fresh controller stands in when the test does not cancel. The job runs on the calling
    // thread, so its report is already in the recorder when remux_audio returns.
    if (!controller) controller = boost::make_shared<Controller::Impl>();
    recorder rec;
    remux::remux_audio(controller, input, output, rec.callback(), settings, nullptr, stream);
    const auto calls = rec.get();
    EXPECT_EQ(calls.size(), 1u) << "a job reports exactly one state";
    // With no report the progress is -1.0, which matches none of the expected pairs, and front()
    // is not called on an empty list.
    return calls.empty() ? std::make_pair(remux::State(0), -1.0) : calls.front();
}

// The extension selects the container and is also part of the clip's name, so the webm and mkv
// variants are separate files with the same kind of audio.
std::string vorbis_clip(const std::string& extension) {
    return t::make_clip("copy_vorbis_3s." + extension,
                        "-f lavfi -i sine=frequency=700:sample_rate=44100:duration=3 -ac 2 -c:a libvorbis");
}

std::string aac_mov_clip() {
    return t::make_clip("copy_h264_aac_3s.mov",
                        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 "
                        "-f lavfi -i sine=frequency=700:sample_rate=44100:duration=3 "
                        "-c:v libx264 -preset ultrafast -c:a aac -b:a 128k");
}

// Two AAC streams; the second is the default one with the higher rate, so FFmpeg's
// best-stream search picks it while the source probe looks at the first.
std::string two_audio_clip() {
    return t::make_clip("copy_two_aac_3s.mp4",
                        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
                        "-f lavfi -i anoisesrc=sample_rate=48000:duration=3 "
                        "-map 0:a -map 1:a -c:a aac -b:a:0 64k -b:a:1 192k -disposition:a:0 0 "
                        "-disposition:a:1 default");
}

}  // namespace

TEST(RemuxAudio, CopiesTheAudioPacketsUnchangedIntoThePresetContainer) {
    struct row {
        std::string source;
        std::string preset;
        std::string extension;
        std::string codec;
    } rows[] = {
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "mp3", "mp3", "mp3"},
        {t::clip("sine_1k_44k_stereo_10s.ogg"), "ogg", "ogg", "vorbis"},
        {vorbis_clip("webm"), "ogg", "ogg", "vorbis"},
        {vorbis_clip("mkv"), "ogg", "ogg", "vorbis"},
        {t::clip("sine_1k_44k_stereo_10s.m4a"), "m4a", "m4a", "aac"},
        {t::clip("h264_aac_320x240_10s.mp4"), "m4a", "m4a", "aac"},
        {aac_mov_clip(), "m4a", "m4a", "aac"},
    };
    const std::string dir = t::temp_dir("copy");
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source);
        // The decision and the muxer come from the same table the conversion uses.
        auto settings = media_settings::create();
        // The order matters: the preset has to be set before the two checks and before
        // remux_output_format, since all three read it from the settings. The probe supplies the
        // container name, codec and bit rate that the checks compare with it, and the stream index
        // that is copied later.
        settings->set("preset", r.preset);
        const audio_source_info info = probe_audio_source(r.source);
        ASSERT_TRUE(info.has_audio);
        ASSERT_TRUE(canRemuxPreset(settings, info.format_name, info.codec_id));
        ASSERT_TRUE(bitrateAllowsRemux(settings, info.bit_rate));
        settings->set("output-format", remux_output_format(settings));

        const std::string output = dir + "/out" + std::to_string(n++) + "." + r.extension;
        const auto state = copy_audio(r.source, output, settings, info.stream_index);
        EXPECT_EQ(state.first, remux::Finished);
        EXPECT_EQ(state.second, 1.0);
        EXPECT_EQ(probe_streams(output), r.codec + ",audio") << "one stream, the source's codec";
        const auto expected = packet_hashes(r.source, info.stream_index);
        // Without this check two failed probes would compare as equal empty lists, and the test
        // would pass without a single packet.
        ASSERT_FALSE(expected.empty());
        // The chosen source stream may have any index, but the output holds one stream, so it is
        // read at index 0.
        EXPECT_EQ(packet_hashes(output, 0), expected);
    }
}

TEST(RemuxAudio, CopiesTheStreamTheProbeChose) {
    const std::string source = two_audio_clip();
    const std::string dir = t::temp_dir("copy2");
    const audio_source_info info = probe_audio_source(source);
    ASSERT_EQ(info.stream_index, 0);
    const auto first = packet_hashes(source, 0);
    const auto second = packet_hashes(source, 1);
    // The rest of the test tells the streams apart by their hashes alone, so equal hashes would
    // make every later comparison worthless.
    ASSERT_NE(first, second);

    // Explicitly, and by default on the conversion's entry.
    EXPECT_EQ(copy_audio(source, dir + "/probed.m4a", output_format("ipod"), info.stream_index).first, remux::Finished);
    EXPECT_EQ(packet_hashes(dir + "/probed.m4a", 0), first);
    // No index is given here, so copy_audio's default first_audio_stream applies and must give the
    // same stream as the probe.
    EXPECT_EQ(copy_audio(source, dir + "/default.m4a", output_format("ipod")).first, remux::Finished);
    EXPECT_EQ(packet_hashes(dir + "/default.m4a", 0), first);
    // Another chosen index is honoured; a best-stream search takes FFmpeg's favourite.
    EXPECT_EQ(copy_audio(source, dir + "/second.m4a", output_format("ipod"), 1).first, remux::Finished);
    EXPECT_EQ(packet_hashes(dir + "/second.m4a", 0), second);
    EXPECT_EQ(copy_audio(source, dir + "/best.m4a", output_format("ipod"), remux::best_audio_stream).first,
              remux::Finished);
    EXPECT_EQ(packet_hashes(dir + "/best.m4a", 0), second);
}

TEST(RemuxAudio, AChosenIndexThatIsNoAudioStreamFails) {
    const std::string dir = t::temp_dir("copyidx");
    t::trivial_log_capture log;
    for (int index : {0, 2, 99}) {  // video, past the end
        const std::string output = dir + "/out" + std::to_string(index) + ".m4a";
        EXPECT_EQ(copy_audio(t::clip("h264_aac_320x240_10s.mp4"), output, output_format("ipod"), index).first,
                  remux::Failed);
        // The stream is looked up before the output is opened, so a wrong index leaves nothing on
        // disk.
        EXPECT_FALSE(file_exists(output));
    }
    EXPECT_EQ(log.messages(kError), std::vector<std::string>(3, "do_remux: can't find audioStream"));
}

TEST(RemuxAudio, LogsStartAndEndAroundTheJobInOrder) {
    const std::string dir = t::temp_dir("copylog");
    const std::string source = t::clip("sine_1k_44k_stereo_10s.mp3");
    const std::string output = dir + "/a.mp3";
    const std::string missing = dir + "/missing.mp3";
    // Two layers log the same job. The audio entry writes the short form without a video field,
    // and the general copy inside it writes the full form. The lines therefore nest: short start,
    // full start, full end, short end.
    const std::string shortd = "<audio: " + source + "; output: " + output + "; >";
    const std::string full = "<video: ; audio: " + source + "; output: " + output + "; >";
    {
        t::trivial_log_capture log;
        EXPECT_EQ(copy_audio(source, output, output_format("mp3")).first, remux::Finished);
        EXPECT_EQ(log.messages(kInfo), (std::vector<std::string>{"Start remux: " + shortd, "Start remux: " + full,
                                                                 "End remux: " + full, "End remux: " + shortd}));
        EXPECT_TRUE(log.messages(kError).empty());
    }
    {
        // An input that cannot be opened: the exception's message, after the job's end line.
        t::trivial_log_capture log;
        EXPECT_EQ(copy_audio(missing, output, output_format("mp3")).first, remux::Failed);
        const std::string fullm = "<video: ; audio: " + missing + "; output: " + output + "; >";
        std::vector<std::string> seen;
        // Severity and text are joined into one list because the order across severities is the
        // point: the error stands between the two end lines.
        for (const auto& l : log.lines()) seen.push_back(std::to_string(l.severity) + " " + l.message);
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "2 Start remux: <audio: " + missing + "; output: " + output + "; >",
                            "2 Start remux: " + fullm, "2 End remux: " + fullm,
                            "4 Cannot remux: " + fullm + ". Exception occurred: could't open file",
                            "2 End remux: <audio: " + missing + "; output: " + output + "; >"}));
    }
}

TEST(RemuxAudio, ACallbackThatThrowsStillGetsOneStateAndTheThrowIsLogged) {
    const std::string dir = t::temp_dir("copythrow");
    const std::string source = t::clip("sine_1k_44k_stereo_10s.mp3");
    int calls = 0;
    t::trivial_log_capture log;
    // The throw must stay inside remux_audio, or it would leave this call and fail the test.
    remux::remux_audio(boost::make_shared<Controller::Impl>(), source, dir + "/a.mp3",
                       [&calls](remux::State, double) {
                           ++calls;
                           throw std::runtime_error("boom");
                       },
                       output_format("mp3"), nullptr);
    // The callback throws while it is being told the result. The handler that logs this must not
    // report a second state, so the count stays at 1.
    EXPECT_EQ(calls, 1);
    const std::string full = "<video: ; audio: " + source + "; output: " + dir + "/a.mp3; >";
    EXPECT_EQ(log.messages(kError), std::vector<std::string>{"Cannot remux: " + full + ". Exception occurred: boom"});
}

TEST(RemuxAudio, FailuresBeforeTheFileIsWrittenCreateNoFile) {
    const std::string dir = t::temp_dir("copyfail");
    // The first row has a valid format but no audio stream, the second has audio but an unknown
    // muxer name. Both end with progress 0.0 and a single error line, before any output exists.
    struct row {
        std::string input;
        std::string format;
        std::string message;
    } rows[] = {
        {t::clip("h264_only_320x240_3s.mp4"), "ipod", "do_remux: can't find audioStream"},
        {t::clip("sine_1k_44k_stereo_10s.mp3"), "no-such-muxer", "do_remux: can't find output format"},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        t::trivial_log_capture log;
        const std::string output = dir + "/out" + std::to_string(n++);
        EXPECT_EQ(copy_audio(r.input, output, output_format(r.format)), std::make_pair(remux::Failed, 0.0));
        EXPECT_EQ(log.messages(kError), std::vector<std::string>{r.message});
        EXPECT_FALSE(file_exists(output));
    }
}

// An output that cannot be written fails, never finishes. A folder or disk that refuses the
// data (full, read-only, forbidden) is an output failure, with the folder and the reason in the
// log; a place where no file can be at all is a plain failure.
TEST(RemuxAudio, AnOutputThatCannotBeWrittenFailsNeverFinishes) {
    const std::string dir = t::temp_dir("copyro");
    const std::string source = t::clip("sine_1k_44k_stereo_10s.mp3");
    struct Row {
        std::string output;
        remux::State state;
        std::vector<std::string> errors;  // the start of each error line
    };
    std::vector<Row> rows = {
        // The folder is a file: nothing can be created there.
        {dir + "/plain-file/out.mp3", remux::Failed,
         {"do_remux: can't open output file " + dir + "/plain-file/out.mp3"}},
        {dir + "/no-such-folder/out.mp3", remux::Failed,
         {"do_remux: can't open output file " + dir + "/no-such-folder/out.mp3"}},
        // A full disk: opening works, writing does not. The whole copy fits FFmpeg's output
        // buffer, so the failure shows when the trailer flushes it.
        {"/dev/full", remux::OutputFailed,
         {"do_remux: can't write output file trailer",
          "Cannot write the output into the folder /dev: No space left on device"}},
    };
    // The rows above only name this path. The file has to exist before the loop, so that
    // "plain-file/out.mp3" has a file where a folder is needed.
    t::write_file(dir + "/plain-file", "x");
    if (::geteuid() != 0) {
        // Permissions bind only where the tests do not run as root.
        ::mkdir((dir + "/ro").c_str(), 0555);
        // Same opening error as in the first two rows, but here the folder exists and refuses the
        // write. That makes it an output failure and adds the second line with the folder and the
        // system's reason.
        rows.push_back({dir + "/ro/out.mp3", remux::OutputFailed,
                        {"do_remux: can't open output file " + dir + "/ro/out.mp3",
                         "Cannot write the output into the folder " + dir + "/ro: Permission denied"}});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.output);
        t::trivial_log_capture log;
        EXPECT_EQ(copy_audio(source, r.output, output_format("mp3")), std::make_pair(r.state, 0.0));
        const auto errors = log.messages(kError);
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(errors.size(), r.errors.size());
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].compare(0, r.errors[i].size(), r.errors[i]), 0) << errors[i];
    }
}

TEST(RemuxVideo, AFullDiskFailsAtThePacketThatNoLongerFits) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Megabytes of pictures overflow FFmpeg's output buffer long before the end.
    remux::Input input;
    // Only the video path is set; the audio path stays empty, so the job copies pictures alone.
    input.video = t::clip("h264_aac_1920x1080_4s.mp4");
    recorder rec;
    t::trivial_log_capture log;
    // The controller may be null here: a job that nobody wants to cancel runs without one.
    remux::run(nullptr, input, "/dev/full", rec.callback(), output_format("matroska"), nullptr);
    EXPECT_EQ(rec.get(), (std::vector<std::pair<remux::State, double>>{{remux::OutputFailed, 0.0}}));
    const auto errors = log.messages(kError);
    ASSERT_EQ(errors.size(), 2u);
    // Only the start is compared because the packet's details follow. This message sets the case
    // apart from the small audio copy, which fails at the trailer.
    EXPECT_EQ(errors[0].rfind("do_remux: can't write packet ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Cannot write the output into the folder /dev: No space left on device");
}

// Inputs open as local files only: a path that reads like a network address names a file.
TEST(RemuxAudio, AnInputPathNeverReachesTheNetwork) {
    // A loopback port that nobody serves: a connection made to it waits in its backlog, which
    // shows as readable.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, so the system picks a free one. That avoids clashes
    // with other processes, and getsockname below reads the number back for the URL.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp3";
    const std::string dir = t::temp_dir("copynet");

    // The job runs aside and closes a pipe when it ends; whichever comes first, the end or a
    // connection, wakes this thread.
    int ended[2];
    // The read end wakes poll when the job closes the write end. No byte has to be sent, because a
    // hang-up is reported even when only POLLIN was asked for.
    ASSERT_EQ(::pipe(ended), 0);
    std::pair<remux::State, double> state;
    // The thread writes state without a lock. That is sound because this thread reads it only
    // after join.
    std::thread job([&] {
        state = copy_audio(url, dir + "/out.mp3", output_format("mp3"));
        ::close(ended[1]);
    });
    pollfd waits[2] = {{listener, POLLIN, 0}, {ended[0], POLLIN, 0}};
    // No time limit is needed: either the job ends and closes its pipe end, or its connection
    // makes the listener readable.
    EXPECT_GT(::poll(waits, 2, -1), 0);
    // Read before the listener is closed, and kept in a variable so that the check can wait until
    // the job has been joined.
    const bool connected = (waits[0].revents & POLLIN) != 0;
    // A connection left in the backlog is reset here, which ends a job that made one.
    ::close(listener);
    job.join();
    ::close(ended[0]);
    EXPECT_FALSE(connected);
    // With no network access the URL is just the name of a local file that does not exist, so the
    // job has to fail.
    EXPECT_EQ(state.first, remux::Failed);
}

TEST(RemuxAudio, AReadErrorInTheMiddleFailsTheJob) {
    // A concatenation list whose second file is gone: reading fails where the first one ends.
    const std::string dir = t::temp_dir("copyread");
    // The list names its parts relative to its own folder, so the clip is copied next to it.
    const std::string part = dir + "/part.mp3";
    t::write_file(part, t::read_file(t::clip("sine_1k_44k_stereo_10s.mp3")));
    const std::string list = dir + "/list.ffconcat";
    t::write_file(list, "ffconcat version 1.0\nfile part.mp3\nfile gone.mp3\n");
    t::trivial_log_capture log;
    // The end of the first part must not pass for the end of the input: a shortened copy reported
    // as Finished would hide the loss.
    EXPECT_EQ(copy_audio(list, dir + "/out.mp3", output_format("mp3")), std::make_pair(remux::Failed, 0.0));
    const auto errors = log.messages(kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("do_remux: can't read input " + list, 0), 0u) << errors[0];
}

TEST(RemuxAudio, CancelBeforeTheStartOpensNothing) {
    const std::string dir = t::temp_dir("copycancel");
    auto controller = boost::make_shared<Controller::Impl>();
    // The cancel is set before the job starts, so its first check has to notice it, ahead of
    // opening any file.
    controller->cancel();
    t::trivial_log_capture log;
    EXPECT_EQ(copy_audio(t::clip("sine_1k_44k_stereo_10s.mp3"), dir + "/out.mp3", output_format("mp3"),
                         remux::first_audio_stream, controller),
              std::make_pair(remux::Cancelled, 0.0));
    EXPECT_FALSE(file_exists(dir + "/out.mp3"));
    EXPECT_EQ(log.messages(kInfo).size(), 4u);  // the start and end lines only
    // Together with the count above this shows that nothing was logged at any other severity: two
    // start lines and two end lines, and a cancel is not an error.
    EXPECT_EQ(log.lines().size(), 4u);
}

TEST(RemuxAudio, CancelDuringTheCopyStopsAtTheNextRound) {
    // The input is a pipe fed in two halves: the job is surely copying when it is cancelled.
    const std::string dir = t::temp_dir("copypipe");
    const std::string fifo = dir + "/input.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The job may close its end once it sees the cancel: the rest then goes nowhere (EPIPE).
    ::signal(SIGPIPE, SIG_IGN);
    const std::string bytes = t::read_file(t::clip("sine_1k_44k_stereo_10s.mp3"));
    const std::string output = dir + "/out.mp3";
    auto controller = boost::make_shared<Controller::Impl>();
    std::pair<remux::State, double> state;
    // The thread is needed because both ends of a named pipe wait for each other on opening. The
    // open for writing below returns once the job has opened its input.
    std::thread job([&] { state = copy_audio(fifo, output, output_format("mp3"), remux::first_audio_stream, controller); });

    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::size_t half = bytes.size() / 2;
    // Half the clip gives the demuxer enough to recognise the format and start copying, while the
    // missing rest keeps the job from reaching the end of its input.
    ASSERT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    // The output file appears once the inputs are open and the streams set up.
    for (int i = 0; i < 6000 && !file_exists(output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above ends after 6000 rounds of 10 ms, about a minute, so a job that hangs fails
    // here instead of blocking the loop for good.
    EXPECT_TRUE(file_exists(output));
    controller->cancel();
    // Unblocks a reader still waiting for data; a reader already gone makes this fail.
    [[maybe_unused]] const ssize_t rest = ::write(fd, bytes.data() + half, bytes.size() - half);
    ::close(fd);
    // Joined only after the rest was offered and the pipe closed. A job still blocked in a read
    // then gets data or the end of the file, comes round to its cancel check and returns.
    job.join();
    EXPECT_EQ(state, std::make_pair(remux::Cancelled, 0.0));
    EXPECT_TRUE(file_exists(output)) << "a cancelled copy leaves its partial file";
}

TEST(RemuxAudio, EmptyOutputFormatWritesMp4AndMetadataComesFromSettings) {
    const std::string dir = t::temp_dir("copymeta");
    // No output-format key is set, so the container is the job's own default. The ".bin" name
    // below gives FFmpeg no hint either.
    auto settings = media_settings::create();
    settings->set("metadata:title", "X");
    // The key is split at colons: the first part must be exactly "metadata", the next non-empty
    // one names the tag, and later parts are dropped. "metadata:album:ignored" therefore sets
    // album.
    settings->set("metadata::artist", "Runs of colons count as one");
    settings->set("metadata:album:ignored", "Only the second part names the entry");
    settings->set("metadata", "no colon: ignored");
    settings->set("Metadata:comment", "prefix is case-sensitive");
    const std::string output = dir + "/out.bin";
    EXPECT_EQ(copy_audio(t::clip("sine_1k_44k_stereo_10s.m4a"), output, settings).first, remux::Finished);
    // FFmpeg reads the whole MP4 and QuickTime family with one demuxer, so this list of names is
    // what an MP4 file reports.
    EXPECT_EQ(t::ffprobe(output, "-show_entries format=format_name -of default=nw=1:nk=1"), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(t::ffprobe(output, "-show_entries format_tags=title,artist,album,comment -of default=nw=1"),
              "TAG:title=X\nTAG:artist=Runs of colons count as one\nTAG:album=Only the second part names the entry");
}

TEST(RemuxAudio, AMuxerThatWritesNoFileGetsNoFileOpened) {
    const std::string dir = t::temp_dir("copynull");
    const std::string output = dir + "/never-created";
    // The null muxer discards its packets and needs no file, yet the job still counts as finished
    // with progress 1.0.
    EXPECT_EQ(copy_audio(t::clip("sine_1k_44k_stereo_10s.mp3"), output, output_format("null")),
              std::make_pair(remux::Finished, 1.0));
    EXPECT_FALSE(file_exists(output));
}

TEST(RemuxAsync, VideoAndAudioGoToStreamsZeroAndOne) {
    const std::string dir = t::temp_dir("copyav");
    const std::string source = t::clip("h264_aac_320x240_10s.mp4");
    recorder rec;
    // One file serves as both inputs. The video input supplies the picture stream and the audio
    // input the sound, so each is copied once and the output has two streams.
    auto controller = remux::remux_async(source, source, dir + "/out.mkv", rec.callback(), output_format("matroska"));
    rec.wait();
    // The report alone is not the end of the job. Waiting for the controller as well keeps the
    // recorder and the output file from being used too early.
    controller->wait();  // the job marks its controller finished after reporting
    EXPECT_EQ(rec.get(), (std::vector<std::pair<remux::State, double>>{{remux::Finished, 1.0}}));
    EXPECT_EQ(probe_streams(dir + "/out.mkv"), "h264,video\naac,audio");
    EXPECT_EQ(packet_hashes(dir + "/out.mkv", 0), packet_hashes(source, 0));
    EXPECT_EQ(packet_hashes(dir + "/out.mkv", 1), packet_hashes(source, 1));
}

TEST(RemuxAsync, AudioOnlyEntryUsesTheBestStreamAndCanBeCancelledBeforeItRuns) {
    const std::string dir = t::temp_dir("copyasync");
    recorder rec;
    auto controller =
        remux::remux_audio_async(two_audio_clip(), dir + "/best.m4a", rec.callback(), output_format("ipod"), nullptr);
    rec.wait();
    controller->wait();
    EXPECT_EQ(rec.get(), (std::vector<std::pair<remux::State, double>>{{remux::Finished, 1.0}}));
    // The expected hashes come from source stream 1, because this entry searches for the best
    // stream. The synchronous entry defaults to the first audio stream, so the two can copy
    // different streams from the same file.
    EXPECT_EQ(packet_hashes(dir + "/best.m4a", 0), packet_hashes(two_audio_clip(), 1));

    // An empty callback is harmless: the job still runs to its end and writes its file.
    t::job_end quiet;
    // With no callback nothing reports the end, so the settings passed through track carry the
    // signal that quiet.wait() waits for.
    remux::remux_audio_async(two_audio_clip(), dir + "/quiet.m4a", remux::Callback(), quiet.track(output_format("ipod")),
                             nullptr);
    quiet.wait();
    EXPECT_EQ(packet_hashes(dir + "/quiet.m4a", 0), packet_hashes(two_audio_clip(), 1));
}

TEST(RemuxAsync, MissingAudioIsOptionalOnlyWhenAskedFor) {
    const std::string dir = t::temp_dir("copyopt");
    const std::string video = t::clip("h264_only_320x240_3s.mp4");
    for (bool optional : {false, true}) {
        recorder rec;
        t::job_end end;
        const std::string output = dir + "/out" + std::to_string(optional) + ".mp4";
        // The video-only clip is also given as the audio input, so the audio path is valid but has
        // no audio stream. The last argument decides whether that fails the job or leaves the
        // audio out.
        remux::remux_async(video, video, {}, output, end.track(output_format("mp4")), rec.callback(), optional);
        end.wait();
        // at(0) throws when no state was reported, where operator[] would read past an empty
        // vector.
        EXPECT_EQ(rec.get().at(0).first, optional ? remux::Finished : remux::Failed);
        if (optional) EXPECT_EQ(probe_streams(output), "h264,video");
    }
}

TEST(RemuxVideo, PacketsWithoutTimeStampsStayValid) {
    // A raw H.264 stream carries no time stamps at all; AVI stores decoding times only.
    const std::string inputs[] = {
        t::make_clip("copy_raw_2s.h264",
                     "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -preset ultrafast -f h264"),
        t::make_clip("copy_mpeg4_bframes_2s.avi",
                     "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 -bf 2"),
    };
    const std::string dir = t::temp_dir("copyts");
    int n = 0;
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        recorder rec;
        t::job_end end;
        const std::string output = dir + "/out" + std::to_string(n++) + ".mkv";
        // An empty audio path asks for a copy without sound, so it is no failure.
        remux::remux_async(input, "", output, rec.callback(), end.track(output_format("matroska")));
        end.wait();
        ASSERT_EQ(rec.get().at(0).first, remux::Finished);
        const auto times = t::text_lines(t::ffprobe(output, "-show_entries packet=dts,pts -of csv=p=0"));
        // 25 frames a second for 2 seconds give 50 packets; a lost or doubled one shows here.
        ASSERT_EQ(times.size(), 50u);
        // Starting at -1 lets the first decoding time be 0 but not negative.
        long long previous = -1;
        for (const std::string& line : times) {
            ASSERT_EQ(line.find("N/A"), std::string::npos) << line;
            // The probe prints pts first and dts second, whatever the order in the request. For
            // "80,40" the text before the comma gives pts 80 and the text after it dts 40. The N/A
            // check comes first because stoll throws on such text.
            const long long pts = std::stoll(line.substr(0, line.find(',')));
            const long long dts = std::stoll(line.substr(line.find(',') + 1));
            EXPECT_LT(previous, dts);
            EXPECT_LE(dts, pts);
            // Matroska counts in milliseconds here, so 2 seconds end near 2000. The limit leaves
            // ample room and still catches a missing-time marker that was rescaled as if it were a
            // number.
            EXPECT_LT(pts, 10000) << "no time stamp turned into garbage";
            previous = dts;
        }
    }
}

TEST(RemuxVideo, DecodingTimesThatCollideInTheOutputTimeBaseAreMadeIncreasing) {
    // 2000 frames a second: two frames share each millisecond of a Matroska output.
    const std::string fast = t::make_clip("copy_h264_2000fps.mp4", "-f lavfi -i testsrc2=size=64x48:rate=2000:duration=0.1 "
                                                                    "-c:v libx264 -preset ultrafast -bf 0");
    const std::string dir = t::temp_dir("copyfast");
    recorder rec;
    t::job_end end;
    remux::remux_async(fast, "", dir + "/out.mkv", rec.callback(), end.track(output_format("matroska")));
    end.wait();
    ASSERT_EQ(rec.get().at(0).first, remux::Finished);
    const auto times = t::text_lines(t::ffprobe(dir + "/out.mkv", "-show_entries packet=dts -of csv=p=0"));
    // 2000 frames a second for 0.1 s give 200 packets within only 100 ms. 200 different whole
    // milliseconds span at least 199, so the written times have to run past the real ones.
    ASSERT_EQ(times.size(), 200u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LT(std::stoll(times[i - 1]), std::stoll(times[i])) << i;
    // Only the times may be changed; none of the colliding packets is dropped or altered.
    EXPECT_EQ(packet_hashes(dir + "/out.mkv", 0), packet_hashes(fast, 0));
}

TEST(RemuxDescribe, ListsEveryPathInOrder) {
    remux::Input input;
    input.video = "v.mp4";
    // The second member of each pair does not show up in the description; only the subtitle paths
    // do.
    input.subtitles = {{"a.srt", "eng"}, {"b.srt", ""}};
    EXPECT_EQ(remux::describe(input, "o.mp4"), "<video: v.mp4; audio: ; subtitle: a.srt; subtitle: b.srt; output: o.mp4; >");
    // Video, audio and output are listed even when empty, whereas subtitles add one field per
    // entry and so leave no trace when there are none.
    EXPECT_EQ(remux::describe(remux::Input(), ""), "<video: ; audio: ; output: ; >");
}
