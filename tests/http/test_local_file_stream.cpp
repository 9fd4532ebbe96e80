// The local file stream: which completion codes and byte counts each read gives, always posted.
#include "LocalFileStream.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using corvane::http::detail::FileStream;
namespace asio = boost::asio;

namespace {

struct completion {
    boost::system::error_code ec;
    std::size_t bytes = 0;
};

class LocalFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the chosen suffix over the X's, so the template must be a writable
        // array and not a pointer to a literal. If it fails, the fatal assertion leaves dir_ empty
        // and the test body does not run.
        char pattern[] = "/tmp/tralume-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes the letters a to z over and over, so that byte 26 is 'a' again, and a size of 0
    // leaves an empty file. A folder within `name` must exist already, because ofstream creates
    // none.
    std::string make_file(const std::string& name, std::size_t size) {
        const std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>('a' + i % 26));
        return path;
    }

    // One read of `size` bytes; checks that the handler was not run inside the call.
    completion read(FileStream& stream, std::vector<char>& buffer) {
        completion c;
        bool called = false;
        // The handler holds references to `c` and `called`. That works because io_.run() below
        // runs it before this function returns.
        stream.asyncReadSome(asio::buffer(buffer), [&](boost::system::error_code ec, std::size_t n) {
            called = true;
            c = {ec, n};
        });
        EXPECT_FALSE(called);
        // An io_context that ran out of work stays stopped, and run() would then return without
        // running anything. The restart lets one test call read() several times.
        io_.restart();
        io_.run();
        EXPECT_TRUE(called);
        return c;
    }

    std::string dir_;
    asio::io_context io_;
};

}  // namespace

// A read that fills the buffer gives need_buffer, even when it took the file's last byte: 8 bytes
// by 4 need a third read, which brings eof with 0 bytes. A short read brings eof together with its
// bytes, and the read after eof gives not_connected.
TEST_F(LocalFileStreamTest, ReadsGiveCodesBySizeAndBuffer) {
    struct row {
        std::size_t file_size;
        std::size_t buffer_size;
        std::vector<std::pair<boost::system::error_code, std::size_t>> expected;
    };
    const boost::system::error_code need = boost::beast::http::error::need_buffer;
    const boost::system::error_code eof = asio::error::eof;
    const boost::system::error_code gone = asio::error::not_connected;
    const std::vector<row> rows = {
        {10, 4, {{need, 4}, {need, 4}, {eof, 2}, {gone, 0}}},
        {8, 4, {{need, 4}, {need, 4}, {eof, 0}, {gone, 0}}},
        {0, 4, {{eof, 0}, {gone, 0}}},
        {3, 16, {{eof, 3}, {gone, 0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.file_size) + " by " + std::to_string(r.buffer_size));
        const std::string path = make_file("f" + std::to_string(r.file_size), r.file_size);
        FileStream stream(io_);
        ASSERT_FALSE(stream.open(path));
        std::vector<char> buffer(r.buffer_size);
        std::string content;
        for (const auto& [code, bytes] : r.expected) {
            const completion c = read(stream, buffer);
            EXPECT_EQ(c.ec, code);
            EXPECT_EQ(c.bytes, bytes);
            // Only the first c.bytes characters belong to this read, since the buffer is reused.
            // With 10 bytes by 4 the pieces are "abcd", "efgh" and "ij".
            content.append(buffer.data(), c.bytes);
        }
        std::string expected;
        for (std::size_t i = 0; i < r.file_size; ++i) expected += static_cast<char>('a' + i % 26);
        EXPECT_EQ(content, expected);
    }
}

TEST_F(LocalFileStreamTest, OpenFailuresAreNoSuchFile) {
    const std::string path = make_file("x", 5);
    FileStream stream(io_);
    bool called = false;
    boost::system::error_code got;
    stream.asyncOpen(dir_ + "/missing", [&](boost::system::error_code ec) {
        called = true;
        got = ec;
    });
    EXPECT_FALSE(called);
    io_.run();
    ASSERT_TRUE(called);
    EXPECT_EQ(got, boost::system::errc::no_such_file_or_directory);
    // The comparison above also accepts an equivalent code of the system category, so the category
    // is checked by itself.
    EXPECT_EQ(got.category(), boost::system::generic_category());
    EXPECT_FALSE(stream.isOpen());

    // A read after a failed open: not_connected, nothing read.
    std::vector<char> buffer(4);
    const completion c = read(stream, buffer);
    EXPECT_EQ(c.ec, asio::error::not_connected);
    EXPECT_EQ(c.bytes, 0u);

    ASSERT_FALSE(stream.open(path));
    // The file exists, yet a second open on an open stream gives the same code as a missing file.
    EXPECT_EQ(stream.open(path), boost::system::errc::no_such_file_or_directory) << "already open";
}

TEST_F(LocalFileStreamTest, DriveLetterPathsAreOrdinaryPathsHere) {
    // "/C:/a.bin" is an absolute path on this system, opened as written.
    ASSERT_EQ(mkdir((dir_ + "/C:").c_str(), 0700), 0);
    // The folder "C:" had to be made first, as make_file() does not create it.
    const std::string inside = make_file("C:/a.bin", 3);
    FileStream stream(io_);
    EXPECT_FALSE(stream.open(inside));
    FileStream other(io_);
    // Without the dir_ prefix this names a folder directly under the root, so the check counts on
    // the machine having no such file.
    EXPECT_EQ(other.open("/C:/a.bin"), boost::system::errc::no_such_file_or_directory);
}

TEST_F(LocalFileStreamTest, CloseClearsStateAndAlwaysSucceeds) {
    const std::string path = make_file("y", 2);
    FileStream stream(io_);
    ASSERT_FALSE(stream.open(path));
    std::vector<char> buffer(8);
    // The buffer is larger than the 2-byte file, so the first read already reaches eof.
    EXPECT_EQ(read(stream, buffer).ec, asio::error::eof);
    bool called = false;
    stream.asyncClose([&](boost::system::error_code ec) {
        called = true;
        EXPECT_FALSE(ec);
    });
    EXPECT_FALSE(called);
    io_.restart();
    io_.run();
    EXPECT_TRUE(called);
    EXPECT_FALSE(stream.isOpen());
    // Closing a stream that is already closed reports no error either.
    EXPECT_FALSE(stream.close());
    // Cleared flags: the stream opens again.
    EXPECT_FALSE(stream.open(path));
}
