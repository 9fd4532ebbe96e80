/*
 * Checks a seekable input stream over bytes in memory, first by itself and then as the data source
 * of FFmpeg. A read returns the number of bytes copied and 0 at the end, and a seek returns 0 or a
 * negative error code; the two callbacks translate these results into what FFmpeg expects.
 */
#include "KrInputStream.h"

#include "media_fixtures.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <numeric>

using corvane::media::BufferInputStream;
using corvane::media::InputStream;

namespace {
// Each byte equals its index, so the value read tells the position it was read from.
boost::shared_ptr<const std::vector<std::uint8_t>> ten_bytes() {
    auto v = boost::make_shared<std::vector<std::uint8_t>>(10);
    std::iota(v->begin(), v->end(), 0);
    return v;
}
}  // namespace

TEST(BufferInputStream, ReadsUntilTheEnd) {
    BufferInputStream s(ten_bytes());
    std::uint8_t buf[16] = {};
    EXPECT_EQ(s.size(), 10);
    EXPECT_EQ(s.read(buf, 4), 4);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[3], 3);
    // Only 6 of the 10 bytes asked for are left: a short read is no error, and the next one
    // returns 0.
    EXPECT_EQ(s.read(buf, 10), 6);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[5], 9);
    EXPECT_EQ(s.read(buf, 10), 0);
    EXPECT_EQ(s.read(buf, 0), 0);
    EXPECT_EQ(s.read(buf, -3), 0);
}

TEST(BufferInputStream, SeekTable) {
    struct Case {
        std::int64_t start, offset;
        int whence;
        int result;
        std::int64_t position;  // where the next read starts (-1: the read returns 0)
    };
    const int einval = AVERROR(EINVAL);
    const Case cases[] = {
        {0, 3, SEEK_SET, 0, 3},
        {0, 12, SEEK_SET, 0, -1},              // beyond the end: allowed, reads give 0
        {0, -1, SEEK_SET, einval, 0},          // before the start: refused, unchanged
        {4, 2, SEEK_CUR, 0, 6},
        {4, -4, SEEK_CUR, 0, 0},
        {4, -5, SEEK_CUR, einval, 4},
        {4, -3, SEEK_END, 0, 7},               // counts from the end: size + offset
        {4, 0, SEEK_END, 0, -1},
        {4, -10, SEEK_END, 0, 0},
        {4, -20, SEEK_END, einval, 4},
        {4, 5, 9, einval, 4},                  // unknown whence
        {4, 1, SEEK_SET | AVSEEK_FORCE, 0, 1},
        {4, INT64_MAX, SEEK_CUR, einval, 4},   // overflow is refused, not wrapped
        {4, INT64_MAX, SEEK_END, einval, 4},
    };
    for (const auto& c : cases) {
        // A fresh stream for each case, so that no position carries over from the one before.
        BufferInputStream s(ten_bytes());
        ASSERT_EQ(s.seek(c.start, SEEK_SET), 0);
        EXPECT_EQ(s.seek(c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
        // No byte of the stream has this value, so a read that claims success without writing is
        // noticed.
        std::uint8_t b = 0xEE;
        if (c.position < 0) {
            EXPECT_EQ(s.read(&b, 1), 0);
        } else {
            ASSERT_EQ(s.read(&b, 1), 1) << c.offset << "/" << c.whence;
            EXPECT_EQ(b, c.position);
        }
        EXPECT_LT(einval, 0);
    }
}

TEST(BufferInputStream, EmptyMissingAndBorrowedBytes) {
    std::uint8_t b;
    BufferInputStream empty(boost::make_shared<const std::vector<std::uint8_t>>());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.read(&b, 1), 0);

    // A null pointer acts as an empty stream. The braces matter: with parentheses this line would
    // declare a function.
    BufferInputStream none{boost::shared_ptr<const std::vector<std::uint8_t>>()};
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.read(&b, 1), 0);
    EXPECT_EQ(none.seek(0, SEEK_END), 0);

    const std::vector<std::uint8_t> owned{7, 8, 9};
    {
        // A plain pointer is only borrowed, so the vector must outlive the stream.
        BufferInputStream borrowed(&owned);
        EXPECT_EQ(borrowed.size(), 3);
        EXPECT_EQ(borrowed.read(&b, 1), 1);
        EXPECT_EQ(b, 7);
    }
    EXPECT_EQ(owned.size(), 3u);  // not freed by the stream
}

namespace {
// A minimal FFmpeg custom-I/O binding, to show FFmpeg can probe and seek through the stream.
int read_cb(void* opaque, std::uint8_t* buf, int size) {
    const int n = static_cast<InputStream*>(opaque)->read(buf, size);
    // The stream marks its end with 0, but FFmpeg expects AVERROR_EOF there.
    return n == 0 ? AVERROR_EOF : n;
}
std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    auto* s = static_cast<InputStream*>(opaque);
    // With AVSEEK_SIZE FFmpeg asks for the total size and the position must not move.
    if (whence == AVSEEK_SIZE) return s->size();
    const int r = s->seek(offset, whence & ~AVSEEK_FORCE);
    // FFmpeg wants the new position, not 0 for success; offset is that position when whence is
    // SEEK_SET.
    return r < 0 ? r : offset;
}
}  // namespace

TEST(BufferInputStream, FfmpegDemuxesAClipFromMemory) {
    // MP4 keeps its index at the end, so FFmpeg must seek.
    const std::string data = tralume::test::read_file(tralume::test::clip("sine_1k_44k_stereo_10s.m4a"));
    ASSERT_FALSE(data.empty());
    auto bytes = boost::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
    BufferInputStream stream(bytes);

    const int buffer_size = 4096;
    // Must come from av_malloc, since FFmpeg may free this buffer and put another in its place.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(buffer_size));
    AVIOContext* io = avio_alloc_context(buffer, buffer_size, 0, &stream, read_cb, nullptr, seek_cb);
    ASSERT_NE(io, nullptr);
    AVFormatContext* ctx = avformat_alloc_context();
    ctx->pb = io;
    // Tells FFmpeg that the I/O context belongs to the caller, so closing the input leaves it to
    // be freed below.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ASSERT_EQ(avformat_open_input(&ctx, nullptr, nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    ASSERT_EQ(ctx->nb_streams, 1u);
    EXPECT_NEAR(ctx->duration / double(AV_TIME_BASE), 10.0, 0.1);

    AVPacket* pkt = av_packet_alloc();
    int packets = 0;
    while (av_read_frame(ctx, pkt) >= 0) {
        ++packets;
        // Each packet read holds a reference to its data, which has to be dropped before the
        // packet is reused.
        av_packet_unref(pkt);
    }
    EXPECT_GT(packets, 400);  // 10 s of AAC at 44.1 kHz: about 431 frames
    // Seeking back to the start works through the stream as well.
    EXPECT_GE(av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_GE(av_read_frame(ctx, pkt), 0);
    av_packet_free(&pkt);

    // The demuxer goes first, as it still refers to io. The buffer is then freed through io,
    // because the pointer from av_malloc may no longer be the current one.
    avformat_close_input(&ctx);
    av_freep(&io->buffer);
    avio_context_free(&io);
}
