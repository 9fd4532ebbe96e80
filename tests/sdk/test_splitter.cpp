// The demultiplexer and the stream and container descriptions, on generated media.
#include "KrCommonPacket.h"
#include "KrInputStream.h"
#include "KrMediaSplitter.h"
#include "KrStreamInfo.h"
#include "ffmpeg/KrFFInput.h"
#include "ffmpeg/KrFFMediaSplitter.h"
#include "ffmpeg/KrFFStreamInfo.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// Packets per stream index as ffprobe counts them.
std::vector<long> probe_packet_counts(const std::string& path) {
    // ffprobe prints one line per stream in index order, so the position in the vector is the
    // stream index.
    std::vector<long> counts;
    for (const auto& l : t::text_lines(t::ffprobe(path, "-count_packets -show_entries stream=nb_read_packets -of csv=p=0")))
        counts.push_back(std::stol(l));
    return counts;
}

// A programme stream whose audio begins only after 12 s of video, followed by more video: its
// audio stream appears only while reading (probing stops after 7 s of video, and the length
// is estimated from the video at the end).
std::string late_stream_mpg() {
    const std::string video = t::make_clip("late_video_12s.mpg", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=12 "
                                                                 "-c:v mpeg2video -f mpeg");
    const std::string audio = t::make_clip("late_audio_2s.mpg", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=2 "
                                                                "-c:a mp2 -f mpeg");
    const std::string joined = t::media_dir() + "/late_video_audio_video.mpg";
    struct stat st;
    // The joined file is built only when it is not there yet, so later runs reuse it.
    if (::stat(joined.c_str(), &st) != 0) {
        // The data goes to a name that includes the process id and is then renamed within the same
        // folder. Another test process thus sees either no file or a complete one.
        const std::string tmp = joined + "." + std::to_string(::getpid());
        const std::string v = t::read_file(video);
        // Programme streams can be joined by appending their bytes. The video goes in twice, which
        // is why StreamAddedWhileReading expects twice its packet count.
        t::write_file(tmp, v + t::read_file(audio) + v);
        ::rename(tmp.c_str(), joined.c_str());
    }
    return joined;
}

// Serves the bytes of a file, then fails every read from `fail_at` on with `error`.
class failing_stream : public InputStream {
public:
    failing_stream(std::string bytes, int64_t fail_at, int error)
        : bytes_(std::move(bytes)), fail_at_(fail_at), error_(error) {}
    int read(uint8_t* buffer, int size) override {
        // The error comes back on each call at or past the limit, not just once. With fail_at 500
        // and reads of 300, the calls return 300, then 200, then the error. The short second read
        // makes the failure begin exactly at fail_at.
        if (position_ >= fail_at_) return error_;
        const int64_t n = std::min<int64_t>({size, int64_t(bytes_.size()) - position_, fail_at_ - position_});
        // At the end of the bytes the answer is 0, which this class keeps apart from the negative
        // error codes.
        if (n <= 0) return 0;
        std::memcpy(buffer, bytes_.data() + position_, size_t(n));
        position_ += n;
        return int(n);
    }
    // Returns 0 on success and not the new position. A target before the start is refused and
    // leaves the position alone, while one past the end is accepted and left for read to deal
    // with.
    int seek(int64_t offset, int whence) override {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : int64_t(bytes_.size());
        if (base + offset < 0) return AVERROR(EINVAL);
        position_ = base + offset;
        return 0;
    }
    int64_t size() override { return int64_t(bytes_.size()); }

private:
    std::string bytes_;
    int64_t position_ = 0;
    int64_t fail_at_;
    int error_;
};

// Loads the whole file into a shared vector, so the stream needs neither the file nor the local
// string after this returns.
boost::shared_ptr<InputStream> memory_stream(const std::string& path) {
    const std::string bytes = t::read_file(path);
    return boost::make_shared<BufferInputStream>(
        boost::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
}

}  // namespace

// Compares packets per stream with ffprobe's count, so both lost and repeated packets show up.
TEST(Splitter, PacketCountsMatchFfprobe) {
    for (const std::string name :
         {"sine_1k_48k_stereo_5s.wav", "sine_1k_44k_stereo_10s.mp3", "sine_1k_44k_stereo_10s.m4a",
          "sine_1k_44k_stereo_10s.ogg", "sine_1k_48k_stereo_10s.opus", "sine_1k_44k_stereo_10s.flac",
          "h264_aac_320x240_10s.mp4", "h264_only_320x240_3s.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = t::clip(name);
        const auto expected = probe_packet_counts(path);
        auto splitter = create_media_splitter(path.c_str());
        // An assertion and not an expectation, because the counts below are indexed by stream
        // number.
        ASSERT_EQ(splitter->file_info()->streams_count(), static_cast<int>(expected.size()));
        std::vector<long> counts(expected.size(), 0);
        while (auto packet = splitter->read_packet()) {
            // The cast turns a negative index into a huge number, so this one check covers both
            // ends of the range before the increment.
            ASSERT_LT(static_cast<size_t>(packet->stream_index()), counts.size());
            ++counts[packet->stream_index()];
            EXPECT_TRUE(packet->is_valid());
        }
        EXPECT_TRUE(splitter->is_eof());
        EXPECT_EQ(counts, expected);
    }
}

TEST(Splitter, EndOfFileAndSeekingBack) {
    auto splitter = create_media_splitter(t::clip("sine_1k_44k_stereo_10s.mp3").c_str());
    EXPECT_FALSE(splitter->is_eof());
    auto first = splitter->read_packet();
    ASSERT_TRUE(first);
    while (splitter->read_packet()) {
    }
    EXPECT_TRUE(splitter->is_eof());
    // Reading again at the end stays at the end and does not throw.
    EXPECT_FALSE(splitter->read_packet());
    EXPECT_TRUE(splitter->is_eof());

    // Positions are in microseconds, not in the units of a stream. Seeking leaves the end flag
    // alone, and the next successful read clears it. Code that loops on is_eof after a seek must
    // therefore read first.
    EXPECT_GE(splitter->seek(0), 0);
    EXPECT_TRUE(splitter->is_eof());  // until the next read
    auto again = splitter->read_packet();
    ASSERT_TRUE(again);
    EXPECT_FALSE(splitter->is_eof());
    EXPECT_EQ(again->pts(), first->pts());

    // The middle: 5 s in microseconds lands on a packet near 5 s.
    splitter->seek(5000000);
    auto middle = splitter->read_packet();
    ASSERT_TRUE(middle);
    // A packet's time is pts * num / den seconds. With a time base of 1/44100, for example, a pts
    // of 220500 is 5000 ms.
    const double ms = middle->pts() * 1000.0 * middle->time_base().num / middle->time_base().den;
    EXPECT_NEAR(ms, 5000, 200);
}

TEST(Splitter, PacketsCarryTheirStreamsTypeAndTimes) {
    const std::string path = t::clip("h264_aac_320x240_10s.mp4");
    auto splitter = create_media_splitter(path.c_str());
    // Holding the shared pointers keeps these packets usable after the splitter has read on to the
    // end.
    std::map<int, boost::shared_ptr<media_packet>> first_of_type;
    while (auto packet = splitter->read_packet())
        if (!first_of_type.count(packet->media_type())) first_of_type[packet->media_type()] = packet;
    ASSERT_TRUE(first_of_type.count(0));
    ASSERT_TRUE(first_of_type.count(1));

    const auto video = first_of_type[0];
    const auto vinfo = splitter->get_stream_info(video->stream_index());
    EXPECT_EQ(video->time_base().num, vinfo->time_base().num);
    EXPECT_EQ(video->time_base().den, vinfo->time_base().den);
    EXPECT_EQ(video->frame_rate().num, 25);
    EXPECT_EQ(video->frame_rate().den, 1);

    const auto audio = first_of_type[1];
    EXPECT_EQ(audio->time_base().den, splitter->get_stream_info(audio->stream_index())->time_base().den);
}

TEST(Splitter, StreamInformation) {
    const std::string path = t::clip("h264_aac_320x240_10s.mp4");
    auto splitter = create_media_splitter(path.c_str());
    const unsigned count = static_cast<unsigned>(splitter->file_info()->streams_count());
    ASSERT_EQ(count, 2u);
    // Valid indices run from 0 to count - 1, so the first one past the end throws and does not
    // return null.
    EXPECT_THROW(splitter->get_stream_info(count), errors::invalid_argument);

    auto a = splitter->get_stream_info(0);
    auto b = splitter->get_stream_info(0);
    // Each call builds a new description with a decoder record of its own, while one description
    // keeps returning the same record. Two descriptions of a stream must be compared by their
    // values, not by pointer.
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a->decoder_info().get(), b->decoder_info().get());
    EXPECT_EQ(a->decoder_info().get(), a->decoder_info().get());
    EXPECT_EQ(a->duration(), b->duration());
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(a->first_dts(), AV_NOPTS_VALUE);
    EXPECT_TRUE(a->language().empty());
    EXPECT_FALSE(a->metadata());

    for (unsigned i = 0; i < count; ++i) {
        auto s = splitter->get_stream_info(i);
        auto info = s->decoder_info();
        ASSERT_TRUE(info);
        // The duration is in the stream's own time base, so it has to be scaled before streams can
        // be compared.
        const double seconds = double(s->duration()) * s->time_base().num / s->time_base().den;
        EXPECT_NEAR(seconds, 10.0, 0.1) << i;
        if (info->codec_type() == 0) {
            // Codec type 0 goes with the video class and the other type here with the audio class.
            // The cast checks that the object's real type agrees with the number it reports.
            auto video = boost::dynamic_pointer_cast<video_decoder_info>(info);
            ASSERT_TRUE(video);
            EXPECT_EQ(video->width(), 320);
            EXPECT_EQ(video->height(), 240);
            EXPECT_EQ(video->pixel_format(), kr_pix_fmt_yuv420p);
            EXPECT_EQ(info->codec_id(), AV_CODEC_ID_H264);
            EXPECT_EQ(s->frame_rate().num, 25);
            // 10 s at 25 frames per second.
            EXPECT_EQ(s->frames_count(), 250);
        } else {
            auto audio = boost::dynamic_pointer_cast<audio_decoder_info>(info);
            ASSERT_TRUE(audio);
            EXPECT_EQ(audio->sample_rate(), 44100);
            EXPECT_EQ(audio->channels(), 2);
            EXPECT_EQ(audio->sample_format(), kr_sample_fmt_fltp);
            EXPECT_EQ(info->codec_id(), AV_CODEC_ID_AAC);
            // In MP4 the AAC configuration is stored apart from the packets, so a decoder depends
            // on these bytes.
            EXPECT_GT(audio->extradata_size(), 0);
            EXPECT_NEAR(info->bit_rate(), 128000, 8000);
        }
    }

    // Stream information is a snapshot: it outlives its splitter.
    splitter.reset();
    EXPECT_EQ(a->index(), 0);
    EXPECT_TRUE(a->decoder_info());
}

TEST(Splitter, FileInformation) {
    const std::string path = t::clip("h264_aac_320x240_10s.mp4");
    auto splitter = create_media_splitter(path.c_str());
    auto info = splitter->file_info();
    ASSERT_TRUE(info);
    // Unlike stream information, repeated calls return the same object.
    EXPECT_EQ(info, splitter->file_info());
    // Widens each byte on its own, which matches a decoded path only while the path is ASCII.
    EXPECT_EQ(info->file_name(), std::wstring(path.begin(), path.end()));
    EXPECT_EQ(info->streams_count(), 2);
    EXPECT_EQ(info->chapters_count(), 0);
    EXPECT_EQ(info->format_name(), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_FALSE(info->format_long_name().empty());
    EXPECT_EQ(info->time_base().num, 1);
    // Container times are in microseconds, so 10 s is 10000000 in the duration check below.
    EXPECT_EQ(info->time_base().den, 1000000);
    EXPECT_NEAR(info->duration(), 10000000, 100000);
    EXPECT_EQ(info->start_time(), 0);
    EXPECT_EQ(info->file_size(), 0);
    EXPECT_GT(info->bit_rate(), 0);
    EXPECT_TRUE(info->metadata().empty());
}

TEST(Splitter, DurationsThatAreUnknown) {
    // Matroska gives no stream duration: the container's stands in, in the stream's units.
    const std::string mkv = t::make_clip("sine_vorbis_3s.mkv",
                                         "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -c:a libvorbis");
    auto splitter = create_media_splitter(mkv.c_str());
    const int64_t container = splitter->file_info()->duration();
    auto stream = splitter->get_stream_info(0);
    ASSERT_EQ(stream->time_base().den, 1000);
    // Converts microseconds to the stream's milliseconds, and adding 0.5 before the cast rounds to
    // the nearest unit. A container length of 3007600 gives 3008.1 and so 3008.
    EXPECT_EQ(stream->duration(), static_cast<int64_t>(1000.0 * (container / 1000000.0) + 0.5));

    // Read through a pipe neither the stream nor the container knows its length: both say 0.
    const std::string adts = t::make_clip("sine_3s.aac", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 "
                                                         "-c:a aac -f adts");
    const std::string fifo = t::temp_dir("fifo") + "/pipe.aac";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe blocks until its other end is opened too, so the writer needs a thread of its
    // own or the test would hang. It captures by reference, so it must be joined before the paths
    // go out of scope.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << t::read_file(adts);
    });
    {
        auto piped = create_media_splitter(fifo.c_str());
        EXPECT_EQ(piped->file_info()->duration(), 0);
        EXPECT_EQ(piped->get_stream_info(0)->duration(), 0);
        // Reading to the end lets the writer finish. It could otherwise block on a full pipe, or
        // fail once the reading end is closed.
        while (piped->read_packet()) {
        }
    }
    writer.join();
}

// The stream count can grow during reading, so a caller must not size its tables once from the
// count at opening.
TEST(Splitter, StreamAddedWhileReading) {
    const std::string path = late_stream_mpg();
    auto splitter = create_media_splitter(path.c_str());
    EXPECT_EQ(splitter->file_info()->streams_count(), 1);
    std::map<int, long> counts;
    boost::shared_ptr<media_packet> late;
    while (auto packet = splitter->read_packet()) {
        ++counts[packet->stream_index()];
        // Keeps the first packet of the new stream, to show that it already carries the right type
        // and time base.
        if (packet->stream_index() == 1 && !late) late = packet;
    }
    ASSERT_TRUE(late);
    EXPECT_EQ(late->media_type(), 1);
    // MPEG programme streams count time in units of 1/90000 s.
    EXPECT_EQ(late->time_base().num, 1);
    EXPECT_EQ(late->time_base().den, 90000);
    EXPECT_EQ(counts[0], 2 * probe_packet_counts(t::media_dir() + "/late_video_12s.mpg").at(0));
    EXPECT_EQ(counts[1], probe_packet_counts(t::media_dir() + "/late_audio_2s.mpg").at(0));
    EXPECT_EQ(splitter->file_info()->streams_count(), 2);
    EXPECT_EQ(splitter->get_stream_info(1)->decoder_info()->codec_type(), 1);
}

TEST(Splitter, InputsThatDoNotOpen) {
    const std::string dir = t::temp_dir("bad");
    t::write_file(dir + "/noise.mp4", std::string(4096, '\x5a'));
    t::write_file(dir + "/empty.mp3", "");
    struct Case {
        std::string path;
    };
    // Covers a path that does not exist, content that is no media and a file without content.
    for (const std::string& path : {dir + "/missing.mp4", dir + "/noise.mp4", dir + "/empty.mp3"}) {
        try {
            create_media_splitter(path.c_str());
            ADD_FAILURE() << path << " opened";
        } catch (const errors::failure& e) {
            const std::string what = e.what();
            // The failure may come from opening or from the later search for streams, and either
            // message is accepted.
            EXPECT_TRUE(what == "could't open file" || what == "could't receive stream info") << what;
        }
    }
}

// With no context, operations that need one throw, while the plain queries answer with null or
// false.
TEST(Splitter, EmptyContextRefusesEveryOperation) {
    ff_media_splitter splitter{boost::shared_ptr<AVFormatContext>()};
    EXPECT_THROW(splitter.read_packet(), errors::invalid_operation);
    EXPECT_THROW(splitter.seek(0), errors::invalid_operation);
    EXPECT_THROW(splitter.get_stream_info(0), errors::invalid_operation);
    EXPECT_FALSE(splitter.file_info());
    EXPECT_FALSE(splitter.is_eof());

    bool end = true;
    // The helpers refuse a null context themselves, so code that calls them directly gets the same
    // exception as through the splitter.
    EXPECT_THROW(details::kr_av_read_frame(nullptr, end), errors::invalid_operation);
    EXPECT_THROW(details::kr_av_seek_frame(nullptr, -1, 0, 0), errors::invalid_operation);
}

TEST(Splitter, AdoptsAnOpenedContext) {
    const std::string path = t::clip("sine_1k_44k_stereo_10s.flac");
    // The caller opens the context and reads its stream information before handing it over. The
    // splitter shares it, so the local pointer may stay alive alongside.
    auto context = details::kr_av_open_input_file(path.c_str(), nullptr, nullptr);
    details::kr_av_find_stream_info(context.get());
    ff_media_splitter splitter(context);
    EXPECT_EQ(splitter.file_info()->format_name(), "flac");
    long packets = 0;
    while (splitter.read_packet()) ++packets;
    EXPECT_EQ(packets, probe_packet_counts(path).at(0));
}

TEST(Splitter, RescaleTimestamp) {
    EXPECT_EQ(rescale_timestamp(441000, AVRational{1, 44100}, AVRational{1, 1000}), 10000);
    EXPECT_EQ(rescale_timestamp(3600, AVRational{1, 90000}, AVRational{1, 25}), 1);
}

TEST(Splitter, OpensFromAnInputStream) {
    const std::string path = t::clip("sine_1k_44k_stereo_10s.mp3");
    const long expected = probe_packet_counts(path).at(0);
    // No name, a known one, and one FFmpeg does not know (it then probes).
    for (const std::string name : {"", "mp3", "no-such-format"}) {
        SCOPED_TRACE(name);
        // Each round gets a fresh stream, because the previous one has been read to its end.
        auto splitter = create_media_splitter(memory_stream(path), name);
        EXPECT_EQ(splitter->file_info()->file_name(), L"inputstream");
        EXPECT_EQ(splitter->file_info()->format_name(), "mp3");
        long packets = 0;
        while (splitter->read_packet()) ++packets;
        EXPECT_EQ(packets, expected);
        EXPECT_TRUE(splitter->is_eof());
    }
    const std::vector<uint8_t> noise(2048, 0x33);
    try {
        // The stream is given a pointer to the local vector, which outlives the call.
        create_media_splitter(boost::make_shared<BufferInputStream>(&noise), "");
        ADD_FAILURE() << "noise opened";
    } catch (const errors::failure& e) {
        // The message differs from the one for paths, so callers can tell which kind of input
        // failed.
        EXPECT_STREQ(e.what(), "could't open stream");
    }
}

TEST(Splitter, ReadErrorIsNoEndOfFile) {
    // A source that fails halfway through: the failure is reported, not taken as the end.
    const std::string bytes = t::read_file(t::clip("sine_1k_48k_stereo_5s.wav"));
    // Two different codes show that the source's own error is passed on and not replaced by a
    // fixed one.
    for (const int error : {AVERROR(EIO), AVERROR(ENXIO)}) {
        auto splitter = create_media_splitter(
            boost::make_shared<failing_stream>(bytes, int64_t(bytes.size() / 2), error), "");
        long packets = 0;
        try {
            while (splitter->read_packet()) ++packets;
            ADD_FAILURE() << "the failed read ended the file quietly after " << packets << " packets";
        } catch (const media_splitter::error& e) {
            EXPECT_STREQ(e.what(), "corvane sdk error");
            // Packets from before the failing position are still delivered, and only then does the
            // read throw.
            EXPECT_GT(packets, 0);
            const int* code = boost::get_error_info<boost::errinfo_errno>(e);
            ASSERT_TRUE(code);
            // AVERROR makes errno values negative, and the exception carries the positive one:
            // EIO, not -EIO.
            EXPECT_EQ(*code, -error);
            EXPECT_STREQ(*boost::get_error_info<boost::errinfo_api_function>(e), "av_read_frame");
        }
        // A caller can tell a broken source from a finished one by this flag, since a failed read
        // leaves it false.
        EXPECT_FALSE(splitter->is_eof());
    }
}

// A source may ask for a retry without end. The reader has to stop at some point and throw, or
// this loop would never finish.
TEST(Splitter, SourceThatAlwaysSaysTryAgainGivesUp) {
    const std::string bytes = t::read_file(t::clip("sine_1k_48k_stereo_5s.wav"));
    auto splitter = create_media_splitter(
        boost::make_shared<failing_stream>(bytes, int64_t(bytes.size() / 2), AVERROR(EAGAIN)), "");
    EXPECT_THROW(
        {
            while (splitter->read_packet()) {
            }
        },
        media_splitter::error);
}
