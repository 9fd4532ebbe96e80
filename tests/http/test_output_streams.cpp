// Output streams: hex digests, MD5 checking and hashing, files from an offset or created lazily, the notifier, and the failures each reports.
#include "FileStream.h"
#include "KrErrors.h"
#include "Md5OutputStream.h"
#include "OutputStreamNotifier.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <boost/exception/errinfo_api_function.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/make_shared.hpp>

#include <filesystem>
#include <stdexcept>

namespace {

using namespace corvane;
using tralume::test::temp_folder;

std::string hex(const std::vector<unsigned char>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        // The high four bits come first, so the byte 0x0c gives '0' and then 'c', and a leading
        // zero is kept.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Returns what the stream says it took, which the tests compare with the length of the text.
std::uint64_t put(OutputStream& stream, const std::string& text) { return stream.write(text.size(), text.data()); }

// The failing call a FileStream names in its exception, or empty when nothing was thrown.
template <class F>
std::string failingApi(F&& f) {
    try {
        f();
    } catch (const errors::invalid_operation& e) {
        // The call's name travels as extra information attached to the exception; the pointer is
        // null when none was attached, which gives "(none)". Exceptions of other types are not
        // caught here and fail the test.
        const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
        return api ? std::string(*api) : std::string("(none)");
    }
    return {};
}

TEST(HexToBytes, DecodesPairsAndRefusesAnythingElse) {
    EXPECT_TRUE(HexToBytes("").empty());
    EXPECT_EQ(HexToBytes("FFff0a"), (std::vector<unsigned char>{255, 255, 10}));
    // Covers an odd length, letters outside the hex digits, and a space and a sign, which a
    // lenient parser such as strtol() would let through.
    for (const char* bad : {"abc", "zz", "0g", "1 ", "+1"}) {
        try {
            HexToBytes(bad);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "HexToBytes: invalid hex string") << bad;
        }
    }
}

TEST(Md5Streams, CheckStreamComparesTheDigestAndRefusesWrongLengths) {
    auto message = [](const std::string& hexText) {
        try {
            CheckedOutputStream::createMd5CheckStream(nullptr, hexText);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // 30 and 34 digits are valid hex but decode to 15 and 17 bytes, where an MD5 digest has 16, so
    // the stream's own message is expected. The 31 digits below cannot be paired, so HexToBytes()
    // refuses them first with its message.
    EXPECT_EQ(message(std::string(30, 'a')), "CheckedOutputStream::createMd5CheckStream: invalid hex string");
    EXPECT_EQ(message(std::string(34, 'a')), "CheckedOutputStream::createMd5CheckStream: invalid hex string");
    EXPECT_EQ(message(std::string(31, 'a')), "HexToBytes: invalid hex string");

    // RFC 1321 test suite values; no inner stream.
    auto empty = CheckedOutputStream::createMd5CheckStream(nullptr, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(empty->check());
    // The expected digest may be in upper case, and the message may come in pieces: "ab" and "c"
    // must check like "abc".
    auto abc = CheckedOutputStream::createMd5CheckStream(nullptr, "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(put(*abc, "ab"), 2u);
    EXPECT_EQ(put(*abc, "c"), 1u);
    EXPECT_TRUE(abc->check());
    auto wrong = CheckedOutputStream::createMd5CheckStream(nullptr, "900150983cd24fb0d6963f7d28e17f72");
    put(*wrong, "abd");
    EXPECT_FALSE(wrong->check());
}

TEST(Md5Streams, HashIsReadableAtAnyTimeAndBytesReachTheInnerStream) {
    auto text = boost::make_shared<std::stringstream>();
    auto hash = HashOutputStream::createMd5HashStream(boost::make_shared<StringOutputStream>(text));
    put(*hash, "a");
    EXPECT_EQ(hex(hash->hash()), "0cc175b9c0f1b6a831c399e269772661");
    // Finishing an MD5 computation normally uses up its state. Reading the digest twice and then
    // writing more shows that hash() leaves the running state as it was: after "bc" the digest is
    // that of "abc".
    EXPECT_EQ(hex(hash->hash()), "0cc175b9c0f1b6a831c399e269772661");
    put(*hash, "bc");
    EXPECT_EQ(hex(hash->hash()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(text->str(), "abc");
}

TEST(StringOutputStream, CloseDoesNotStopWrites) {
    auto text = boost::make_shared<std::stringstream>();
    StringOutputStream stream(text);
    put(stream, "a");
    stream.close();
    // The stream still takes the byte after close(), unlike the file streams tested below, which
    // return 0.
    EXPECT_EQ(put(stream, "b"), 1u);
    EXPECT_EQ(text->str(), "ab");
}

TEST(FileStream, OffsetZeroEmptiesAndCreatesFolders) {
    temp_folder dir;
    const std::string path = dir / "f.bin";
    temp_folder::write(path, "old content");
    {
        // The inner block destroys the stream before the file is read back, so no byte is still
        // waiting in a buffer. If the old content were only overwritten, the file would read "new
        // content".
        FileStream stream(path, 0);
        put(stream, "new");
    }
    EXPECT_EQ(temp_folder::read(path), "new");

    // Neither "a" nor "a/b" exists yet; opening the stream has to create both.
    const std::string deep = dir / "a/b/c.bin";
    {
        FileStream stream(deep, 0);
        put(stream, "x");
    }
    EXPECT_EQ(temp_folder::read(deep), "x");
}

TEST(FileStream, OffsetSetsTheSizeThenAppends) {
    temp_folder dir;
    const std::string path = dir / "f.bin";
    temp_folder::write(path, std::string(40, 'a'));
    {
        FileStream stream(path, 100);
        // The size is already set when the constructor returns, before any write: the 40 bytes
        // grow to 100, with 60 zero bytes as filler. The 4 bytes of "tail" then make 104.
        EXPECT_EQ(std::filesystem::file_size(path), 100u);
        put(stream, "tail");
    }
    const std::string bytes = temp_folder::read(path);
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(bytes.substr(0, 40), std::string(40, 'a'));
    EXPECT_EQ(bytes.substr(40, 60), std::string(60, '\0'));
    EXPECT_EQ(bytes.substr(100), "tail");

    // A longer file is cut back to the offset.
    { FileStream stream(path, 10); }
    EXPECT_EQ(std::filesystem::file_size(path), 10u);

    // An offset other than 0 continues an existing file. When there is none, setting the size
    // fails and no file is left behind.
    EXPECT_EQ(failingApi([&] { FileStream(dir / "missing.bin", 100); }), "boost::filesystem::resize_file");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));
}

TEST(FileStream, ClosedStreamTakesNothing) {
    temp_folder dir;
    FileStream stream(dir / "f.bin", 0);
    put(stream, "ab");
    stream.close();
    // After close() a write reports 0 bytes taken and does not throw, and a further flush or close
    // has no effect on the file.
    EXPECT_EQ(put(stream, "cd"), 0u);
    stream.flush();
    stream.close();
    EXPECT_EQ(temp_folder::read(dir / "f.bin"), "ab");
}

TEST(FileStream, FullDeviceFailsTheFlush) {
    // On Linux, writes to /dev/full fail as if the disk were full. The 1000 bytes are few enough
    // to wait in the stdio buffer, so the error shows only when the flush hands them to the
    // device.
    FileStream stream("/dev/full", 0);
    const std::string chunk(1000, 'x');
    put(stream, chunk);
    EXPECT_EQ(failingApi([&] { stream.flush(); }), "fflush");
}

TEST(FileStreamLazy, CreatesTheFileOnlyWithTheFirstByte) {
    temp_folder dir;
    const std::string path = dir / "lazy.bin";
    { FileStreamLazy stream(path, 0); }
    EXPECT_FALSE(std::filesystem::exists(path));

    temp_folder::write(path, "previous");
    {
        FileStreamLazy stream(path, 0);
        // Neither flush() nor close() counts as a first byte, so the earlier content survives a
        // stream that was never written to.
        stream.flush();
        stream.close();
        EXPECT_EQ(temp_folder::read(path), "previous");
    }
    {
        FileStreamLazy stream(path, 0);
        EXPECT_EQ(put(stream, "fresh"), 5u);
        stream.close();
        // A write after close() must not open the file a second time: with offset 0 that would
        // empty it and lose "fresh".
        EXPECT_EQ(put(stream, "more"), 0u);
    }
    EXPECT_EQ(temp_folder::read(path), "fresh");
}

TEST(FileStreamLazy, PathUnderARegularFileThrowsOnEveryWriteAndCreatesNothing) {
    temp_folder dir;
    temp_folder::write(dir / "plain", "x");
    // "plain" is a regular file, so no folder can be created below it. The constructor does not
    // touch the path, and the failure comes with the first write.
    FileStreamLazy stream(dir / "plain/sub/f.bin", 0);
    EXPECT_EQ(failingApi([&] { put(stream, "a"); }), "kr_fopen");
    // The failed first write does not leave the stream closed: the second tries to open the file
    // again and throws again, where a closed stream would return 0.
    EXPECT_EQ(failingApi([&] { put(stream, "a"); }), "kr_fopen");
    EXPECT_EQ(temp_folder::read(dir / "plain"), "x");
}

// A target that takes nothing.
struct refusing_stream : OutputStream {
    std::uint64_t write(std::uint64_t, const char*) override { return 0; }
    void close() override { ++closes; }
    void flush() override {}
    // Counts the close() calls that reach this target.
    int closes = 0;
};

TEST(OutputStreamNotifier, CountsWhatTheTargetTookAndStopsWhenCancelled) {
    auto token = boost::make_shared<http::HttpDownloaderMulti::AsyncToken>();
    std::vector<std::uint64_t> totals;
    auto refusing = boost::make_shared<refusing_stream>();
    // Both notifiers share one token and one list of totals, so a single cancel stops both.
    OutputStreamNotifier quiet(token, refusing, [&](std::uint64_t t) { totals.push_back(t); });
    EXPECT_EQ(put(quiet, "abc"), 0u);
    // A write of which the target took nothing makes no report.
    EXPECT_TRUE(totals.empty());

    auto text = boost::make_shared<std::stringstream>();
    OutputStreamNotifier notifier(token, boost::make_shared<StringOutputStream>(text),
                                  [&](std::uint64_t t) { totals.push_back(t); });
    put(notifier, "ab");
    put(notifier, "cde");
    // The callback gets the running total and not the size of each write: 2, then 2 + 3 = 5.
    EXPECT_EQ(totals, (std::vector<std::uint64_t>{2, 5}));
    token->cancelled = true;
    // Once cancelled, the notifier reports 0 bytes taken, and neither the target nor the callback
    // sees the write.
    EXPECT_EQ(put(notifier, "fg"), 0u);
    EXPECT_EQ(text->str(), "abcde");
    EXPECT_EQ(totals.size(), 2u);
    quiet.close();
    // With the token cancelled, closing the notifier does not close the target behind it.
    EXPECT_EQ(refusing->closes, 0);
}

}  // namespace
