// FFmpeg's messages in the SDK's log file: those at the level set and above, each one escaped line, also when a file's codec id holds a line end and a colour escape.
#include "KrLogFile.h"
#include "ffmpeg/KrFFLibraries.h"
#include "ffmpeg/KrMediaFile.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using namespace corvane;
namespace t = tralume::test;

namespace {

// The log file's lines so far.
std::vector<std::string> log_lines() {
    for (level_logger* log : {&error_log, &warning_log, &info_log}) log->stream->flush();
    return t::text_lines(t::read_file(log_file_path()));
}

std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

// Every line starts as the SDK writes it, and nothing a terminal acts on is left in it.
void expect_only_sdk_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("[corvane][", 0), 0u) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
}

class FfmpegLog : public testing::Test {
protected:
    void SetUp() override {
        // Opening the libraries hands FFmpeg the SDK's printer, whether they are linked or not.
        ASSERT_TRUE(media::ffmpeg_libraries_open().loaded);
        open_log_file(t::temp_dir("ffmpeg_log"));
        ASSERT_FALSE(log_file_path().empty());
    }
    void TearDown() override { av_log_set_level(AV_LOG_INFO); }
};

TEST_F(FfmpegLog, MessagesAtTheLevelSetAndAboveAreWritten) {
    struct Case {
        int set;
        int level;
        const char* text;
        bool written;
    } cases[] = {
        {AV_LOG_INFO, AV_LOG_INFO, "info at info", true},
        {AV_LOG_INFO, AV_LOG_WARNING, "warning at info", true},
        {AV_LOG_INFO, AV_LOG_VERBOSE, "verbose at info", false},
        {AV_LOG_WARNING, AV_LOG_WARNING, "warning at warning", true},
        {AV_LOG_WARNING, AV_LOG_INFO, "info at warning", false},
        {AV_LOG_ERROR, AV_LOG_ERROR, "error at error", true},
        {AV_LOG_ERROR, AV_LOG_WARNING, "warning at error", false},
    };
    for (const Case& c : cases) {
        av_log_set_level(c.set);
        av_log(nullptr, c.level, "%s\n", c.text);
    }
    const std::vector<std::string> lines = log_lines();
    for (const Case& c : cases) {
        const std::vector<std::string> found = lines_with(lines, std::string("[ffmpeg] ") + c.text);
        EXPECT_EQ(found.size(), c.written ? 1u : 0u) << c.text;
    }
    expect_only_sdk_lines(lines);
}

// A name a file gives, passed into a message: its line end and escape stay inside the one line.
TEST_F(FfmpegLog, OutsideTextInAMessageStaysInItsLine) {
    av_log(nullptr, AV_LOG_WARNING, "a name: %s and after it\n", "one\ntwo\x1b[31m\xe2\x80\xa8three");
    const std::vector<std::string> lines = log_lines();
    const std::vector<std::string> found = lines_with(lines, "a name: ");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("[warning]"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("[ffmpeg] a name: one\\ntwo\\x1b[31m\\u2028three and after it"), std::string::npos)
        << found[0];
    EXPECT_TRUE(lines_with(lines, "two").size() == 1u);
    expect_only_sdk_lines(lines);
}

// A message longer than a formatted piece loses its line end there: it still ends with its
// call, and the next message has a line of its own.
TEST_F(FfmpegLog, ALongMessageEndsWithItsCall) {
    av_log(nullptr, AV_LOG_WARNING, "long: %s\n", std::string(3000, 'x').c_str());
    av_log(nullptr, AV_LOG_WARNING, "the next message\n");
    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines_with(lines, "long: ").size(), 1u);
    const std::vector<std::string> next = lines_with(lines, "the next message");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].find("long: "), std::string::npos) << next[0].substr(0, 120);
    EXPECT_NE(next[0].find("[ffmpeg] the next message"), std::string::npos) << next[0].substr(0, 120);
    expect_only_sdk_lines(lines);
}

// A Matroska file whose codec id holds a line end and a colour escape, opened through the SDK:
// FFmpeg names the unknown codec in one escaped line.
TEST_F(FfmpegLog, ACodecIdFromAFileIsOneEscapedLine) {
    std::string bytes =
        t::read_file(t::make_clip("pcm_1s.mkv", "-f lavfi -i sine=frequency=440:duration=1 -c:a pcm_s16le"));
    // The CodecID element (0x86) of 13 bytes, given a text of the same length.
    const std::string codec_id("\x86\x8d" "A_PCM/INT/LIT", 15);
    const std::string forged("\x86\x8d" "A_\n\x1b[31mforge", 15);
    const std::size_t at = bytes.find(codec_id);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, codec_id.size(), forged);
    const std::string path = t::temp_dir("ffmpeg_log_mkv") + "/forged codec.mkv";
    t::write_file(path, bytes);

    try {
        media::open_media_handle(path);
    } catch (...) {
        // Without a codec the file may not open; the message is what counts here.
    }
    const std::vector<std::string> lines = log_lines();
    const std::vector<std::string> found = lines_with(lines, "Unknown/unsupported AVCodecID");
    ASSERT_EQ(found.size(), 1u) << t::read_file(log_file_path());
    EXPECT_NE(found[0].find("[corvane][info]"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("AVCodecID A_\\n\\x1b[31mforge."), std::string::npos) << found[0];
    EXPECT_TRUE(lines_with(lines, "forge").size() == 1u);
    expect_only_sdk_lines(lines);
}

}  // namespace
