/*
 * Checks how media packets expose their fields and who owns the payload behind them. The first
 * tests build FFmpeg packets with known field values, wrap them and take clones, comparing
 * metadata by value and payload by pointer or bytes. The last two fill an implementation object
 * through a setter, which a packet built on that same object then reads back. There a payload can
 * be copied, borrowed or taken over, and a counter in the release callback shows when an owned
 * buffer is let go.
 */
#include "KrCommonPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace corvane::media;
using corvane::kr_borrow_buffer;
using corvane::kr_copy_buffer;
using corvane::kr_own_buffer_t;
using corvane::kr_take_buffer;

namespace {

// Byte i holds i + 1, so a test can predict any payload byte. With size 0 no buffer is allocated
// and data stays null, while the other fields are still filled in.
boost::shared_ptr<AVPacket> av_packet(int size) {
    boost::shared_ptr<AVPacket> p(av_packet_alloc(), [](AVPacket* q) { av_packet_free(&q); });
    if (size > 0) {
        EXPECT_EQ(av_new_packet(p.get(), size), 0);
        for (int i = 0; i < size; ++i) p->data[i] = static_cast<std::uint8_t>(i + 1);
    }
    p->pts = 1000;
    p->dts = 900;
    p->stream_index = 3;
    p->flags = AV_PKT_FLAG_KEY;
    // Deliberately wider than 32 bits: 2^32 + 5 reads back as 5 through an accessor that keeps
    // only the low half.
    p->duration = (std::int64_t(1) << 32) + 5;
    p->pos = 4096;
    return p;
}

// Compares everything except the payload bytes. Callers check those separately, because a deep
// copy has equal content at a different address.
void expect_same_values(const media_packet& a, const media_packet& b) {
    EXPECT_EQ(a.pts(), b.pts());
    EXPECT_EQ(a.dts(), b.dts());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.stream_index(), b.stream_index());
    EXPECT_EQ(a.flags(), b.flags());
    EXPECT_EQ(a.duration(), b.duration());
    EXPECT_EQ(a.pos(), b.pos());
    EXPECT_EQ(a.media_type(), b.media_type());
    EXPECT_EQ(a.is_valid(), b.is_valid());
    EXPECT_EQ(a.time_base().num, b.time_base().num);
    EXPECT_EQ(a.time_base().den, b.time_base().den);
    EXPECT_EQ(a.frame_rate().num, b.frame_rate().num);
    EXPECT_EQ(a.frame_rate().den, b.frame_rate().den);
}

// A writable packet wired the way its producers wire it: C heap.
struct writable {
    // Members initialise in declaration order, so impl must stay declared before packet and set,
    // which are both built from it.
    writable() : released(0), impl(new common_media_packet2_impl), packet(impl), set(impl) {
        impl->allocate = [](std::size_t n) { return static_cast<std::uint8_t*>(std::malloc(n)); };
        // The callback captures this, so a copied or moved writable would still count into the
        // original object.
        impl->release = [this](std::uint8_t** p) {
            ++released;
            std::free(*p);
            *p = nullptr;
        };
    }
    int released;  // outlives the packet, whose release counts here
    common_media_packet2_impl* impl;
    media_packet packet;
    common_media_packet2_impl::setter set;
};

}  // namespace

TEST(MediaPackets, OverFfmpegPacket) {
    auto raw = av_packet(16);
    ff_media_packet bare(raw);
    EXPECT_EQ(bare.media_type(), -1);
    EXPECT_EQ(bare.time_base().num, 0);
    EXPECT_EQ(bare.time_base().den, 1);
    EXPECT_EQ(bare.frame_rate().num, 0);
    EXPECT_EQ(bare.frame_rate().den, 1);
    EXPECT_TRUE(bare.is_valid());
    EXPECT_EQ(bare.data(), raw->data);  // shared, not copied
    EXPECT_EQ(bare.size(), 16);
    EXPECT_EQ(bare.pts(), 1000);
    EXPECT_EQ(bare.dts(), 900);
    EXPECT_EQ(bare.stream_index(), 3);
    EXPECT_EQ(bare.flags(), AV_PKT_FLAG_KEY);
    EXPECT_EQ(bare.duration(), 5);  // low 32 bits
    EXPECT_EQ(bare.pos(), 4096);

    ff_media_packet typed(raw, 1);
    EXPECT_EQ(typed.media_type(), 1);
    ff_media_packet timed(raw, 1, AVRational{1, 44100});
    EXPECT_EQ(timed.time_base().den, 44100);
    EXPECT_EQ(timed.frame_rate().num, 0);
    ff_media_packet full(raw, 0, AVRational{1, 90000}, AVRational{25, 1});
    EXPECT_EQ(full.frame_rate().num, 25);

    // The packet lives as long as its last holder.
    auto holder = boost::make_shared<ff_media_packet>(av_packet(8), 1);
    // The shared_ptr returned by av_packet(8) is a temporary that is gone by now, so holder alone
    // keeps this payload alive.
    EXPECT_EQ(holder->data()[7], 8);

    EXPECT_THROW(ff_media_packet(boost::shared_ptr<AVPacket>()), corvane::errors::invalid_pointer);
}

TEST(MediaPackets, CloneIsDeepAndPadded) {
    auto raw = av_packet(100);
    ff_media_packet source(raw, 1, AVRational{1, 48000}, AVRational{30000, 1001});
    auto copy = source.clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->data(), source.data());
    EXPECT_EQ(std::memcmp(copy->data(), source.data(), 100), 0);
    // Decoders may read ahead: the copy's payload is followed by FFmpeg's zeroed padding.
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) ASSERT_EQ(copy->data()[100 + i], 0) << i;
    expect_same_values(*copy, source);

    // Source shares raw's buffer, so its first byte changes too, while the clone must still hold
    // the original 1.
    raw->data[0] = 0xee;  // the producer reuses its packet
    EXPECT_EQ(copy->data()[0], 1);

    auto second = copy->clone();
    expect_same_values(*second, source);
    common_media_packet through_handle(&source);
    expect_same_values(through_handle, source);
    // Compared with source rather than copy, since those two have differed in byte 0 since the
    // write above.
    EXPECT_EQ(std::memcmp(through_handle.data(), source.data(), 100), 0);

    ff_media_packet empty(av_packet(0));
    auto empty_copy = empty.clone();
    EXPECT_EQ(empty_copy->data(), nullptr);
    EXPECT_EQ(empty_copy->size(), 0);

    // The casts pick the overload; a bare nullptr would convert to either pointer type.
    EXPECT_THROW(common_media_packet(static_cast<const media_packet*>(nullptr)), corvane::errors::invalid_pointer);
    EXPECT_THROW(common_media_packet(static_cast<const media_packet::Impl*>(nullptr)),
                 corvane::errors::invalid_pointer);
}

TEST(MediaPackets, CloneOfPacketWithPayloadButZeroSize) {
    auto raw = av_packet(10);
    // The buffer stays allocated and data non-null, so this differs from a packet that never had a
    // payload. The clone must go by size and carry no data.
    raw->size = 0;
    ff_media_packet p(raw);
    auto copy = p.clone();
    EXPECT_EQ(copy->data(), nullptr);
    EXPECT_EQ(copy->size(), 0);
}

TEST(MediaPackets, WritablePacketSetter) {
    writable w;
    EXPECT_EQ(w.packet.data(), nullptr);
    EXPECT_EQ(w.packet.time_base().num, 0);
    EXPECT_EQ(w.packet.time_base().den, 1);
    EXPECT_EQ(w.packet.frame_rate().den, 1);
    EXPECT_FALSE(w.packet.is_valid());

    std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    // Copy mode goes through impl->allocate, so the later write of 9 to bytes[0] leaves the
    // packet's 1 alone.
    w.set.set_data(bytes.data(), bytes.size(), kr_copy_buffer);
    bytes[0] = 9;
    EXPECT_EQ(w.packet.size(), 4);
    EXPECT_EQ(w.packet.data()[0], 1);

    // Borrowing stores the vector's own pointer, so bytes must not reallocate while the packet
    // refers to it.
    w.set.set_data(bytes.data(), bytes.size(), kr_borrow_buffer);
    EXPECT_EQ(w.released, 1);  // the copy went
    bytes[1] = 7;
    EXPECT_EQ(w.packet.data(), bytes.data());
    EXPECT_EQ(w.packet.data()[1], 7);

    // A value outside the known modes must leave the packet as it was, even when it comes with a
    // null pointer and a size of 99.
    for (int bad : {3, 4, 100}) {
        w.set.set_data(nullptr, 99, static_cast<kr_own_buffer_t>(bad));
        EXPECT_EQ(w.packet.data(), bytes.data());
        EXPECT_EQ(w.packet.size(), 4);
    }

    // Allocated with malloc because the packet now owns it and its release callback calls free.
    auto* taken = static_cast<std::uint8_t*>(std::malloc(3));
    w.set.set_data(taken, 3, kr_take_buffer);
    EXPECT_EQ(w.packet.data(), taken);
    w.set.set_data(bytes.data(), 0, kr_copy_buffer);  // no allocation for 0 bytes
    // One release for the copy and one for the taken buffer; the borrowed one in between belongs
    // to the vector and is never counted.
    EXPECT_EQ(w.released, 2);
    EXPECT_EQ(w.packet.data(), nullptr);
    EXPECT_EQ(w.packet.size(), 0);

    w.set.set_pts(11);
    w.set.set_dts(10);
    w.set.set_stream_index(2);
    w.set.set_flags(AV_PKT_FLAG_KEY);
    w.set.set_duration(40);
    w.set.set_pos(77);
    w.set.set_media_type(0);
    w.set.set_time_base(AVRational{1, 25});
    w.set.set_frame_rate(AVRational{25, 1});
    EXPECT_EQ(w.packet.pts(), 11);
    EXPECT_EQ(w.packet.dts(), 10);
    EXPECT_EQ(w.packet.stream_index(), 2);
    EXPECT_EQ(w.packet.flags(), AV_PKT_FLAG_KEY);
    EXPECT_EQ(w.packet.duration(), 40);
    EXPECT_EQ(w.packet.pos(), 77);
    EXPECT_EQ(w.packet.media_type(), 0);
    EXPECT_EQ(w.packet.time_base().den, 25);
    EXPECT_EQ(w.packet.frame_rate().num, 25);

    // Returns most fields to their starting values, with media type going back to -1 rather than
    // 0. Flags and frame rate survive, so code that reuses a packet has to set those two itself.
    w.impl->reset();
    EXPECT_EQ(w.packet.pts(), 0);
    EXPECT_EQ(w.packet.dts(), 0);
    EXPECT_EQ(w.packet.stream_index(), 0);
    EXPECT_EQ(w.packet.duration(), 0);
    EXPECT_EQ(w.packet.pos(), 0);
    EXPECT_EQ(w.packet.media_type(), -1);
    EXPECT_EQ(w.packet.time_base().num, 0);
    EXPECT_EQ(w.packet.flags(), AV_PKT_FLAG_KEY);  // kept
    EXPECT_EQ(w.packet.frame_rate().num, 25);      // kept
}

// With neither allocate nor release installed, copying and taking over are refused, while
// borrowing needs neither function and still works.
TEST(MediaPackets, SetterModesNeedTheOwnersFunctions) {
    common_media_packet2_impl impl;
    common_media_packet2_impl::setter set(&impl);
    std::uint8_t bytes[] = {1, 2};
    EXPECT_THROW(set.set_data(bytes, 2, kr_copy_buffer), corvane::errors::invalid_operation);
    EXPECT_THROW(set.set_data(bytes, 2, kr_take_buffer), corvane::errors::invalid_operation);
    // A refused call throws before it stores anything, so no pointer to bytes is left behind.
    EXPECT_EQ(impl.data(), nullptr);
    set.set_data(bytes, 2, kr_borrow_buffer);
    EXPECT_EQ(impl.data(), bytes);
}
