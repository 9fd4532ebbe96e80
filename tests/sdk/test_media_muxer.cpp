/*
 * Tests writing media files through muxers: the FFmpeg one and the raw payload file, both made by
 * name, and the handle that forwards to an implementation. Most tests give a test encoder's codec
 * context to a new muxer, open the encoder, then open the muxer, write the encoded packets and
 * close, and check the result with ffprobe or ffmpeg. The muxer has to exist before the encoder is
 * opened, as creating it may set a flag the codec reads on opening. Failures are provoked with
 * /dev/full, unusable paths and a replaced close, and checked by exception, code and log text.
 */
#include "KrMediaMuxerCreate.h"
#include "KrRawFile.h"
#include "ffmpeg/KrFFSimpleMuxer.h"
#include "media_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::media;
using tralume::test::ffprobe;
using tralume::test::read_file;
using tralume::test::temp_dir;

// close(2) of one chosen descriptor can be made to fail, as on a network share that reports a
// lost write only when the file is closed; every other close goes straight to the kernel.
static std::atomic<int> g_failing_close{-1};
// Defined in the program itself, this close is found ahead of the C library's when symbols are
// bound at load time, so closes made inside shared libraries arrive here too.
extern "C" int close(int fd) {
    // The system call is made directly, since calling close here would recurse. It runs before the
    // failure is faked, so the descriptor is really released and nothing leaks.
    const long result = syscall(SYS_close, fd);
    // The exchange disarms the trap in the same step that matches it, so one close fails and a
    // later file with the same number is unaffected. Without the check for fd >= 0, closing -1
    // would match the disarmed value.
    if (fd >= 0 && g_failing_close.compare_exchange_strong(fd, -1)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(result);
}

namespace {

// The descriptor this process holds on a path; -1 for none.
int descriptor_of(const std::string& path) {
    // Each entry here is a symbolic link named after a descriptor number and pointing to the open
    // file.
    for (const auto& entry : boost::filesystem::directory_iterator("/proc/self/fd")) {
        boost::system::error_code error;
        const auto target = boost::filesystem::read_symlink(entry.path(), error);
        // Entries that cannot be read are skipped, as a descriptor may close during the walk. The
        // path itself has to exist, because canonical throws otherwise; it also resolves links, so
        // both sides compare in the same form.
        if (!error && target == boost::filesystem::canonical(path)) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

using packet_ptr = boost::shared_ptr<media_packet>;

// Takes over the packet: the last reference frees it together with its hold on the payload. The
// deleter passes the address of its own copy, since av_packet_free wants to null the pointer.
boost::shared_ptr<AVPacket> own(AVPacket* packet) {
    return boost::shared_ptr<AVPacket>(packet, [](AVPacket* p) { av_packet_free(&p); });
}

// A packet over the given bytes, as an encoder would hand it out.
packet_ptr bytes_packet(const std::string& bytes, int64_t pts = 0) {
    auto packet = own(av_packet_alloc());
    EXPECT_EQ(av_new_packet(packet.get(), static_cast<int>(bytes.size())), 0);
    if (!bytes.empty()) std::memcpy(packet->data, bytes.data(), bytes.size());
    // The time base below is 1/1000, so pts counts milliseconds. The stream index is left at the 0
    // that av_packet_alloc sets.
    packet->pts = packet->dts = pts;
    packet->duration = 1;
    return boost::make_shared<ff_media_packet>(packet, AVMEDIA_TYPE_AUDIO, AVRational{1, 1000});
}

// One of FFmpeg's audio encoders, driven directly: stereo float-planar 44.1 kHz sine.
class test_encoder {
public:
    // Configures the context but leaves it unopened, the state in which a muxer has to receive it.
    explicit test_encoder(const char* name) : codec_(avcodec_find_encoder_by_name(name)) {
        context_ = avcodec_alloc_context3(codec_);
        context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context_->sample_rate = 44100;
        av_channel_layout_default(&context_->ch_layout, 2);
        context_->bit_rate = 128000;
        context_->time_base = AVRational{1, 44100};
        // FFmpeg marks its built-in vorbis encoder as experimental and refuses to open it without
        // this setting.
        context_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
    ~test_encoder() { avcodec_free_context(&context_); }
    // The context is owned through a plain pointer, so a copy would free it a second time.
    test_encoder(const test_encoder&) = delete;
    test_encoder& operator=(const test_encoder&) = delete;

    // The encoder remains the owner of the context. The tests declare it before the muxer, so it
    // is destroyed after the muxer that uses it.
    void* context() const { return context_; }
    bool open() { return avcodec_open2(context_, codec_, nullptr) == 0; }

    // Every packet of `seconds` of audio, the codec drained at the end.
    std::vector<packet_ptr> encode(double seconds) {
        std::vector<packet_ptr> packets;
        AVFrame* frame = av_frame_alloc();
        // The codec sets its frame size when it is opened, so open has to come first. Zero means
        // that any size will do, and 1024 is used.
        frame->nb_samples = context_->frame_size > 0 ? context_->frame_size : 1024;
        frame->format = context_->sample_fmt;
        frame->sample_rate = context_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &context_->ch_layout);
        EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
        const int64_t total = static_cast<int64_t>(seconds * context_->sample_rate);
        // Writes whole frames, so the sound runs slightly over: 2.0 seconds are 88200 samples,
        // which with frames of 1024 take 87 frames or 89088 samples, about 2.02 seconds. The
        // duration checks allow for this with a tolerance.
        for (int64_t pts = 0; pts < total; pts += frame->nb_samples) {
            // The encoder may still hold a reference to the buffer of the last frame; this makes a
            // private copy when it does, so that new samples do not overwrite queued ones.
            EXPECT_EQ(av_frame_make_writable(frame), 0);
            for (int ch = 0; ch < 2; ++ch) {
                auto* samples = reinterpret_cast<float*>(frame->data[ch]);
                // The phase is computed from the position in the whole stream, so the sine
                // continues smoothly from one frame to the next.
                for (int i = 0; i < frame->nb_samples; ++i)
                    samples[i] = 0.3f * static_cast<float>(std::sin((pts + i) * 2 * M_PI * 440 / 44100));
            }
            frame->pts = pts;
            EXPECT_EQ(avcodec_send_frame(context_, frame), 0);
            drain(packets);
        }
        // A null frame tells the codec that the input has ended, and the drain after it collects
        // the packets held back until then. The codec takes no further frames afterwards, so
        // encode works once per encoder.
        EXPECT_EQ(avcodec_send_frame(context_, nullptr), 0);
        drain(packets);
        av_frame_free(&frame);
        return packets;
    }

private:
    void drain(std::vector<packet_ptr>& packets) {
        for (;;) {
            AVPacket* packet = av_packet_alloc();
            // A negative result ends the loop, whether the codec wants more input or has reached
            // its end. The packet allocated for this try has no owner yet and is freed by hand.
            if (avcodec_receive_packet(context_, packet) < 0) {
                av_packet_free(&packet);
                return;
            }
            packets.push_back(boost::make_shared<ff_media_packet>(own(packet), AVMEDIA_TYPE_AUDIO,
                                                                  context_->time_base));
        }
    }

    const AVCodec* codec_;
    AVCodecContext* context_;
};

// Runs body with standard output (where the SDK's error log goes) captured; returns it.
std::string captured(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (...) {
        // The capture has to be ended here too, as gtest allows one at a time and later output
        // would vanish. The text is dropped, so a test that needs the log of a throwing call has
        // to catch inside the body.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

double probed_duration(const std::string& path) {
    const std::string text = ffprobe(path, "-show_entries format=duration -of default=nw=1:nk=1");
    try {
        return std::stod(text);
    } catch (...) {
        // Output that is not a number becomes -1, so the caller's comparison fails instead of the
        // test ending in an exception.
        return -1;
    }
}

// The output `file` handed over by an opener (counted in `opened`, when given) under a path
// that leads nowhere.
output_target opened_by_descriptor(const std::string& file, std::atomic<int>* opened = nullptr) {
    return output_target("/no such folder/output", [file, opened] {
        if (opened) ++*opened;
        // Opened for reading as well as writing, because moving the index to the front reads the
        // file back through this same descriptor.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // An opener returns either a descriptor or the negated errno.
        return fd >= 0 ? fd : -errno;
    });
}

// An error of a failed FFmpeg step: its message, the step's name and the code it returned.
void expect_ffmpeg_error(const errors::kr_error& e, const char* message, const char* api, int code) {
    EXPECT_STREQ(e.what(), message);
    // The step name and code travel as details attached to the exception; a missing detail comes
    // back as a null pointer, hence the assertion before both are read.
    const char* const* step = boost::get_error_info<boost::errinfo_api_function>(e);
    const int* returned = boost::get_error_info<boost::errinfo_errno>(e);
    ASSERT_TRUE(step && returned);
    EXPECT_STREQ(*step, api);
    // The attached code is the positive errno, although FFmpeg returns it negated.
    EXPECT_EQ(*returned, code);
}

// Passes if the body throws Kind, or a type derived from it, with exactly this text. The handler
// for Kind has to stand before the general one, which would otherwise catch it first.
template <class Kind>
void expect_throw_text(const std::function<void()>& body, const char* text) {
    try {
        body();
        ADD_FAILURE() << "nothing thrown, expected " << text;
    } catch (const Kind& e) {
        EXPECT_STREQ(e.what(), text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

}  // namespace

TEST(SimpleMuxer, WritesFilesFromRealEncoders) {
    struct Case {
        const char* muxer;
        const char* codec;
        const char* file;
        const char* format_name;
        const char* codec_name;
    };
    const Case cases[] = {
        {"ffmpeg/mp3", "libmp3lame", "out.mp3", "mp3", "mp3"},
        {"ffmpeg/ipod", "aac", "out.m4a", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
        {"ffmpeg/ogg", "vorbis", "out.ogg", "ogg", "vorbis"},
    };
    const std::string dir = temp_dir("mux_real");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.muxer);
        // The name holds a Cyrillic letter and a space, so the path has to survive as UTF-8 on its
        // way into FFmpeg and as a single argument in the shell.
        const std::string path = dir + "/\xD0\x96 " + c.file;
        test_encoder encoder(c.codec);
        auto muxer = media_muxer_creator::create(c.muxer, path, {encoder.context()});
        ASSERT_TRUE(encoder.open());  // after the muxer: the global-header flag is in place
        const auto packets = encoder.encode(2.0);
        ASSERT_FALSE(packets.empty());
        // Tags are set before open, because open writes the header that carries them. The tag name
        // is the part after "metadata:" up to the next colon, so the second key sets "album"; a
        // key without that prefix causes no failure.
        muxer->set_metadata(media_settings::create()
                                ->set("metadata:title", "T\xC3\xAFtle \xE6\xBC\xA2")
                                ->set("metadata:album:ignored part", "Album")
                                ->set("other", "not metadata"));
        muxer->open();
        for (const auto& packet : packets) muxer->write_packet(packet, 0);
        muxer->close();

        EXPECT_EQ(ffprobe(path, "-show_entries format=format_name -of default=nw=1:nk=1"), c.format_name);
        EXPECT_EQ(ffprobe(path, "-show_entries stream=codec_name -of default=nw=1:nk=1"), c.codec_name);
        EXPECT_NEAR(probed_duration(path), 2.0, 0.1);
        // Ogg keeps its tags in the stream's comment header, the others in the container.
        EXPECT_EQ(ffprobe(path, "-show_entries format_tags=title:stream_tags=title -of default=nw=1:nk=1"),
                  "T\xC3\xAFtle \xE6\xBC\xA2");
        EXPECT_EQ(ffprobe(path, "-show_entries format_tags=album:stream_tags=album -of default=nw=1:nk=1"),
                  "Album");
        // Decodes to the end without errors.
        int status = 0;
        // With -v error ffmpeg prints errors alone, and 2>&1 brings them into the captured text,
        // so empty text and status 0 together mean a full decode.
        const std::string errors = tralume::test::run_capture(
            "ffmpeg -v error -nostdin -i " + tralume::test::shell_quote(path) + " -f null - 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(errors, "");
    }
}

TEST(SimpleMuxer, DroppedWithoutCloseStillFinishesTheFile) {
    const std::string path = temp_dir("mux_drop") + "/dropped.m4a";
    test_encoder encoder("aac");
    {
        // The muxer goes out of scope without a close while the encoder lives on outside. An m4a
        // cannot be played without the index written at the end, so the duration check below
        // proves that the destructor finished the file.
        auto muxer = media_muxer_creator::create("ffmpeg/ipod", path, {encoder.context()});
        ASSERT_TRUE(encoder.open());
        muxer->open();
        // The one-argument form takes the packet's own stream index (0).
        for (const auto& packet : encoder.encode(1.0)) muxer->write_packet(packet);
    }
    EXPECT_NEAR(probed_duration(path), 1.0, 0.1);
}

// Options reach FFmpeg: with faststart the index moves in front of the media data, and the file
// plays, also under a partial name, which the MP4 family reopens by its name to move it.
TEST(SimpleMuxer, OptionsReachTheFormatContext) {
    const std::string dir = temp_dir("mux_opts");
    // The second name has no extension that FFmpeg knows, so the container has to come from the
    // muxer name alone.
    for (const char* name : {"fast.m4a", "fast.m4a.0a1b-2c3d-4e5f-6789.part"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        test_encoder encoder("aac");
        auto muxer = media_muxer_creator::create("ffmpeg/ipod", path, {encoder.context()});
        ASSERT_TRUE(encoder.open());
        const std::string log = captured([&] {
            muxer->set_options(media_settings::create()->set("ffmpeg/muxer/movflags[string]", "faststart"));
        });
        // The parameter is logged under its bare name, without the "ffmpeg/muxer/" prefix and the
        // "[string]" suffix of the settings key.
        EXPECT_NE(log.find("[ffmpeg video encoder] : set param \"movflags\" : \"faststart\""), std::string::npos);
        muxer->open();
        for (const auto& packet : encoder.encode(1.0)) muxer->write_packet(packet, 0);
        EXPECT_NO_THROW(muxer->close());
        const std::string bytes = read_file(path);
        // MP4 boxes carry four-letter types: moov is the index and mdat the media data. FFmpeg
        // normally writes moov last, so finding it first shows that the option took effect.
        const size_t moov = bytes.find("moov");
        const size_t mdat = bytes.find("mdat");
        // Both have to be found before they are compared: npos is the largest size_t, and a
        // missing mdat would let the comparison pass.
        ASSERT_NE(moov, std::string::npos);
        ASSERT_NE(mdat, std::string::npos);
        EXPECT_LT(moov, mdat);
        EXPECT_NEAR(probed_duration(path), 1.0, 0.1);
        int status = 0;
        const std::string errors = tralume::test::run_capture(
            "ffmpeg -v error -nostdin -f mp4 -i " + tralume::test::shell_quote(path) + " -f null - 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(errors, "");
        // Nothing was made under the container's name beside it.
        EXPECT_FALSE(boost::filesystem::exists(path + ".m4a"));
    }
}

// An output handed over by its opener is written through that descriptor only, and no path is
// opened (the one given leads nowhere): the MP4 family's index, written at the end, and its
// faststart, which reads the file a second time, both work through it. An opener that hands
// nothing over fails the open with its error; a raw file, which is written by path only,
// refuses an opener.
TEST(SimpleMuxer, AnOpenedOutputIsWrittenThroughItsDescriptorOnly) {
    const std::string dir = temp_dir("mux_opener");
    std::atomic<int> opened{0};
    struct Case {
        const char* muxer;
        const char* encoder;
        const char* movflags;
    };
    for (const Case& c : {Case{"ffmpeg/mp3", "libmp3lame", nullptr}, Case{"ffmpeg/ipod", "aac", "faststart"},
                          Case{"ffmpeg/ogg", "libvorbis", nullptr}}) {
        SCOPED_TRACE(c.muxer);
        // The counter is shared by the three cases and starts again for each.
        opened = 0;
        // Skips the seven characters of "ffmpeg/", so "ffmpeg/mp3" is written to a file named just
        // "mp3", again without an extension to go by.
        const std::string file = dir + "/" + (c.muxer + 7);
        test_encoder encoder(c.encoder);
        auto muxer = media_muxer_creator::create(c.muxer, opened_by_descriptor(file, &opened), {encoder.context()});
        ASSERT_TRUE(encoder.open());
        if (c.movflags) muxer->set_options(media_settings::create()->set("ffmpeg/muxer/movflags[string]", c.movflags));
        muxer->open();
        for (const auto& packet : encoder.encode(1.0)) muxer->write_packet(packet, 0);
        EXPECT_NO_THROW(muxer->close());
        // The opener is called once per output, even in the faststart case with its second pass
        // over the file.
        EXPECT_EQ(opened, 1);
        EXPECT_NEAR(probed_duration(file), 1.0, 0.1);
        int status = 0;
        EXPECT_EQ(tralume::test::run_capture(
                      "ffmpeg -v error -nostdin -i " + tralume::test::shell_quote(file) + " -f null - 2>&1", &status),
                  "");
        EXPECT_EQ(status, 0);
        if (c.movflags) {
            const std::string bytes = read_file(file);
            EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
        }
        EXPECT_FALSE(boost::filesystem::exists("/no such folder"));
    }
    {
        test_encoder encoder("libmp3lame");
        // This opener reports an error instead of a descriptor: the -ELOOP has to reach the caller
        // as a positive ELOOP.
        auto muxer = media_muxer_creator::create("ffmpeg/mp3", output_target("/no such folder/output", [] { return -ELOOP; }),
                                                 {encoder.context()});
        ASSERT_TRUE(encoder.open());
        try {
            captured([&] { muxer->open(); });
            ADD_FAILURE() << "open succeeded";
        } catch (const media_muxer::error_create_file& e) {
            // The step is named avio_open here too, so callers see the same kind of error whether
            // a path or an opener failed.
            expect_ffmpeg_error(e, "create file error", "avio_open", ELOOP);
        }
    }
    opened = 0;
    // The refusal comes at creation and before the opener is called, so the counter stays at 0.
    EXPECT_THROW(media_muxer_creator::create("corvane/ppm", opened_by_descriptor(dir + "/x.ppm", &opened)),
                 media_muxer::error_create_file);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(boost::filesystem::exists("/no such folder"));
}

TEST(SimpleMuxer, OutputContextHasAStreamPerCodecContext) {
    test_encoder first("aac");
    test_encoder second("aac");
    auto context = details::kr_av_create_output_format_context("ipod", {first.context(), second.context()});
    ASSERT_TRUE(context);
    EXPECT_EQ(context->nb_streams, 2u);
    // The ipod container keeps codec data in its own header and needs this flag on every context;
    // mp3 does not, so the flag stays clear there. The encoders are left unopened, as the flag
    // matters only when it is set before opening.
    for (const test_encoder* encoder : {&first, &second})
        EXPECT_TRUE(static_cast<AVCodecContext*>(encoder->context())->flags & AV_CODEC_FLAG_GLOBAL_HEADER);

    test_encoder lame("libmp3lame");
    auto mp3 = details::kr_av_create_output_format_context("mp3", {lame.context()});
    EXPECT_FALSE(static_cast<AVCodecContext*>(lame.context())->flags & AV_CODEC_FLAG_GLOBAL_HEADER);

    try {
        // An unknown container name fails before there is any context to return, and the exception
        // names the step that found no match.
        details::kr_av_create_output_format_context("nosuchformat", {});
        ADD_FAILURE();
    } catch (const media_muxer::error_invalid_format& e) {
        EXPECT_STREQ(e.what(), "corvane sdk error");
        const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_NE(api, nullptr);
        EXPECT_STREQ(*api, "av_guess_format");
    }
}

TEST(SimpleMuxer, WritingOutsideOpenAndCloseFails) {
    const std::string path = temp_dir("mux_state") + "/s.mp3";
    test_encoder encoder("libmp3lame");
    auto muxer = media_muxer_creator::create("ffmpeg/mp3", path, {encoder.context()});
    ASSERT_TRUE(encoder.open());
    const auto packets = encoder.encode(0.5);
    // The muxer has been created but not opened, so there is no header yet for packets to follow.
    expect_throw_text<media_muxer::error>([&] { muxer->write_packet(packets[0], 0); }, "muxer : failed");
    muxer->open();
    // A second open is refused and leaves the first one in force, as the writes below still work.
    expect_throw_text<media_muxer::error>([&] { muxer->open(); }, "muxer : failed");
    // Stream indices outside the container.
    expect_throw_text<media_muxer::error>([&] { muxer->write_packet(packets[0], 1); }, "muxer : failed");
    expect_throw_text<media_muxer::error>([&] { muxer->write_packet(packets[0], -1); }, "muxer : failed");
    muxer->write_packet(packet_ptr(), 0);  // nothing to write
    muxer->write_packet(bytes_packet(""), 0);  // an empty packet is no failure
    // The refused calls above must not have harmed the muxer: the real packets still go in, and
    // the duration at the end is right.
    for (const auto& packet : packets) muxer->write_packet(packet, 0);
    muxer->close();
    muxer->close();  // a second close does nothing
    // Closing is final: from here on writing, metadata and options fail alike.
    expect_throw_text<media_muxer::error>([&] { muxer->write_packet(packets[0], 0); }, "muxer : failed");
    expect_throw_text<media_muxer::error>([&] { muxer->set_metadata(media_settings::create()); },
                                          "muxer : failed");
    expect_throw_text<media_muxer::error>([&] { muxer->set_options(media_settings::create()); },
                                          "muxer : failed");
    EXPECT_NEAR(probed_duration(path), 0.5, 0.1);
}

// The file is made by open and not by create, so a muxer that is never opened leaves nothing
// behind, however often it is closed.
TEST(SimpleMuxer, CloseWithoutOpenCreatesNothing) {
    const std::string path = temp_dir("mux_noopen") + "/never.mp3";
    test_encoder encoder("libmp3lame");
    auto muxer = media_muxer_creator::create("ffmpeg/mp3", path, {encoder.context()});
    muxer->close();
    muxer->close();
    EXPECT_FALSE(boost::filesystem::exists(path));
}

TEST(SimpleMuxer, OpenFailuresAreLoggedAndTyped) {
    {
        const std::string path = temp_dir("mux_missing") + "/no/such/folder/x.mp3";
        test_encoder encoder("libmp3lame");
        auto muxer = media_muxer_creator::create("ffmpeg/mp3", path, {encoder.context()});
        ASSERT_TRUE(encoder.open());
        std::string log;
        try {
            log = captured([&] { muxer->open(); });
            ADD_FAILURE() << "open succeeded";
        } catch (const media_muxer::error_create_file& e) {
            expect_ffmpeg_error(e, "create file error", "avio_open", ENOENT);
        }
        // The line was written before the throw; capture it again through a second muxer.
        auto again = media_muxer_creator::create("ffmpeg/mp3", path, {encoder.context()});
        // The expectation sits inside the captured body, so the exception does not reach captured,
        // which would discard the log.
        log = captured([&] { EXPECT_THROW(again->open(), media_muxer::error_create_file); });
        // The log shows the code as FFmpeg returned it, negative, while the exception carries the
        // positive errno.
        EXPECT_NE(log.find("[ff_simple_media_muxer_impl::open] avio_open failed (" + std::to_string(-ENOENT) + ")\n"),
                  std::string::npos)
            << log;
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the line begins.
        EXPECT_EQ(log.rfind("[corvane][error][", 0), 0u);
        again->close();  // no header was written: nothing to finish
    }
    {
        // A null codec context is accepted at creation and reported by open, in both the exception
        // text and the log.
        auto muxer = media_muxer_creator::create("ffmpeg/mp3", temp_dir("mux_null") + "/x.mp3", {nullptr});
        std::string log = captured([&] {
            expect_throw_text<media_muxer::error>([&] { muxer->open(); },
                                                  "muxer : [ff_simple_media_muxer_impl::open] null codec");
        });
        EXPECT_NE(log.find("[ff_simple_media_muxer_impl::open] null codec (0)"), std::string::npos) << log;
    }
    {
        // A codec context that was never opened has no parameters a header can use.
        test_encoder encoder("libmp3lame");
        auto muxer = media_muxer_creator::create("ffmpeg/ogg", temp_dir("mux_hdr") + "/x.ogg", {encoder.context()});
        std::string log = captured([&] { EXPECT_THROW(muxer->open(), media_muxer::error_write_header); });
        EXPECT_NE(log.find("[ff_simple_media_muxer_impl::open] avformat_write_header failed ("), std::string::npos)
            << log;
    }
}

TEST(SimpleMuxer, FailingTrailerIsReportedOnce) {
    if (!boost::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test_encoder encoder("libmp3lame");
    std::string log;
    {
        // The device can be opened like a file, but each write to it fails for lack of space.
        auto muxer = media_muxer_creator::create("ffmpeg/mp3", "/dev/full", {encoder.context()});
        ASSERT_TRUE(encoder.open());
        muxer->open();
        // 0.2 seconds at 128 kbit/s are about 3200 bytes, little enough to stay in FFmpeg's
        // buffer, so the full device is first noticed when close flushes it.
        for (const auto& packet : encoder.encode(0.2)) muxer->write_packet(packet, 0);
        EXPECT_THROW(muxer->close(), media_muxer::error_write_trailer);
        // Dropping the handle closes again: the trailer is not retried on a muxer whose state
        // FFmpeg has already released.
        log = captured([&] { muxer.reset(); });
    }
    EXPECT_EQ(log, "");
}

// Opened by its path or handed over as a descriptor.
TEST(SimpleMuxer, FailingFinalCloseIsAFailure) {
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "by path");
        test_encoder encoder("libmp3lame");
        const std::string path = temp_dir("mux_close") + "/x.mp3";
        auto muxer = media_muxer_creator::create("ffmpeg/mp3", handedOver ? opened_by_descriptor(path) : path,
                                                 {encoder.context()});
        ASSERT_TRUE(encoder.open());
        muxer->open();
        for (const auto& packet : encoder.encode(0.2)) muxer->write_packet(packet, 0);
        // The number has to be looked up while the muxer holds the file open; after the close
        // there is nothing to find.
        const int fd = descriptor_of(path);
        ASSERT_GE(fd, 0);
        // Armed at the last moment, so that no earlier close can use up the single failure.
        g_failing_close = fd;
        // Captured by hand, because the captured helper would lose the log when close throws.
        testing::internal::CaptureStdout();
        try {
            muxer->close();
            ADD_FAILURE() << "the failed close went unnoticed";
        } catch (const media_muxer::error_write_trailer& e) {
            // A failed close is reported as a trailer error, since either way the file may be
            // incomplete; the step name tells the two apart.
            expect_ffmpeg_error(e, "write trailer error", "avio_closep", EIO);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("[ff_simple_media_muxer_impl::close] avio_closep failed"), std::string::npos) << log;
        // The trap resets itself when it fires, so -1 proves that the muxer closed this very
        // descriptor.
        EXPECT_EQ(g_failing_close, -1);
        // Disarms the trap if the close never came, or it would hit a later test.
        g_failing_close = -1;
        // Despite the reported error the descriptor is gone, and the muxer must not hold or reopen
        // the file.
        EXPECT_EQ(descriptor_of(path), -1);
        // Dropping the handle afterwards closes nothing twice.
        EXPECT_EQ(captured([&] { muxer.reset(); }), "");
    }
}

// Opened by its path or handed over as a descriptor.
TEST(SimpleMuxer, FullDiskFailsThePacketThatNoLongerFits) {
    if (!boost::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "by path");
        test_encoder encoder("libmp3lame");
        auto muxer = media_muxer_creator::create(
            "ffmpeg/mp3", handedOver ? opened_by_descriptor("/dev/full") : output_target("/dev/full"), {encoder.context()});
        ASSERT_TRUE(encoder.open());
        muxer->open();
        // Far more than FFmpeg buffers before it writes to the file.
        const std::string payload(4096, '\x55');
        bool failed = false;
        // Offers up to 1024 * 4096 bytes, 4 MiB, and stops at the first failure.
        for (int i = 0; i < 1024 && !failed; ++i) {
            try {
                // The loop counter serves as the timestamp, because FFmpeg refuses packets whose
                // times do not increase within a stream.
                muxer->write_packet(bytes_packet(payload, i), 0);
            } catch (const media_muxer::error_write_packet& e) {
                failed = true;
                // The error comes from whichever write makes FFmpeg empty its buffer, so the test
                // does not fix the packet at which it has to appear.
                expect_ffmpeg_error(e, "write packet error", "av_interleaved_write_frame", ENOSPC);
            }
        }
        EXPECT_TRUE(failed);
        // Dropping the handle tries the trailer once more; its failure stays in the log.
        captured([&] { muxer.reset(); });
    }
}

TEST(MuxerCreator, NamesAndTheirMuxers) {
    const std::string dir = temp_dir("mux_names");
    test_encoder encoder("libmp3lame");
    // Text after the second slash does not affect the choice, here and for the ppm name below.
    EXPECT_TRUE(boost::dynamic_pointer_cast<ff_simple_media_muxer>(
        media_muxer_creator::create("ffmpeg/mp3/extra", dir + "/a.mp3", {encoder.context()})));
    // The raw file has no use for codec contexts, so even a null one in the list does no harm.
    EXPECT_TRUE(boost::dynamic_pointer_cast<raw_file>(
        media_muxer_creator::create("corvane/ppm", dir + "/b.ppm", {encoder.context(), nullptr})));
    EXPECT_TRUE(boost::dynamic_pointer_cast<raw_file>(media_muxer_creator::create("corvane/ppm/x", dir + "/c.ppm")));

    // Both parts of the name are needed and case counts: a part missing, a leading slash, "FFmpeg"
    // and "PPM" all end in the creator's own error.
    for (const char* name : {"corvane/ffmpeg", "ffmpeg", "corvane", "/ffmpeg/mp3", "FFmpeg/mp3", "", "corvane/PPM"}) {
        try {
            media_muxer_creator::create(name, dir + "/x");
            ADD_FAILURE() << name;
        } catch (const media_muxer_creator::error_invalid_format& e) {
            EXPECT_STREQ(e.what(), "corvane sdk error");
        }
    }
    // An empty or unknown FFmpeg format fails in the FFmpeg muxer itself.
    EXPECT_THROW(media_muxer_creator::create("ffmpeg/", dir + "/x"), media_muxer::error_invalid_format);
    EXPECT_THROW(media_muxer_creator::create("ffmpeg/nosuchformat", dir + "/x"), media_muxer::error_invalid_format);
}

namespace {

// An implementation that records its calls and can be made to fail on close.
struct recording_impl : media_muxer::Impl {
    // Leaves set_options and set_metadata as the base class has them, so a test can see what an
    // implementation without them does.
    explicit recording_impl(std::vector<std::string>& calls, bool fail_close = false)
        : calls_(calls), fail_close_(fail_close) {}
    ~recording_impl() override { calls_.push_back("destroyed"); }
    void open() override { calls_.push_back("open"); }
    // Records the index it receives, which shows what the handle passes on when the caller gives
    // none.
    void write_packet(boost::shared_ptr<media_packet>, int index) override {
        calls_.push_back("write " + std::to_string(index));
    }
    void close() override {
        calls_.push_back("close");
        if (fail_close_) throw std::runtime_error("boom");
    }
    // A reference to the test's own list, so that the entry made in the destructor can still be
    // read after the object is gone.
    std::vector<std::string>& calls_;
    bool fail_close_;
};

}  // namespace

TEST(MuxerHandle, ForwardsClosesAndOwns) {
    std::vector<std::string> calls;
    {
        // The handle takes ownership of the raw pointer and deletes the implementation itself.
        media_muxer muxer(new recording_impl(calls));
        muxer.open();
        muxer.write_packet(bytes_packet("x"), 3);
        auto packet = bytes_packet("y");  // its stream index is 0
        muxer.write_packet(packet);
        muxer.close();
        // Neither call is overridden by the recording implementation, so the base class answers by
        // throwing.
        EXPECT_THROW(muxer.set_options(media_settings::create()), errors::not_implemented);
        EXPECT_THROW(muxer.set_metadata(media_settings::create()), errors::not_implemented);
    }
    // The second "close" comes from the handle's destructor, which closes before it deletes even
    // after an explicit close. An implementation therefore has to put up with being closed twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "write 3", "write 0", "close", "close", "destroyed"}));

    calls.clear();
    {
        media_muxer muxer(new recording_impl(calls));
        // The replacement would throw if closed, so a close made by the next reset could not go
        // unnoticed.
        muxer.reset_impl(new recording_impl(calls, true));
        EXPECT_EQ(calls, (std::vector<std::string>{"destroyed"}));
        const std::string log = captured([&] { muxer.reset_impl(nullptr); });
        EXPECT_EQ(log, "");  // replacing deletes without closing
    }

    // A close that fails in the destructor is logged once and swallowed.
    calls.clear();
    // The handle is created and destroyed inside the body, so the destructor's log line falls
    // within the capture. An exception leaving the destructor would end the whole program.
    std::string log = captured([&] { media_muxer muxer(new recording_impl(calls, true)); });
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "destroyed"}));
    EXPECT_EQ(log.rfind("[corvane][error][", 0), 0u);
    EXPECT_NE(log.find("][media_muxer::~media_muxer] close failed\n"), std::string::npos) << log;
    // The first and last occurrence are at the same place, so the message was logged exactly once.
    EXPECT_EQ(log.find("close failed"), log.rfind("close failed"));

    // A handle without an implementation can be closed and destroyed freely, but opening it
    // throws.
    media_muxer empty(nullptr);
    EXPECT_NO_THROW(empty.close());
    EXPECT_THROW(empty.open(), errors::invalid_pointer);
}

TEST(RawFile, WritesPayloadsInOrder) {
    // None of these folders exists yet; creating the muxer has to make them.
    const std::string path = temp_dir("raw") + "/made/on/demand/out.ppm";
    auto muxer = media_muxer_creator::create("corvane/ppm", path);
    muxer->write_packet(bytes_packet(std::string(10, 'a')));  // before open is fine
    muxer->open();
    // The stream index plays no part in a raw file, so 7 and 5 are both accepted, and an empty
    // payload adds no bytes.
    muxer->write_packet(bytes_packet(""), 7);
    muxer->write_packet(bytes_packet(std::string(20, 'b')), 5);
    EXPECT_THROW(muxer->set_options(media_settings::create()), errors::not_implemented);
    EXPECT_THROW(muxer->set_metadata(media_settings::create()), errors::not_implemented);
    muxer->close();
    muxer->close();
    // The file is just the payloads end to end, 10 bytes and then 20, with nothing added between
    // them or by the second close.
    EXPECT_EQ(read_file(path), std::string(10, 'a') + std::string(20, 'b'));
    EXPECT_THROW(muxer->write_packet(bytes_packet("late")), errors::unexpected);
}

TEST(RawFile, CreationAndWriteFailures) {
    const std::string dir = temp_dir("raw_fail");
    tralume::test::write_file(dir + "/plain", "x");
    // "plain" is a file, so no folder can be made below it; the filesystem failure has to arrive
    // as the muxer's own error type.
    expect_throw_text<media_muxer::error_create_file>([&] { raw_file muxer(dir + "/plain/sub/x.ppm"); },
                                                      "create file error");
    // A folder cannot be opened for writing, and the constructor reports it with the same error.
    expect_throw_text<media_muxer::error_create_file>([&] { raw_file muxer(dir.c_str()); }, "create file error");

    if (boost::filesystem::exists("/dev/full")) {
        raw_file full("/dev/full");
        // 100 bytes would fit in a buffer, yet this very write has to fail: the raw file may not
        // put the error off until close.
        expect_throw_text<media_muxer::error_write_packet>(
            [&] { full.write_packet(bytes_packet(std::string(100, 'z'))); }, "write packet error");
    }
}
