/*
 * Checks the audio and video format objects and their conversion to and from a map of string
 * settings. The tests build formats through the create functions and read them back through their
 * accessors, first for the fixed table of sample formats, then for derived sizes and equality. The
 * settings tests go from format to map and back and compare the two ends, then feed hand-made maps
 * with odd or missing values to the reading side. Expected numbers and texts are written out
 * literally, so a changed table, key or number format shows up here.
 */
#include "KrFormats.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <limits>
#include <sstream>

using namespace corvane::media;
using corvane::media_settings;

namespace {
// The cast lets a test pass values outside the table, such as -1 or 10, to functions that take the
// enum.
kr_sample_format_t fmt(int v) { return static_cast<kr_sample_format_t>(v); }
}  // namespace

// Planar formats sit five above their packed twins and have the same width: S16 is 1 and S16P is
// 6, both 16 bits. The numbers are spelled out, so reordering the enum fails this test.
TEST(MediaFormats, SampleFormatTable) {
    const struct {
        int value;
        const char* name;
        int bits;
        bool planar;
    } table[] = {{0, "U8", 8, false},   {1, "S16", 16, false},  {2, "S32", 32, false},  {3, "FLT", 32, false},
                 {4, "DBL", 64, false}, {5, "U8P", 8, true},    {6, "S16P", 16, true},  {7, "S32P", 32, true},
                 {8, "FLTP", 32, true}, {9, "DBLP", 64, true}};
    for (const auto& row : table) {
        EXPECT_EQ(ParseSampleFormat(row.name), row.value);
        EXPECT_EQ(ParseSampleFormat(std::string(row.name)), row.value);
        EXPECT_EQ(SampleFormatName(fmt(row.value)), row.name);
        EXPECT_EQ(bits_per_sample(fmt(row.value)), row.bits);
        EXPECT_EQ(is_planar(fmt(row.value)), row.planar);
    }
    // Values on both sides of 0 to 9, the smallest int among them, must give an empty name, -1
    // bits and not planar, which rules out an unchecked table index.
    for (int outside : {-1, 10, 11, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(SampleFormatName(fmt(outside)), "");
        EXPECT_EQ(bits_per_sample(fmt(outside)), -1);
        EXPECT_FALSE(is_planar(fmt(outside)));
    }
    // A name has to match in full: lower case, a trailing space, a mere beginning such as "S1" and
    // a longer text such as "FLTPX" all give -1.
    for (const char* bad : {"s16", "S16 ", "", "S1", "FLTPX", "NONE"}) EXPECT_EQ(ParseSampleFormat(bad), -1) << bad;
    // A null pointer gives the same -1 as an unknown name; the cast gives the null its const char*
    // type.
    EXPECT_EQ(ParseSampleFormat(static_cast<const char*>(nullptr)), -1);
}

TEST(MediaFormats, DerivedQuantities) {
    auto f = create_audio_format(44100, kr_sample_fmt_s16, 2);
    EXPECT_EQ(f->sample_rate(), 44100);
    EXPECT_EQ(f->bits_per_sample(), 16);
    // Bytes per sample times channels: 16 bits are 2 bytes, times 2 channels is 4. The 1024
    // samples below then take 1024 * 4 = 4096 bytes.
    EXPECT_EQ(f->block_align(), 4);
    // A layout that was not given stays 0; it is not derived from the channel count.
    EXPECT_EQ(f->channel_layout(), 0u);
    EXPECT_EQ(f->bytes_for_samples(1024), 4096u);

    // Packed and planar formats use the same rule: DBL has 8 bytes times 6 channels, 48, and U8P
    // has 1 byte times 2 channels, 2.
    EXPECT_EQ(create_audio_format(48000, kr_sample_fmt_dbl, 6)->block_align(), 48);
    EXPECT_EQ(create_audio_format(48000, kr_sample_fmt_u8p, 2)->block_align(), 2);
    // An unknown sample format reports -1 bits, but its block align has to come out as 0, not as a
    // negative size.
    for (int outside : {-1, 10}) {
        auto unknown = create_audio_format(48000, fmt(outside), 2);
        EXPECT_EQ(unknown->bits_per_sample(), -1);
        EXPECT_EQ(unknown->block_align(), 0);
    }

    auto layout = create_audio_format(8000, kr_sample_fmt_fltp, 6, 0x3f);
    auto copy = layout->clone();
    // The clone is a separate object that compares equal, so equality goes by value and not by
    // address.
    EXPECT_NE(copy.get(), layout.get());
    EXPECT_TRUE(same_audio_format(copy.get(), layout.get()));
    EXPECT_EQ(copy->channel_layout(), 0x3fu);
    EXPECT_EQ(create_audio_format(layout.get())->sample_format(), kr_sample_fmt_fltp);
}

TEST(MediaFormats, EqualityUsesAllSixAttributes) {
    auto base = create_audio_format(44100, kr_sample_fmt_s16, 2, 3);
    EXPECT_TRUE(same_audio_format(base.get(), create_audio_format(44100, kr_sample_fmt_s16, 2, 3).get()));
    // Each entry changes one argument of the base. S16P keeps the 16 bits and the block align of
    // 4, so comparing sizes alone would take it for S16.
    const boost::shared_ptr<audio_format> different[] = {
        create_audio_format(48000, kr_sample_fmt_s16, 2, 3),   // rate
        create_audio_format(44100, kr_sample_fmt_s16p, 2, 3),  // sample format only
        create_audio_format(44100, kr_sample_fmt_s16, 1, 3),   // channels
        create_audio_format(44100, kr_sample_fmt_s16, 2, 0),   // layout
        create_audio_format(44100, kr_sample_fmt_flt, 2, 3),   // bits
    };
    for (const auto& d : different) EXPECT_FALSE(same_audio_format(base.get(), d.get()));
}

TEST(MediaFormats, SettingsRoundTrip) {
    // The list includes a format without a name and layouts that use bit 63 or all 64 bits, where
    // a signed conversion could lose the value.
    const boost::shared_ptr<audio_format> formats[] = {
        create_audio_format(44100, kr_sample_fmt_s16, 2, 3),
        create_audio_format(96000, kr_sample_fmt_fltp, 6, 0x60f),
        create_audio_format(8000, kr_sample_fmt_none, 1),
        create_audio_format(22050, kr_sample_fmt_u8, 1, 1ull << 63),
        create_audio_format(48000, kr_sample_fmt_dblp, 2, std::numeric_limits<std::uint64_t>::max()),
    };
    for (const auto& f : formats) {
        auto s = audio_format_to_settings(f.get());
        auto back = create_audio_format(s);
        EXPECT_TRUE(same_audio_format(f.get(), back.get())) << *s;
    }
    auto top = audio_format_to_settings(formats[3].get());
    // The layout is written as a signed 64-bit number, so bit 63 alone reads as the smallest
    // signed value. The round trip above shows that reading restores the same bits.
    EXPECT_EQ(top->get("audio-channel-layout"), "-9223372036854775808");
    auto s = audio_format_to_settings(formats[0].get());
    std::ostringstream printed;
    printed << *s;
    // The keys print in alphabetical order, and the values are quoted even when they are numbers.
    EXPECT_EQ(printed.str(),
              "{\"audio-channel-layout\":\"3\";\"audio-channels-count\":\"2\";\"audio-sample-format\":\"S16\";"
              "\"audio-sample-rate\":\"44100\"}");
    // A format without a name is stored as empty text, which the round trip above reads back as
    // none.
    EXPECT_EQ(audio_format_to_settings(formats[2].get())->get("audio-sample-format"), "");
    // A null format gives an empty map, not a null pointer.
    const auto none = audio_format_to_settings(nullptr);
    EXPECT_TRUE(none->begin() == none->end());
}

TEST(MediaFormats, FormatFromSettings) {
    // Builds settings that are complete except for the layout: null leaves that key out, while ""
    // stores it with an empty value.
    auto make = [](const char* layout) {
        auto s = media_settings::create();
        s->set("audio-sample-rate", "44100")->set("audio-sample-format", "S16")->set("audio-channels-count", "2");
        if (layout) s->set("audio-channel-layout", layout);
        return s;
    };
    // The layout may be signed or unsigned: "-1" and the largest unsigned number both mean all 64
    // bits set. An empty or absent value means 0.
    const struct {
        const char* text;
        std::uint64_t layout;
    } good[] = {{"3", 3}, {"+3", 3}, {"-1", std::numeric_limits<std::uint64_t>::max()}, {"", 0}, {nullptr, 0},
                {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& c : good)
        EXPECT_EQ(create_audio_format(make(c.text))->channel_layout(), c.layout) << (c.text ? c.text : "(absent)");
    // The whole text has to be a number: trailing letters, a leading space, a second sign and hex
    // are refused, and so is 18446744073709551616, one more than 64 bits can hold.
    for (const char* bad : {"3a", " 3", "+-3", "--3", "18446744073709551616", "0x3"})
        EXPECT_THROW(create_audio_format(make(bad)), boost::bad_lexical_cast) << bad;

    // A wrong format name does not throw as a bad number does; it yields a format of kind none.
    auto lower = make("3");
    lower->set("audio-sample-format", "s16");
    EXPECT_EQ(create_audio_format(lower)->sample_format(), kr_sample_fmt_none);

    // Rate and channel count are required, unlike the layout. Each round copies the full settings
    // without one of them, so the exception can be put down to that key.
    for (const char* key : {"audio-sample-rate", "audio-channels-count"}) {
        auto s = media_settings::create();
        const auto full = make("3");
        for (auto& e : *full)
            if (e.first != key) s->set(e.first, e.second);
        EXPECT_THROW(create_audio_format(s), boost::bad_lexical_cast) << key;
    }
    // A null map fails with the same exception as a map that lacks the required keys.
    EXPECT_THROW(create_audio_format(boost::shared_ptr<media_settings>()), boost::bad_lexical_cast);

    // The format reads a copy: later changes to the map do not reach it.
    auto s = make("3");
    auto f = create_audio_format(s);
    s->set("audio-sample-rate", "8000");
    EXPECT_EQ(f->sample_rate(), 44100);
}

TEST(MediaFormats, VideoFormat) {
    auto v = create_video_format(640, 360, kr_pix_fmt_rgb24);
    EXPECT_EQ(v->width(), 640);
    EXPECT_EQ(v->height(), 360);
    EXPECT_EQ(v->pixel_format(), kr_pix_fmt_rgb24);
    // Without a fourth argument the sample aspect ratio is 1:1.
    EXPECT_EQ(v->sample_aspect_ratio().num, 1);
    EXPECT_EQ(v->sample_aspect_ratio().den, 1);
    // 16:15 differs from the default, so a clone that dropped the ratio would be noticed.
    auto w = create_video_format(720, 576, kr_pix_fmt_yuv420p, AVRational{16, 15});
    auto c = w->clone();
    EXPECT_NE(c.get(), w.get());
    EXPECT_EQ(c->width(), 720);
    EXPECT_EQ(c->height(), 576);
    EXPECT_EQ(c->pixel_format(), kr_pix_fmt_yuv420p);
    EXPECT_EQ(c->sample_aspect_ratio().num, 16);
    EXPECT_EQ(c->sample_aspect_ratio().den, 15);
}

TEST(MediaFormats, InvalidFormatKindText) {
    EXPECT_STREQ(audio_format::invalid_format().what(), "invalid audio format");
}
