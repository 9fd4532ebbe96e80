// Video decoding, pictures and picture conversion on generated media.
#include "KrCommonPacket.h"
#include "KrDecoder.h"
#include "KrMediaSplitter.h"
#include "KrPictureConvert.h"
#include "KrVideoData.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFMediaSplitter.h"
#include "ffmpeg/KrFFVideoData.h"
#include "media_fixtures.h"
#include "stream_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// Exercises video decoding and picture conversion on generated clips. Packets come from next(), go
// through decode() or decode_timed(), and the resulting pictures are compared by their bytes or
// passed to a converter. The decoder keeps state between calls: a null packet takes out one held
// picture at a time, and reset() starts afresh, so the order of calls matters in each test. The
// reader base is built before the decoder member, which needs the stream description that the base
// provides.
struct video_input : t::stream_reader {
    explicit video_input(const std::string& path)
        : stream_reader(path, 0), decoder(create_video_decoder(description.get())) {}

    boost::shared_ptr<video_decoder> decoder;
};

// The same compressed bytes with other times.
boost::shared_ptr<media_packet> retimed(const boost::shared_ptr<media_packet>& source, int64_t dts, int64_t duration,
                                        AVRational time_base, AVRational frame_rate) {
    // The source packet must be backed by ff_media_packet_impl, since the cast result is used
    // without a test.
    const auto* impl = dynamic_cast<const ff_media_packet_impl*>(source->impl());
    // The clone has its own time fields but refers to the same payload buffer, so setting new
    // times leaves the source packet as it was and it can be used again.
    boost::shared_ptr<AVPacket> packet(av_packet_clone(impl->packet().get()), details::_AVPacketDestruct());
    packet->dts = dts;
    packet->pts = dts;
    packet->duration = duration;
    return boost::make_shared<ff_media_packet>(packet, 0, time_base, frame_rate);
}

std::vector<uint8_t> pixels(const video_data& picture) {
    // The size must not be negative: the cast would turn it into a huge allocation. A picture
    // without a frame reports such a size.
    std::vector<uint8_t> out(static_cast<size_t>(picture.size()));
    const uint8_t* planes[4];
    int lines[4];
    for (int i = 0; i < 4; ++i) {
        planes[i] = picture.plane(i);
        lines[i] = picture.line_size(i);
    }
    // Alignment 1 writes the rows without padding, so two pictures with equal content compare
    // equal even when their line sizes differ.
    av_image_copy_to_buffer(out.data(), static_cast<int>(out.size()), planes, lines,
                            static_cast<AVPixelFormat>(picture.pixel_format()), picture.width(), picture.height(), 1);
    return out;
}

}  // namespace

TEST(VideoDecoder, EveryPictureOfTheStream) {
    const std::string path = t::clip("h264_aac_320x240_10s.mp4");
    video_input input(path);
    ASSERT_TRUE(input.decoder);
    EXPECT_EQ(input.decoder->additional_info()->name(), "h264");
    // Asking twice must give the same pointer, not a new object for each call.
    EXPECT_EQ(input.decoder->additional_info(), input.decoder->additional_info());
    EXPECT_EQ(input.decoder->decoder_info()->codec_id(), AV_CODEC_ID_H264);

    long pictures = 0;
    boost::shared_ptr<video_data> first;
    std::vector<uint8_t> first_pixels;
    while (auto packet = input.next()) {
        auto picture = input.decoder->decode(packet);
        // No picture is a normal result here: the codec may need more packets before it can hand
        // one out.
        if (!picture) continue;
        ++pictures;
        EXPECT_EQ(picture->width(), 320);
        EXPECT_EQ(picture->height(), 240);
        EXPECT_EQ(picture->pixel_format(), kr_pix_fmt_yuv420p);
        // 320 * 240 = 76800 luma bytes plus two chroma planes of 19200 each make 115200.
        EXPECT_EQ(picture->size(), 320 * 240 * 3 / 2);
        // The count is four even though yuv420p fills three planes.
        EXPECT_EQ(picture->plane_count(), 4);
        if (!first) {
            first = picture;
            // The bytes are saved now and compared after the whole stream has been decoded, when a
            // picture sharing the decoder's buffers would have changed.
            first_pixels = pixels(*picture);
        }
    }
    while (input.decoder->decode(boost::shared_ptr<media_packet>())) ++pictures;
    // Pictures still held at the end were drained above; without that the count could fall short
    // of the number of frames ffprobe decodes.
    EXPECT_EQ(pictures, std::stol(t::ffprobe(path, "-select_streams v:0 -count_frames -show_entries "
                                                   "stream=nb_read_frames -of csv=p=0")));
    // Every picture is an owned copy: the decoder reusing its buffers leaves it as it was.
    EXPECT_EQ(pixels(*first), first_pixels);
}

TEST(VideoDecoder, TimedPictures) {
    video_input input(t::clip("h264_only_320x240_3s.mp4"));
    // The packets are kept so that the same compressed data can be decoded again below with other
    // times.
    std::vector<boost::shared_ptr<media_packet>> packets;
    while (auto packet = input.next()) packets.push_back(packet);
    ASSERT_GT(packets.size(), 10u);

    // As demuxed: 25 pictures per second.
    std::vector<std::pair<double, double>> seen;
    for (const auto& packet : packets)
        if (auto timed = input.decoder->decode_timed(packet)) seen.emplace_back(timed->time, timed->duration);
    ASSERT_GT(seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Times and durations are in milliseconds: at 25 pictures per second, picture 2 starts at
        // 80 and lasts 40.
        EXPECT_NEAR(seen[i].first, 40.0 * i, 1e-6) << i;
        EXPECT_NEAR(seen[i].second, 40.0, 1e-6) << i;
    }

    const AVRational tb{1, 90000};
    const AVRational fps{25, 1};
    // Decoding starts again at the first packet, so the codec state and the last picture time from
    // the run above have to go.
    input.decoder->reset();
    // Without packet durations: the first picture gets the nominal 40 ms, later ones the
    // differences of their times.
    std::vector<std::pair<double, double>> timed;
    for (int i = 0; i < 3; ++i) {
        // At 90000 ticks per second, 3600 ticks are 40 ms. The third packet is 900 ticks late:
        // 7200 + 900 = 8100 ticks, or 90 ms, which makes its duration 90 - 40 = 50 ms.
        auto picture = input.decoder->decode_timed(retimed(packets[i], 3600 * i + (i == 2 ? 900 : 0), 0, tb, fps));
        ASSERT_TRUE(picture) << i;
        timed.emplace_back(picture->time, picture->duration);
    }
    EXPECT_DOUBLE_EQ(timed[0].first, 0);
    EXPECT_DOUBLE_EQ(timed[1].first, 40);
    EXPECT_DOUBLE_EQ(timed[2].first, 90);
    EXPECT_DOUBLE_EQ(timed[0].second, 40);
    EXPECT_NEAR(timed[1].second, 40, 1e-9);
    EXPECT_NEAR(timed[2].second, 50, 1e-9);

    // A packet duration decides whatever the times say.
    auto with_duration = input.decoder->decode_timed(retimed(packets[3], 99999, 1800, tb, fps));
    ASSERT_TRUE(with_duration);
    // 1800 ticks are 20 ms. The time difference would have given about 1021 ms, from 90 ms to
    // 99999 ticks, or 1111 ms.
    EXPECT_NEAR(with_duration->duration, 20, 1e-9);

    // After a reset the first picture gets the nominal duration again.
    input.decoder->reset();
    // 500000 ticks are about 5556 ms. Had the reset kept the previous time of 1111 ms, the
    // duration would come out near 4444 ms instead of the nominal 40.
    auto after = input.decoder->decode_timed(retimed(packets[0], 500000, 0, tb, fps));
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->duration, 40, 1e-9);
}

TEST(VideoDecoder, PacketsAfterAnUnfinishedDrainAreDecoded) {
    // B-frames make the codec hold pictures back.
    video_input input(t::make_clip("h264_bframes_320x240_1s.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                                                                  "-c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p"));
    std::vector<boost::shared_ptr<media_packet>> packets;
    while (auto packet = input.next()) packets.push_back(packet);
    // Pictures that come out here are dropped and not counted; these calls just leave the codec
    // with some held back.
    for (int i = 0; i < 10; ++i) input.decoder->decode(packets[i]);
    // Take one held picture, then start again from the first key frame.
    input.decoder->decode(boost::shared_ptr<media_packet>());
    int after = 0;
    for (const auto& packet : packets)
        if (input.decoder->decode(packet)) ++after;
    while (input.decoder->decode(boost::shared_ptr<media_packet>())) ++after;
    // The count is exact in both directions: a picture left over from the first ten packets would
    // make it too high, and a decoder still in its draining state would refuse packets and make it
    // too low.
    EXPECT_EQ(after, int(packets.size()));
}

TEST(VideoDecoder, EmptyPacketsInMidStreamChangeNothing) {
    // Draining on an empty packet would flush the reference pictures the B-frames need.
    video_input input(t::make_clip("h264_bframes_320x240_1s.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                                                                  "-c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p"));
    std::vector<boost::shared_ptr<media_packet>> packets;
    while (auto packet = input.next()) packets.push_back(packet);
    ASSERT_GT(packets.size(), 20u);
    // Decodes the whole clip from a reset and returns the bytes of each picture in output order.
    // With with_empty set, an extra packet goes in before packets 2, 6, 10 and so on.
    auto decode_all = [&](bool with_empty) {
        input.decoder->reset();
        std::vector<std::vector<uint8_t>> pictures;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (with_empty && i % 4 == 2) {
                // This is a real packet object with no payload put in, unlike the null pointer
                // that asks for a drain.
                boost::shared_ptr<AVPacket> empty = details::kr_av_create_packet();
                // A picture handed out on the empty packet is kept as well, so the comparison
                // depends on the sequence of pictures and not on which call returned them.
                if (auto picture = input.decoder->decode(boost::make_shared<ff_media_packet>(
                        empty, 0, packets[i]->time_base(), packets[i]->frame_rate())))
                    pictures.push_back(pixels(*picture));
            }
            if (auto picture = input.decoder->decode(packets[i])) pictures.push_back(pixels(*picture));
        }
        while (auto picture = input.decoder->decode(boost::shared_ptr<media_packet>())) pictures.push_back(pixels(*picture));
        return pictures;
    };
    const auto plain = decode_all(false);
    // The reference run must be complete, one picture per packet, before it can serve as the
    // measure for the other run.
    ASSERT_EQ(plain.size(), packets.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing the pixel data.
    EXPECT_TRUE(decode_all(true) == plain);
}

TEST(VideoDecoder, CorruptPacketThrowsDecodeError) {
    video_input input(t::clip("h264_only_320x240_3s.mp4"));
    auto good = input.next();
    ASSERT_TRUE(good);
    const auto* impl = dynamic_cast<const ff_media_packet_impl*>(good->impl());
    boost::shared_ptr<AVPacket> bad(av_packet_clone(impl->packet().get()), details::_AVPacketDestruct());
    // The clone still shares its payload with the good packet. Dropping that reference and
    // allocating 64 new bytes keeps the memset below away from the good data, which is decoded
    // again later.
    av_packet_unref(bad.get());
    ASSERT_EQ(av_new_packet(bad.get(), 64), 0);
    std::memset(bad->data, 0xff, 64);  // NAL sizes far beyond the packet
    try {
        input.decoder->decode(boost::make_shared<ff_media_packet>(bad, 0, good->time_base(), good->frame_rate()));
        FAIL() << "no error";
    } catch (const decoder::decode_error& e) {
        EXPECT_STREQ(e.what(), "corvane sdk error");
        // The lookup gives a pointer to the stored value, or null when the exception carries none,
        // hence the check before it is dereferenced.
        const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_TRUE(api);
        EXPECT_STREQ(*api, "avcodec_decode_video");
        const int* code = boost::get_error_info<boost::errinfo_errno>(e);
        ASSERT_TRUE(code);
        // FFmpeg returns its errors as negative numbers; the attached code must be positive.
        EXPECT_GT(*code, 0);
    }
    // The decoder goes on with good packets, from the key frame.
    int pictures = input.decoder->decode(good) ? 1 : 0;
    for (int i = 0; i < 10; ++i)
        if (input.decoder->decode(input.next())) ++pictures;
    EXPECT_GT(pictures, 0);
}

TEST(VideoDecoder, CorruptFileNeverFaults) {
    std::string bytes = t::read_file(t::clip("h264_aac_320x240_10s.mp4"));
    // Inverts every eleventh byte within a stretch of 20000 that starts a quarter into the file.
    // The clip must be at least about 26.7 kB long, or the index would run past the end.
    for (size_t i = bytes.size() / 4; i < bytes.size() / 4 + 20000; i += 11) bytes[i] = static_cast<char>(~bytes[i]);
    const std::string path = t::temp_dir("corrupt_video") + "/scribbled.mp4";
    t::write_file(path, bytes);
    video_input input(path);
    ASSERT_TRUE(input.decoder);
    int pictures = 0, errors = 0;
    while (auto packet = input.next()) {
        // A decode_error for one packet is allowed and the loop goes on with the next; an
        // exception of another type would escape and fail the test.
        try {
            if (input.decoder->decode(packet)) ++pictures;
        } catch (const decoder::decode_error&) {
            ++errors;
        }
    }
    // Held pictures are not drained here, so the count covers those returned while packets were
    // being fed.
    EXPECT_GT(pictures, 100);
}

TEST(VideoDecoder, SizeChangeMidStream) {
    // B-frames make the decoder hold pictures back, so it has already read the next
    // geometry when it hands out the last pictures of the previous one.
    const std::string small = t::make_clip("annexb_bframes_320x240_1s.h264",
                                           "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                                           "-c:v libx264 -preset fast -bf 3 -pix_fmt yuv420p");
    const std::string large = t::make_clip("annexb_bframes_640x360_1s.h264",
                                           "-f lavfi -i testsrc2=size=640x360:rate=25:duration=1 "
                                           "-c:v libx264 -preset fast -bf 3 -pix_fmt yuv444p");
    const std::string path = t::temp_dir("resize") + "/joined.h264";
    // Raw Annex B streams can be joined byte by byte, because each part brings its own parameter
    // sets and key frame. The result is one stream whose geometry changes twice.
    t::write_file(path, t::read_file(small) + t::read_file(large) + t::read_file(small));

    video_input input(path);
    auto info = boost::dynamic_pointer_cast<video_decoder_info>(input.description);
    ASSERT_TRUE(info);
    // The description shows the geometry of the first part, so it cannot tell the size of later
    // pictures.
    ASSERT_EQ(info->width(), 320);
    // One converter made for the first geometry serves every picture.
    auto convert = create_picture_convert(320, 240, kr_pix_fmt_yuv420p, 160, 90, kr_pix_fmt_rgb24, 4);
    // Runs of equal geometry, in order: width, height, format, pictures.
    std::vector<std::tuple<int, int, int, int>> runs;
    // Adds a picture to the current run, or opens a new run when its width, height or format
    // differs from the last one. The assertion inside leaves this lambda and not the test.
    auto take = [&](const boost::shared_ptr<video_data>& picture) {
        if (!picture) return;
        const int format = picture->pixel_format();
        if (runs.empty() || std::get<0>(runs.back()) != picture->width() ||
            std::get<1>(runs.back()) != picture->height() || std::get<2>(runs.back()) != format)
            runs.emplace_back(picture->width(), picture->height(), format, 0);
        ++std::get<3>(runs.back());
        // The size has to follow the picture itself: 115200 bytes for 320x240 yuv420p, but 640 *
        // 360 * 3 = 691200 for the yuv444p part.
        EXPECT_EQ(picture->size(), av_image_get_buffer_size(static_cast<AVPixelFormat>(picture->pixel_format()),
                                                            picture->width(), picture->height(), 1));
        auto small_picture = convert->convert(picture);
        ASSERT_TRUE(small_picture);
        EXPECT_EQ(small_picture->width(), 160);
        EXPECT_EQ(small_picture->height(), 90);
    };
    while (auto packet = input.next()) take(input.decoder->decode(packet));
    while (auto picture = input.decoder->decode(boost::shared_ptr<media_packet>())) take(picture);
    // Each picture carries the geometry it was decoded with.
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {320, 240, kr_pix_fmt_yuv420p, 25}, {640, 360, kr_pix_fmt_yuv444p, 25}, {320, 240, kr_pix_fmt_yuv420p, 25}};
    // Three runs of 25 show that no picture was lost at a change of geometry or labelled with that
    // of its neighbour.
    EXPECT_EQ(runs, expected);
}

TEST(VideoData, PictureOverAFrame) {
    // Each pixel row has 4 * 3 = 12 bytes, numbered 0 to 11 and 12 to 23. Rows are placed by
    // linesize, which may be larger than 12.
    auto frame = kr_create_picture(kr_pix_fmt_rgb24, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(y * 12 + x);
    ff_video_data picture(frame, 4, 2, kr_pix_fmt_rgb24);
    EXPECT_EQ(picture.size(), 24);
    EXPECT_EQ(picture.plane_count(), 4);
    // The picture wraps the frame without copying, so a later write to the frame shows through it.
    EXPECT_EQ(picture.data(), frame->data[0]);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(picture.plane(i), nullptr) << i;

    auto copy = picture.clone();
    EXPECT_NE(copy->data(), picture.data());
    EXPECT_EQ(pixels(*copy), pixels(picture));
    // Byte 0 was filled with 0. After this write the wrapper reads 200 while the clone must still
    // read 0.
    frame->data[0][0] = 200;
    EXPECT_EQ(copy->data()[0], 0);
    auto copy_of_copy = ff_video_data(copy.get());
    EXPECT_EQ(copy_of_copy.plane_count(), 4);
    EXPECT_EQ(copy_of_copy.width(), 4);
    EXPECT_EQ(copy_of_copy.pixel_format(), kr_pix_fmt_rgb24);

    // With no frame behind it, a picture gives null data and a negative size, and clone() throws
    // instead of returning an empty copy.
    ff_video_data nothing(boost::shared_ptr<AVFrame>(), 0, 0, kr_pix_fmt_none);
    EXPECT_EQ(nothing.data(), nullptr);
    EXPECT_LT(nothing.size(), 0);
    EXPECT_THROW(nothing.clone(), errors::invalid_pointer);
}

TEST(PictureConvert, FullHdToThumbnail) {
    video_input input(t::clip("h264_aac_1920x1080_4s.mp4"));
    boost::shared_ptr<video_data> a, b;
    // Takes the first two decoded pictures and stops when a third arrives.
    while (auto packet = input.next()) {
        auto picture = input.decoder->decode(packet);
        if (!picture) continue;
        if (!a) a = picture;
        else if (!b) b = picture;
        else break;
    }
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width(), 1920);
    auto convert = create_picture_convert(1920, 1080, a->pixel_format(), 160, 90, kr_pix_fmt_rgb24, 4);
    auto first = convert->convert(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 160);
    EXPECT_EQ(first->height(), 90);
    EXPECT_EQ(first->pixel_format(), kr_pix_fmt_rgb24);
    // A row needs 160 * 3 = 480 bytes and may be padded beyond that, whereas size() counts 43200
    // bytes without padding.
    EXPECT_GE(first->line_size(0), 480);
    EXPECT_EQ(first->size(), 160 * 90 * 3);
    // The bytes must be copied out before the next convert() call, which overwrites them. A caller
    // who wants to keep a result has to do the same.
    const auto first_pixels = pixels(*first);

    // Results share the one destination picture: the next conversion shows in both.
    auto second = convert->convert(b);
    EXPECT_EQ(first->data(), second->data());
    EXPECT_EQ(pixels(*first), pixels(*second));
    // The saved bytes differ from the new result, which shows that the shared picture was really
    // rewritten.
    EXPECT_NE(pixels(*second), first_pixels);
    // A null picture gives a null result and no exception.
    EXPECT_FALSE(convert->convert(boost::shared_ptr<video_data>()));
}

namespace {
// A picture of one flat colour, given as Y, U and V (limited range).
boost::shared_ptr<video_data> flat_picture(kr_pixel_format_t format, int width, int height, uint8_t y, uint8_t u,
                                           uint8_t v) {
    auto frame = kr_create_picture(format, width, height);
    // 4:2:0 has half as many chroma rows, rounded up: 36 luma rows go with 18 chroma rows. Other
    // formats are treated as having full-height chroma, as 4:4:4 does.
    const int chroma_height = format == kr_pix_fmt_yuv420p ? (height + 1) / 2 : height;
    const uint8_t values[3] = {y, u, v};
    // Filling whole lines, padding included, avoids working out the chroma width. This suits
    // formats with three separate planes of 8-bit samples.
    for (int plane = 0; plane < 3; ++plane)
        for (int line = 0; line < (plane ? chroma_height : height); ++line)
            std::memset(frame->data[plane] + line * frame->linesize[plane], values[plane],
                        static_cast<size_t>(frame->linesize[plane]));
    return boost::make_shared<ff_video_data>(frame, width, height, format);
}

// Every pixel of a packed RGB picture is near the colour.
void expect_flat_rgb(const video_data& picture, int r, int g, int b) {
    // Deviating pixels are counted and checked once, so a wrong picture gives one failure instead
    // of one for each pixel.
    int off = 0;
    for (int line = 0; line < picture.height(); ++line)
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t* p = picture.plane(0) + line * picture.line_size(0) + 3 * x;
            // Each channel may be off by up to 4, which leaves room for rounding in the YUV to RGB
            // conversion.
            if (std::abs(p[0] - r) > 4 || std::abs(p[1] - g) > 4 || std::abs(p[2] - b) > 4) ++off;
        }
    EXPECT_EQ(off, 0) << picture.width() << "x" << picture.height();
}
}  // namespace

TEST(PictureConvert, EachPictureIsReadByItsOwnGeometry) {
    // Made for large 4:4:4 pictures, then handed a small 4:2:0 one and a large one again:
    // each is scaled from its own size and format, never read past its planes.
    auto convert = create_picture_convert(640, 360, kr_pix_fmt_yuv444p, 32, 18, kr_pix_fmt_rgb24, 4);
    // In limited-range BT.601, Y 81, U 90, V 240 is red: 1.164 * (81 - 16) + 1.596 * (240 - 128)
    // is about 254, while green and blue come out near 0.
    auto red = convert->convert(flat_picture(kr_pix_fmt_yuv420p, 64, 36, 81, 90, 240));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->width(), 32);
    EXPECT_EQ(red->height(), 18);
    // Red has to be checked before the next conversion, which reuses the same destination picture.
    expect_flat_rgb(*red, 255, 0, 0);
    // Y 41, U 240, V 110 is blue: 1.164 * 25 + 2.017 * 112 is about 255, with red and green near
    // 0.
    auto blue = convert->convert(flat_picture(kr_pix_fmt_yuv444p, 640, 360, 41, 240, 110));
    expect_flat_rgb(*blue, 0, 0, 255);
}

TEST(PictureConvert, RefusedGeometry) {
    try {
        // A zero source width is refused on creation, before there is a picture to convert.
        create_picture_convert(0, 1080, kr_pix_fmt_yuv420p, 160, 90, kr_pix_fmt_rgb24, 4);
        FAIL() << "accepted";
    } catch (const picture_convert::error& e) {
        const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_TRUE(api);
        EXPECT_STREQ(*api, "sws_getContext");
        // sws_getContext signals failure with a null pointer and no code, so the exception names
        // the function but carries no errno.
        EXPECT_EQ(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
    }
    // A zero target width is refused too; the thrown error must be catchable as
    // errors::unexpected.
    EXPECT_THROW(create_picture_convert(320, 240, kr_pix_fmt_yuv420p, 0, 90, kr_pix_fmt_rgb24, 4),
                 errors::unexpected);
}
