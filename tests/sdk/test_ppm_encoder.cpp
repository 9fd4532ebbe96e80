// The PPM picture encoder and its raw-file partner: one picture, one Netpbm file.
#include "KrMediaMuxerCreate.h"
#include "KrPPMEncoder.h"
#include "KrVideoEncoderCreate.h"
#include "KrWritablePacket.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFVideoData.h"
#include "media_fixtures.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;

namespace {

// An RGB24 picture whose bytes count up from 0 (row r, byte b holds r * 16 + b).
boost::shared_ptr<video_data> rgb(int width, int height, kr_pixel_format_t format = kr_pix_fmt_rgb24) {
    // The fill runs over the full line size, so alignment bytes behind the pixels carry counting
    // values too. A reader that strays into them gets wrong bytes, not zeros. The sum is cut to 8
    // bits, and the line size has no part in it: row 1, byte 2 is 0x12 whatever the stride. Only
    // plane 0 is written, which leaves the chroma planes of a planar format as they were created.
    auto frame = kr_create_picture(format, width, height);
    for (int r = 0; r < height; ++r)
        for (int b = 0; b < frame->linesize[0]; ++b)
            frame->data[0][r * frame->linesize[0] + b] = static_cast<uint8_t>(r * 16 + b);
    return boost::make_shared<ff_video_data>(frame, width, height, format);
}

// The length is passed explicitly because picture bytes contain zeros, and a C-string constructor
// would stop at the first one.
std::string bytes_of(const media_packet& packet) {
    return std::string(reinterpret_cast<const char*>(packet.data()), static_cast<size_t>(packet.size()));
}

}  // namespace

TEST(PpmEncoder, OnePicturePerPacket) {
    auto encoder = create_video_encoder("corvane/ppm", media_settings::create()->set("width", "2")->set("height", "1"));
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->codec_context(), nullptr);
    EXPECT_EQ(encoder->receive_packet(), nullptr);
    encoder->open();
    // The picture is larger than the configured 2 x 1, so the settings act as a crop from the
    // top-left corner and do not scale.
    encoder->send_video(rgb(4, 3));
    auto packet = encoder->receive_packet();
    ASSERT_TRUE(packet);
    EXPECT_EQ(encoder->receive_packet(), nullptr);
    // 11 header bytes, then the top-left 2 x 1 pixels.
    EXPECT_EQ(bytes_of(*packet), std::string("P6\n2 1\n255\n") + std::string("\x00\x01\x02\x03\x04\x05", 6));
    // 11 header bytes + 2 * 1 pixels * 3 bytes = 17.
    EXPECT_EQ(packet->size(), 17);
    EXPECT_EQ(packet->media_type(), 0);
    EXPECT_EQ(packet->time_base().num, 0);
    EXPECT_EQ(packet->time_base().den, 1);

    // The timed form passes the picture on; a null picture does nothing.
    encoder->send_video(boost::make_shared<media_data_timed<video_data>>(rgb(2, 2), 0, 5));
    encoder->send_video(boost::shared_ptr<media_data_timed<video_data>>());
    encoder->send_video(boost::shared_ptr<video_data>());
    // Three sends came before this, and one packet comes out. The two null forms must therefore
    // queue nothing, not even an empty packet.
    ASSERT_TRUE(encoder->receive_packet());
    EXPECT_EQ(encoder->receive_packet(), nullptr);
}

// Both pictures are sent before either packet is fetched. The first packet must outlast the reuse
// of the encoder's buffer, and the packets come back in sending order: 11 + 192 = 203 bytes, then
// 11 + 6 = 17.
TEST(PpmEncoder, BufferGrowsOnlyAndPacketsOwnTheirBytes) {
    ppm_encoder_impl encoder;  // defaults: the picture's own geometry, P6
    encoder.send_video(rgb(8, 8));
    // Taken after the larger picture; the 2 x 1 picture that follows must leave this capacity as
    // it is.
    const size_t big = encoder.buffer_size();
    encoder.send_video(rgb(2, 1));
    EXPECT_EQ(encoder.buffer_size(), big);
    auto first = encoder.receive_packet();
    auto second = encoder.receive_packet();
    EXPECT_EQ(first->size(), static_cast<int>(std::string("P6\n8 8\n255\n").size()) + 8 * 8 * 3);
    EXPECT_EQ(bytes_of(*second).substr(0, 11), "P6\n2 1\n255\n");
    EXPECT_EQ(second->size(), 17);
    // Row stride: the second row starts at the picture's line size, not at 3 * width.
    auto wide = rgb(3, 2);
    // Width 1 of a 3-pixel picture takes 3 bytes from each row: 00 01 02, then 10 11 12. An
    // encoder that stepped by its own output width would start the second row at 03.
    ppm_encoder_impl rows(media_settings::create()->set("width", "1"));
    rows.send_video(wide);
    const std::string two_rows = bytes_of(*rows.receive_packet()).substr(11);
    EXPECT_EQ(two_rows, std::string("\x00\x01\x02\x10\x11\x12", 6));
}

TEST(PpmEncoder, FormatNumberOnlyChangesTheHeader) {
    // The number goes straight into the magic "P5", while the body keeps three bytes per pixel.
    // The settings text is parsed in the constructor, so a width that is no number throws there
    // and not at the first picture. Null settings mean the defaults.
    ppm_encoder_impl encoder(media_settings::create()->set("format", "5"));
    encoder.send_video(rgb(1, 1));
    EXPECT_EQ(bytes_of(*encoder.receive_packet()), std::string("P5\n1 1\n255\n") + std::string("\x00\x01\x02", 3));
    EXPECT_THROW(ppm_encoder_impl(media_settings::create()->set("width", "x")), boost::bad_lexical_cast);
    EXPECT_NO_THROW(ppm_encoder_impl(boost::shared_ptr<media_settings>()));
}

TEST(PpmEncoder, RegionMustLieInsideAnRgbPicture) {
    struct row {
        // An empty string leaves its key unset, so each row breaks one rule and keeps the defaults
        // for the rest. The picture is 4 x 3, which makes 12 the shortest valid RGB24 row.
        const char* width;
        const char* height;
        const char* line_size;
        kr_pixel_format_t format;
    } rows[] = {
        {"5", "", "", kr_pix_fmt_rgb24},                        // wider than the picture
        {"", "4", "", kr_pix_fmt_rgb24},                        // taller
        {"-1", "", "", kr_pix_fmt_rgb24},                       // negative
        {"", "-2", "", kr_pix_fmt_rgb24},
        {"", "", "5", kr_pix_fmt_rgb24},                        // rows shorter than 3 x width
        {"", "", "4096", kr_pix_fmt_rgb24},                     // rows beyond the picture
        {"", "", "", kr_pix_fmt_yuv420p},                       // not RGB
        {"", "", "", kr_pix_fmt_rgba},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.width) + "/" + r.height + "/" + r.line_size + "/" + std::to_string(r.format));
        auto settings = media_settings::create();
        if (*r.width) settings->set("width", r.width);
        if (*r.height) settings->set("height", r.height);
        if (*r.line_size) settings->set("line_size", r.line_size);
        // Construction stands outside the expected throw: a region can only be checked against a
        // picture, so even "-1" is accepted here and refused by send_video. After the throw no
        // half-made packet may be waiting.
        ppm_encoder_impl encoder(settings);
        EXPECT_THROW(encoder.send_video(rgb(4, 3, r.format)), errors::invalid_argument);
        EXPECT_EQ(encoder.receive_packet(), nullptr);
    }
}

TEST(PpmEncoder, SizeArithmeticDoesNotWrap) {
    // 3 x W x H above INT_MAX is refused, not wrapped into a small buffer. The picture claims
    // the geometry through its interface only; no such amount of memory is touched.
    struct huge_picture : video_data::Impl {
        // 3 * 50000 * 50000 is 7,500,000,000, while INT_MAX is 2,147,483,647. The line size of
        // 150000 equals 3 * width, so the row-length rule is met and the total size is what has to
        // stop the picture.
        int32_t width() const override { return 50000; }
        int32_t height() const override { return 50000; }
        kr_pixel_format_t pixel_format() const override { return kr_pix_fmt_rgb24; }
        uint8_t* data() const override { return const_cast<uint8_t*>(byte); }
        int64_t size() const override { return 1; }
        int64_t plane_count() const override { return 1; }
        uint8_t* plane(int) const override { return data(); }
        int32_t line_size(int) const override { return 150000; }
        uint8_t byte[1] = {0};
    };
    auto picture = boost::make_shared<video_data>(new huge_picture);
    ppm_encoder_impl encoder;
    EXPECT_THROW(encoder.send_video(picture), errors::invalid_argument);
    // Zero shows that the refusal comes before any buffer is allocated.
    EXPECT_EQ(encoder.buffer_size(), 0u);
}

TEST(PpmEncoder, WritesFilesThroughTheRawMuxer) {
    const std::string path = t::temp_dir("ppm") + "/pictures.ppm";
    auto encoder = create_video_encoder("corvane/ppm", boost::shared_ptr<media_settings>());
    auto muxer = media_muxer_creator::create("corvane/ppm", path, {nullptr});
    muxer->open();
    // The pictures differ in size, so each needs its own header in the file. The queue is drained
    // after every send, and the muxer adds nothing between the packets.
    for (auto picture : {rgb(2, 1), rgb(1, 1)}) {
        encoder->send_video(picture);
        while (auto packet = encoder->receive_packet()) muxer->write_packet(packet);
    }
    muxer->close();
    EXPECT_EQ(t::read_file(path), std::string("P6\n2 1\n255\n") + std::string("\x00\x01\x02\x03\x04\x05", 6) +
                                      "P6\n1 1\n255\n" + std::string("\x00\x01\x02", 3));
}

TEST(WritablePacket, HeapAllocatorAndSetter) {
    heap_media_packet packet;
    const std::string bytes = "abc";
    // The setter takes a non-const pointer, hence the cast. With the copy flag the packet must
    // hold its own block, which the differing addresses show. Null with length 0 is a valid way to
    // empty the packet.
    packet.properties()->set_data(reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())), 3,
                                  kr_copy_buffer);
    EXPECT_NE(packet.data(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(bytes_of(packet), "abc");
    packet.properties()->set_data(nullptr, 0, kr_copy_buffer);
    EXPECT_EQ(packet.size(), 0);

    // A request for zero elements still yields a real block that has to be freed. FreeBuffer takes
    // the pointer's address so that it can null the caller's copy.
    unsigned char* block = Allocator::DefaultBufferAllocator<unsigned char>::AllocBuffer(0);
    EXPECT_NE(block, nullptr);
    Allocator::DefaultBufferAllocator<unsigned char>::FreeBuffer(&block);
    EXPECT_EQ(block, nullptr);
    // The count is in elements: about 2^62 of them at 8 bytes each is about 2^65 bytes, more than
    // a 64-bit size_t holds. The byte count must be checked before it is used.
    EXPECT_THROW(Allocator::DefaultBufferAllocator<std::uint64_t>::AllocBuffer(SIZE_MAX / 4), errors::bad_alloc);
}
