/*
 * Opens media through the SDK's two routes, a file name and an InputStream, and checks what comes
 * out, what fails and who keeps the stream alive. Ordinary clips are opened under awkward names or
 * from memory, then probed and read to the end. Playlists are used to show that media cannot make
 * FFmpeg open something else: a local server counts connections, and a segment on disk stands for
 * a local file. Errors are compared by message and by the attached function name and code.
 */
#include "KrInputStream.h"
#include "ffmpeg/KrFFInput.h"

#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <boost/exception/errinfo_api_function.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <climits>
#include <string>
#include <thread>

using namespace corvane::media;
using namespace tralume::test;

namespace {

std::string wav_clip() {
    return make_clip("media_input_sine_1s.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a pcm_s16le");
}

// The content is the same for every name, so a failure to open can be put down to the name.
std::string copy_to(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    write_file(path, read_file(wav_clip()));
    return path;
}

// The ASSERT macros leave just this helper, so a caller that loops over names goes on with the
// next one.
void expect_audio_file(const char* path) {
    auto context = details::kr_av_open_input_file(path, nullptr, nullptr);
    ASSERT_TRUE(context) << path;
    details::kr_av_find_stream_info(context.get());
    ASSERT_EQ(context->nb_streams, 1u) << path;
    EXPECT_EQ(context->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO) << path;
    EXPECT_EQ(context->streams[0]->codecpar->sample_rate, 22050) << path;
}

// Both routes attach the same function name and a positive code; the message tells them apart.
// Another type of exception is not caught here and fails the test.
void expect_failure(const std::function<void()>& open, const char* message) {
    try {
        open();
        ADD_FAILURE() << "opened";
    } catch (const corvane::errors::failure& e) {
        EXPECT_STREQ(e.what(), message);
        const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_NE(api, nullptr);
        EXPECT_STREQ(*api, "av_open_input_file");
        const int* code = boost::get_error_info<boost::errinfo_errno>(e);
        ASSERT_NE(code, nullptr);
        EXPECT_GT(*code, 0);
    }
}

// Counts the TCP connections made to a local port, closing each at once.
class connection_counter {
public:
    connection_counter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system pick a free one; getsockname reads it back
        // below. Binding to loopback keeps other machines out of the count.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // Waits 50 ms at most, so the loop comes back to look at stop_ even if nobody
                // connects.
                if (::poll(&p, 1, 50) > 0) {
                    const int client = ::accept(fd_, nullptr, nullptr);
                    if (client >= 0) {
                        ++count_;
                        ::close(client);
                    }
                }
            }
        });
    }
    ~connection_counter() {
        // The order matters: the thread must have ended before the socket is closed, or it could
        // poll a descriptor that is no longer its own.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int count() const { return count_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Written by the server thread and read by the test, hence atomic.
    std::atomic<int> count_{0};
    std::thread thread_;
};

boost::shared_ptr<InputStream> memory_stream(const std::string& bytes) {
    return boost::make_shared<BufferInputStream>(
        boost::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
}

// The start value is fixed, so each run gets the same bytes and a failure can be repeated.
// Unsigned arithmetic wraps by definition, so the multiplication is free of undefined overflow.
std::string noise(std::size_t n) {
    std::string bytes;
    unsigned state = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>((state >> 16) & 0xff));
    }
    return bytes;
}

// Reads from the current position until av_read_frame returns a negative value, be it end of file
// or an error. The context is left at that point, so a second count needs a seek first.
int count_packets(AVFormatContext* context) {
    AVPacket* packet = av_packet_alloc();
    int count = 0;
    while (av_read_frame(context, packet) >= 0) {
        ++count;
        // Each packet read holds a reference that has to be dropped before the packet is filled
        // again.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return count;
}

// A playlist with a single segment. The end marker tells the reader that no more will follow, so
// it does not wait and load the list again.
std::string playlist_for(const std::string& segment_url) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
           "#EXTINF:1.0,\n" + segment_url + "\n#EXT-X-ENDLIST\n";
}

}  // namespace

TEST(FfInput, OpensUnicodeAndPunctuatedNames) {
    const std::string dir = temp_dir("names");
    const char* names[] = {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80.wav",  // Cyrillic
                           "\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.wav",  // CJK
                           "it's \"quoted\" `x`.wav",
                           "a:b?c#d%20e.wav",
                           "100% & more;.wav"};
    // Names must reach the file system byte for byte. Treated as a URL, "a:b?c#d%20e.wav" could
    // lose its tail or have %20 turned into a space.
    for (const char* name : names) expect_audio_file(copy_to(dir, name).c_str());
}

TEST(FfInput, FilePrefixOpensTheSameFile) {
    const std::string path = copy_to(temp_dir("prefix"), "prefixed.wav");
    expect_audio_file(("file:" + path).c_str());
}

// A name that starts like a protocol is still a local file.
TEST(FfInput, RelativeNamesNeverSelectAProtocol) {
    const std::string dir = temp_dir("relative");
    char previous[PATH_MAX];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    // The names must be relative, because a directory in front would hide the part that looks like
    // a protocol. The working directory belongs to the whole process, so it is restored at the
    // end.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    for (const char* name : {"pipe:0.wav", "data:clip.wav", "subfile:x.wav", "http:clip.wav"}) {
        copy_to(".", name);
        expect_audio_file(name);
    }
    ASSERT_EQ(::chdir(previous), 0);
}

TEST(FfInput, MissingAndNonMediaFilesFail) {
    const std::string dir = temp_dir("bad");
    const std::string missing = dir + "/missing.wav";
    expect_failure([&] { details::kr_av_open_input_file(missing.c_str(), nullptr, nullptr); }, "could't open file");

    const std::string junk = dir + "/junk.bin";
    // Noise matches no container format, so the file exists and can be read but probing finds
    // nothing.
    write_file(junk, noise(8192));
    expect_failure([&] { details::kr_av_open_input_file(junk.c_str(), nullptr, nullptr); }, "could't open file");

    const std::string empty = dir + "/empty.wav";
    write_file(empty, "");
    expect_failure([&] { details::kr_av_open_input_file(empty.c_str(), nullptr, nullptr); }, "could't open file");

    // The cast selects the overload for names; a bare nullptr would fit the stream overload too.
    EXPECT_THROW(details::kr_av_open_input_file(static_cast<const char*>(nullptr), nullptr, nullptr),
                 corvane::errors::invalid_pointer);
    EXPECT_THROW(details::kr_av_find_stream_info(nullptr), corvane::errors::invalid_pointer);
}

TEST(FfInput, CallerOptionsAreUsedAndReturned) {
    const std::string path = wav_clip();
    // The dictionary goes in with the caller's options and comes back with those that nothing
    // used. The caller still owns it and frees it below.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "4096", 0);
    av_dict_set(&options, "no_such_option", "1", 0);
    auto context = details::kr_av_open_input_file(path.c_str(), nullptr, &options);
    // The value reached the context, so the caller's options are applied together with the SDK's
    // own.
    EXPECT_EQ(context->probesize, 4096);
    // Unused options come back to the caller; the protocol restriction was consumed.
    EXPECT_NE(av_dict_get(options, "no_such_option", nullptr, 0), nullptr);
    EXPECT_EQ(av_dict_get(options, "protocol_whitelist", nullptr, 0), nullptr);
    av_dict_free(&options);

    const AVInputFormat* wav = av_find_input_format("wav");
    ASSERT_NE(wav, nullptr);
    // Names the format outright and passes no dictionary, which is allowed.
    auto forced = details::kr_av_open_input_file(path.c_str(), wav, nullptr);
    EXPECT_STREQ(forced->iformat->name, "wav");
}

// A dropped playlist must not make the SDK fetch network addresses.
TEST(FfInput, PlaylistCannotReachTheNetwork) {
    connection_counter server;
    const std::string dir = temp_dir("playlist");
    const std::string playlist = dir + "/list.m3u8";
    write_file(playlist, playlist_for("http://127.0.0.1:" + std::to_string(server.port()) + "/segment.ts"));

    // Opening may succeed or fail, and either is accepted. Stream probing is included because a
    // segment could be fetched at that stage as well.
    try {
        auto context = details::kr_av_open_input_file(playlist.c_str(), nullptr, nullptr);
        details::kr_av_find_stream_info(context.get());
    } catch (const corvane::errors::failure&) {
    }
    EXPECT_EQ(server.count(), 0);

}

TEST(FfInputStream, OpensMediaInMemory) {
    // The AAC file keeps its index at the end: opening it needs the seek callback too.
    for (const std::string& path : {wav_clip(), clip("sine_1k_44k_stereo_10s.m4a"), clip("sine_1k_44k_stereo_10s.mp3")}) {
        auto stream = memory_stream(read_file(path));
        // Watches the stream without keeping it alive, so the check after the inner scope can tell
        // that the context released it.
        boost::weak_ptr<InputStream> watch = stream;
        {
            auto context = details::kr_av_open_input_file(stream, nullptr, nullptr);
            stream.reset();  // the context keeps its stream
            details::kr_av_find_stream_info(context.get());
            ASSERT_EQ(context->nb_streams, 1u) << path;
            EXPECT_EQ(context->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
            EXPECT_STREQ(context->url, "inputstream");
            const int first = count_packets(context.get());
            EXPECT_GT(first, 10) << path;
            // Counting left the context at its end. This goes back to time 0, and the flag accepts
            // a position at or before it.
            ASSERT_GE(av_seek_frame(context.get(), -1, 0, AVSEEK_FLAG_BACKWARD), 0) << path;
            // An index may start the second pass one priming packet later.
            EXPECT_GE(count_packets(context.get()), first - 1) << path;
            // An independent count by ffprobe, compared as text because that is how the tool
            // prints it.
            const std::string expected = ffprobe(path, "-select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0");
            EXPECT_EQ(std::to_string(first), expected) << path;
        }
        EXPECT_TRUE(watch.expired()) << path;
    }
}

TEST(FfInputStream, NonMediaBytesFailAndReleaseTheStream) {
    // The empty string stands for a stream that ends at once, which must fail in the same way as
    // noise.
    for (const std::string& bytes : {noise(8192), std::string()}) {
        auto stream = memory_stream(bytes);
        expect_failure([&] { details::kr_av_open_input_file(stream, nullptr, nullptr); }, "could't open stream");
        // A count of 1 means that the test holds the one remaining reference, so the failed open
        // let go of its own.
        EXPECT_EQ(stream.use_count(), 1);
    }
    EXPECT_THROW(details::kr_av_open_input_file(boost::shared_ptr<InputStream>(), nullptr, nullptr),
                 corvane::errors::invalid_pointer);
}

TEST(FfInputStream, CallbacksReadSeekAndMeasure) {
    std::string bytes(10000, '\0');
    // Each byte follows from its position, so reading from a wrong offset shows: index 37 holds
    // 259 - 256 = 3, index 38 holds 10. The pattern repeats every 256 bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    FFMPEGInputContext input(memory_stream(bytes));
    AVIOContext* io = input.io_context();
    ASSERT_NE(io, nullptr);
    // The size comes from the stream through the seek callback, as FFmpeg has no file to ask.
    EXPECT_EQ(avio_size(io), 10000);
    EXPECT_EQ(avio_tell(io), 0);  // measuring does not move

    std::vector<std::uint8_t> got(6000);
    EXPECT_EQ(avio_read(io, got.data(), 6000), 6000);
    EXPECT_EQ(std::memcmp(got.data(), bytes.data(), 6000), 0);
    EXPECT_EQ(avio_seek(io, 9000, SEEK_SET), 9000);
    // From 9000 only 1000 of the 10000 bytes are left, so a request for 6000 comes back short and
    // is not an error.
    EXPECT_EQ(avio_read(io, got.data(), 6000), 1000);
    EXPECT_EQ(std::memcmp(got.data(), bytes.data() + 9000, 1000), 0);
    // The end of the data is an end of file, not an endless "try again".
    EXPECT_EQ(avio_read(io, got.data(), 10), AVERROR_EOF);
    EXPECT_TRUE(avio_feof(io));

    // After this the accessor gives null, so io must not be used again. A second call finds
    // nothing to do and returns 0 too.
    EXPECT_EQ(input.detach(), 0);
    EXPECT_EQ(input.io_context(), nullptr);
    EXPECT_EQ(input.detach(), 0);
}

// Bytes handed over as a stream may be a playlist: nothing in them may open a protocol,
// neither a local file nor a network address.
TEST(FfInputStream, PlaylistInMemoryOpensNothing) {
    connection_counter server;
    // A segment of the kind playlists name, so that only the protocol rule can stop it.
    const std::string local = make_clip("media_input_segment.ts",
                                        "-f lavfi -i sine=frequency=440:duration=1 -c:a mp2 -f mpegts");
    const std::string urls[] = {"http://127.0.0.1:" + std::to_string(server.port()) + "/segment.ts", local,
                                "file:" + local};
    for (const std::string& url : urls) {
        auto stream = memory_stream(playlist_for(url));
        try {
            auto context = details::kr_av_open_input_file(stream, nullptr, nullptr);
            details::kr_av_find_stream_info(context.get());
            // If the playlist itself opens, it must yield no packets, whether its segment is a
            // network address, a plain path or a file: URL.
            EXPECT_EQ(count_packets(context.get()), 0) << url;
        } catch (const corvane::errors::failure&) {
        }
    }
    EXPECT_EQ(server.count(), 0);

    // FFmpeg left to itself would read the local file through such a playlist.
    FFMPEGInputContext input(memory_stream(playlist_for(local)));
    AVFormatContext* raw = avformat_alloc_context();
    // With pb set, FFmpeg reads through these callbacks and takes "inputstream" as a mere label.
    // It does not free a caller's pb on closing, so input still owns it and has to outlive raw.
    raw->pb = input.io_context();
    int packets = 0;
    // On failure avformat_open_input frees the context itself, so closing it is needed on success
    // only.
    if (avformat_open_input(&raw, "inputstream", nullptr, nullptr) >= 0) {
        avformat_find_stream_info(raw, nullptr);
        packets = count_packets(raw);
        avformat_close_input(&raw);
    }
    // The counterpart to the loop above: the segment can be read through such a playlist, so
    // finding no packets there is due to the SDK's protocol rule and not to a bad clip.
    EXPECT_GT(packets, 0);
}
