/*
 * Checks how settings whose keys have the form ffmpeg/group/name[type] reach FFmpeg. A key is
 * first matched on its own, then whole settings objects are applied to live muxer and codec
 * contexts or moved into a dictionary, and the results are read back from FFmpeg's own fields. Log
 * text counts as a result too, so calls that should log or throw go through a helper that captures
 * standard output. Each test builds its own context or dictionary and shares nothing with the
 * others.
 */
#include "KrMediaSettings.h"
#include "ffmpeg/KrFFOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::media;

namespace {

// Owns an mp4 muxer context. The format matters, as movflags is an option of that muxer and not of
// every format. If the allocation fails the pointer stays null, which a test must check before
// use.
struct FormatContext {
    FormatContext() { avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr); }
    ~FormatContext() { avformat_free_context(context); }
    AVFormatContext* context = nullptr;
};

// Owns a codec context made without a codec, so only the generic options exist on it. Those are
// enough here: b, qcomp and qblur are fields of the context itself.
struct CodecContext {
    CodecContext() : context(avcodec_alloc_context3(nullptr)) {}
    ~CodecContext() { avcodec_free_context(&context); }
    AVCodecContext* context;
};

// set_av_options with the info log (standard output until a log file opens) captured.
std::string apply(void* object, const std::string& group, boost::shared_ptr<media_settings> settings) {
    // Only one stdout capture can be open at a time in GoogleTest, so both the normal and the
    // throwing path have to end it, or the next call would abort the program.
    testing::internal::CaptureStdout();
    try {
        set_av_options(object, group, std::move(settings));
    } catch (...) {
        // The captured text is dropped; the call is made only to close the capture before the
        // exception goes on to the caller's EXPECT_THROW.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(FfOptionKey, MatchesOnlyWholeKeysOfTheGroup) {
    struct Case {
        const char* key;
        const char* group;
        bool match;
        const char* name;
        const char* type;
    };
    // Rows that should not match carry empty names and types as fillers: the loop compares these
    // two outputs only after a match.
    const Case cases[] = {
        {"ffmpeg/muxer/movflags[string]", "muxer", true, "movflags", "string"},
        {"ffmpeg/muxer/movflags[]", "muxer", true, "movflags", ""},
        {"ffmpeg/muxer/a:b-c_d[x_y]", "muxer", true, "a:b-c_d", "x_y"},
        {"ffmpeg/muxer/movflags", "muxer", false, "", ""},
        {"ffmpeg/video/movflags[string]", "muxer", false, "", ""},
        {"ffmpeg/muxer/mov flags[string]", "muxer", false, "", ""},
        {"ffmpeg/muxer/mov.flags[string]", "muxer", false, "", ""},
        {"xffmpeg/muxer/movflags[string]", "muxer", false, "", ""},
        {"ffmpeg/muxer/movflags[string]x", "muxer", false, "", ""},
        {"ffmpeg/muxer//[string]", "muxer", false, "", ""},
        // The group is pattern text: a dot stands for any character.
        {"ffmpeg/muxXr/movflags[str]", "mux.r", true, "movflags", "str"},
    };
    for (const auto& c : cases) {
        std::string name, type;
        EXPECT_EQ(match_av_option_key(c.key, c.group, name, type), c.match) << c.key;
        if (c.match) {
            EXPECT_EQ(name, c.name) << c.key;
            EXPECT_EQ(type, c.type) << c.key;
        }
    }
}

TEST(FfOptions, AppliesTypedEntriesOfTheGroupAndLogsEach) {
    FormatContext format;
    ASSERT_NE(format.context, nullptr);
    // One entry for each outcome: two applied by type, one with an empty type, one of another
    // group, one unknown to FFmpeg and one with no ffmpeg prefix.
    auto settings = media_settings::create()
                        ->set("ffmpeg/muxer/movflags[string]", "faststart")
                        ->set("ffmpeg/muxer/max_delay[int]", "500000")
                        ->set("ffmpeg/muxer/packetsize[]", "777")
                        ->set("ffmpeg/video/max_delay[int]", "1")
                        ->set("ffmpeg/muxer/nosuchoption[string]", "ignored")
                        ->set("unrelated", "x");
    const std::string log = apply(format.context, "muxer", settings);

    int64_t movflags = 0;
    // The flag lives in the muxer's private data, one level below the format context, so the
    // lookup fails without the child search.
    ASSERT_GE(av_opt_get_int(format.context, "movflags", AV_OPT_SEARCH_CHILDREN, &movflags), 0);
    EXPECT_EQ(movflags, 0x80);  // the faststart flag
    EXPECT_EQ(format.context->max_delay, 500000);
    EXPECT_EQ(format.context->packet_size, 0u);  // empty type: logged, not applied
    EXPECT_NE(log.find("[ffmpeg video encoder] : set param \"movflags\" : \"faststart\"\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("set param \"packetsize\" : \"777\""), std::string::npos);
    // An option FFmpeg does not know is still logged, and the call returns without throwing.
    EXPECT_NE(log.find("set param \"nosuchoption\" : \"ignored\""), std::string::npos);
    // The quotes are part of the search, so a digit 1 elsewhere in the log, in a longer value for
    // instance, cannot match.
    EXPECT_EQ(log.find("\"1\""), std::string::npos);  // the video entry is not of this group
    EXPECT_EQ(log.rfind("[corvane][info][", 0), 0u) << log;
}

TEST(FfOptions, NumbersConvertOrThrow) {
    CodecContext codec;
    // A leading plus sign is accepted, and the type may be spelled integer as well as int.
    apply(codec.context, "video", media_settings::create()->set("ffmpeg/video/b[integer]", "+500000"));
    EXPECT_EQ(codec.context->bit_rate, 500000);
    // 0.25 and 0.75 are exact in binary, so passing through double or float loses nothing.
    apply(codec.context, "video", media_settings::create()->set("ffmpeg/video/qcomp[double]", "0.25"));
    EXPECT_FLOAT_EQ(codec.context->qcompress, 0.25f);
    apply(codec.context, "video", media_settings::create()->set("ffmpeg/video/qblur[float]", "0.75"));
    EXPECT_FLOAT_EQ(codec.context->qblur, 0.75f);

    // Entries before the bad one (in key order) are applied, those after it are not.
    auto bad = media_settings::create()
                   ->set("ffmpeg/video/a_bad[double]", "0,5")
                   ->set("ffmpeg/video/b[int]", "64000");
    // The comma makes 0,5 no number. As a_bad sorts before b, the throw comes before 64000 is
    // applied, and the bit rate keeps the 500000 set at the start of the test.
    EXPECT_THROW(apply(codec.context, "video", bad), boost::bad_lexical_cast);
    EXPECT_EQ(codec.context->bit_rate, 500000);
    // Conversion takes the whole text or throws: nothing at all, trailing letters, a leading
    // space, a fraction, and twenty nines, which exceed even an unsigned 64-bit integer.
    for (const char* value : {"", "12a", " 1", "1.5", "99999999999999999999"}) {
        EXPECT_THROW(apply(codec.context, "video", media_settings::create()->set("ffmpeg/video/b[int]", value)),
                     boost::bad_lexical_cast)
            << value;
    }
}

// Null settings are accepted, and so is a null context when there are no entries to set on it. A
// group that is not a valid pattern, here an unclosed parenthesis, reaches the caller as a regex
// error.
TEST(FfOptions, NothingToApply) {
    CodecContext codec;
    EXPECT_NO_THROW(set_av_options(codec.context, "video", nullptr));
    EXPECT_NO_THROW(set_av_options(nullptr, "video", media_settings::create()));
    EXPECT_THROW(apply(codec.context, "(",
                                media_settings::create()->set("ffmpeg/x/y[int]", "1")),
                 boost::regex_error);
}

// Unlike the option setter, which skips an entry with an empty type, the dictionary takes level[]
// as well. The group still filters, so two of the three entries arrive.
TEST(FfDictionary, MovesEntriesWhateverTheirType) {
    AVDictionary* dictionary = nullptr;
    auto settings = media_settings::create()
                        ->set("ffmpeg/muxer/movflags[string]", "faststart")
                        ->set("ffmpeg/muxer/level[]", "3")
                        ->set("ffmpeg/video/skip[int]", "1");
    // The dictionary starts as null and is allocated by the first entry added, hence the pointer
    // to a pointer. The caller owns it afterwards and frees it.
    set_av_dictionary(&dictionary, "muxer", settings);
    ASSERT_EQ(av_dict_count(dictionary), 2);
    EXPECT_STREQ(av_dict_get(dictionary, "movflags", nullptr, 0)->value, "faststart");
    EXPECT_STREQ(av_dict_get(dictionary, "level", nullptr, 0)->value, "3");
    av_dict_free(&dictionary);
}
