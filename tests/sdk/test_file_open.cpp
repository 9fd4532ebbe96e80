/*
 * Runs the file-opening helpers against real files in temporary folders: opening by path with
 * missing parent folders made on the way, creating a file only if its name is free, and moving
 * whole byte buffers through a stream. Failures are judged by the returned handle, by errno or by
 * the warning logged, which a temporary log sink collects. Some tests change process-wide state,
 * namely the current folder, the umask or the log core, and put it back as soon as the call under
 * test is done.
 */
#include "KrFileOpen.h"
#include "KrLogError.h"
#include "KrText.h"
#include "media_fixtures.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace corvane;
namespace fs = boost::filesystem;
using tralume::test::temp_dir;

namespace {

// Collects the Boost.Log records written while it lives, with their severities.
class CapturedLog {
public:
    // Registers a sink with the global log core, so records from any thread are collected, not
    // just those of the test's own code.
    CapturedLog() {
        namespace sinks = boost::log::sinks;
        auto backend = boost::make_shared<sinks::text_ostream_backend>();
        // The stream is a member of this object, so the shared pointer gets a deleter that does
        // nothing; the default one would delete memory that was never allocated on its own.
        backend->add_stream(boost::shared_ptr<std::ostream>(&text_, [](std::ostream*) {}));
        backend->auto_flush(true);
        // A synchronous sink writes in the thread that logs, so text() is complete as soon as the
        // logging call returns.
        sink_ = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>(backend);
        sink_->set_formatter([](const boost::log::record_view& rec, boost::log::formatting_ostream& out) {
            out << rec[boost::log::trivial::severity] << ": " << rec[boost::log::expressions::smessage];
        });
        boost::log::core::get()->add_sink(sink_);
    }
    // The sink has to leave the core before the members go, or a later record would be written to
    // a destroyed stream.
    ~CapturedLog() { boost::log::core::get()->remove_sink(sink_); }
    std::string text() const { return text_.str(); }

private:
    // Declared before the sink, and so destroyed after it, as the backend holds a pointer to this
    // stream.
    std::ostringstream text_;
    boost::shared_ptr<boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>> sink_;
};

}  // namespace

TEST(LogError, WritesOneWarningRecord) {
    CapturedLog log;
    media::log_error(boost::format("Cannot create directories: %1%. Error: %2%") % "p" % "e");
    // The final line end comes from the text backend, which ends each record with one; the
    // formatter adds none.
    EXPECT_EQ(log.text(), "warning: Cannot create directories: p. Error: e\n");
}

TEST(KrFopen, CreatesMissingFoldersThenTheFile) {
    const std::string dir = temp_dir("fo_deep");
    // Four missing levels, the last with a non-ASCII UTF-8 name, so that the conversion of the
    // path is tested along with the folder creation.
    const std::string path = dir + "/a/b/\xD0\x96\xE6\xBC\xA2/file.bin";
    {
        auto file = kr_fopen(path, "wb");
        ASSERT_TRUE(file && file.get());
        EXPECT_EQ(std::fputs("abc", file.get()), 1);
    }  // closed by the last owner
    EXPECT_EQ(tralume::test::read_file(path), "abc");

    // Appending through the wide forms.
    {
        // The wide path must lead to the same UTF-8 name. If it did not, the d would land in
        // another file and the first would still read abc, not abcd.
        auto file = kr_fopen(utf8_to_wide(path), std::wstring(L"ab"));
        ASSERT_TRUE(file && file.get());
        std::fputs("d", file.get());
    }
    EXPECT_EQ(tralume::test::read_file(path), "abcd");
}

// A bare name has no parent folder to make. The empty log shows that this is not taken for a
// failed folder creation.
TEST(KrFopen, BareNameOpensInTheCurrentFolder) {
    const std::string dir = temp_dir("fo_bare");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    CapturedLog log;
    // Only the outcome is kept, so the file is closed at the end of this statement. The current
    // folder belongs to the whole process and is restored before any expectation is checked.
    const bool opened = static_cast<bool>(kr_fopen(std::string("bare.txt"), std::string("wb")));
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(fs::exists(dir + "/bare.txt"));
    EXPECT_EQ(log.text(), "");
}

TEST(KrFopen, OutcomesWhenSomethingIsInTheWay) {
    const std::string dir = temp_dir("fo_way");
    const std::string plain = dir + "/plain";
    tralume::test::write_file(plain, "x");

    {
        // The parent exists (as a file): no folder is made, fopen fails, nothing is logged.
        CapturedLog log;
        auto file = kr_fopen(plain + "/x", std::string("wb"));
        EXPECT_FALSE(file);
        EXPECT_EQ(log.text(), "");
    }
    {
        // The grandparent is a file: the folder cannot be made; the warning names the path.
        CapturedLog log;
        const std::string path = plain + "/sub/x";
        auto file = kr_fopen(path, std::string("wb"));
        EXPECT_FALSE(file);
        EXPECT_EQ(file.get(), nullptr);
        // Only the start of the record is compared, as the error text after it comes from the
        // system.
        EXPECT_EQ(log.text().rfind("warning: Cannot create directories: " + path + ". Error: ", 0), 0u)
            << log.text();
        EXPECT_FALSE(create_parent_directories(utf8_to_wide(path)));
    }
    // Reading a missing file in an existing folder.
    EXPECT_FALSE(kr_fopen(dir + "/missing", std::string("rb")));
    // Reading in a missing folder makes the folder first.
    EXPECT_FALSE(kr_fopen(dir + "/new/missing", std::string("rb")));
    EXPECT_TRUE(fs::is_directory(dir + "/new"));
}

// Eight threads open different files in one missing folder, so they compete only for making the
// folders. A thread that finds a level just made by another must carry on and open its file.
TEST(KrFopen, FolderMadeByAnotherThreadMeanwhileIsNoFailure) {
    const std::string root = temp_dir("fo_race");
    const int kThreads = 8;
    for (int round = 0; round < 25; ++round) {
        // A new name in each round leaves all three levels missing again; with a reused folder
        // only the first round would race.
        const std::string folder = root + "/r" + std::to_string(round) + "/a/b";
        std::atomic<int> ready{0};
        std::atomic<int> opened{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it while
            // the threads run.
            threads.emplace_back([&, t] {
                ++ready;
                // Spins until all the threads have started, so that their calls overlap as closely
                // as possible.
                while (ready.load() < kThreads) {
                }
                if (kr_fopen(folder + "/" + std::to_string(t), std::string("wb"))) ++opened;
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(opened.load(), kThreads) << "round " << round;
    }
}

// A new file or nothing: never one that exists, never through a link, dangling or not; its
// mode is the one asked for less the umask.
TEST(CreateExclusive, MakesOnlyANewFile) {
    const std::string dir = temp_dir("create_exclusive");
    const std::string fresh = dir + "/fresh", taken = dir + "/taken", planted = dir + "/planted";
    std::ofstream(taken) << "kept";
    // A dangling link: a plain creating open would follow it and make the file elsewhere, which
    // the check at the end rules out.
    ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), planted.c_str()), 0);
    // The umask is fixed so that the expected mode does not depend on the environment: 0666 less
    // 027 gives 0640.
    const mode_t saved = ::umask(027);
    const int fd = kr_create_exclusive(fresh.c_str(), 0666);
    ::umask(saved);
    ASSERT_GE(fd, 0);
    // The descriptor must close on exec, so programs started later do not inherit it.
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // The file made above is now in the way itself, so a second creation of the same name is
    // refused like the other two.
    for (const std::string& path : {taken, planted, fresh}) {
        SCOPED_TRACE(path);
        // Cleared so that a value left by an earlier call cannot pass for this one's error.
        errno = 0;
        EXPECT_EQ(kr_create_exclusive(path.c_str(), 0600), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
    EXPECT_EQ(tralume::test::read_file(taken), "kept");
}

TEST(FileBytes, ReadAndWrite) {
    const std::string dir = temp_dir("fo_bytes");
    std::vector<char> data(40000);
    // Seven is odd, so the pattern runs through all 256 byte values, zero and line ends included,
    // before it repeats. Stopping at a zero or translating line ends would show.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    {
        auto file = kr_fopen(dir + "/data", std::string("wb"));
        ASSERT_TRUE(file);
        EXPECT_TRUE(write_file_bytes(data, file.get()));
        // Writing nothing counts as success, while a null stream is a failure even with data to
        // write.
        EXPECT_TRUE(write_file_bytes(std::vector<char>(), file.get()));
    }
    EXPECT_FALSE(write_file_bytes(data, nullptr));
    EXPECT_TRUE(read_file_bytes(nullptr).empty());

    auto file = kr_fopen(dir + "/data", std::string("rb"));
    ASSERT_TRUE(file);
    EXPECT_EQ(read_file_bytes(file.get()), data);
    EXPECT_TRUE(read_file_bytes(file.get()).empty());  // already at the end
    // Reading starts at the stream's position, not at the start of the file: from 39990 of 40000
    // bytes, the last 10 remain. The seek also clears the end-of-file state left by the reads
    // above.
    std::fseek(file.get(), 39990, SEEK_SET);
    EXPECT_EQ(read_file_bytes(file.get()), std::vector<char>(data.end() - 10, data.end()));

    // A stream opened for writing only: the read error ends the loop.
    auto write_only = kr_fopen(dir + "/wo", std::string("wb"));
    ASSERT_TRUE(write_only);
    EXPECT_TRUE(read_file_bytes(write_only.get()).empty());
}

TEST(FileBytes, WriteToAFullDeviceFails) {
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without buffering the device's refusal reaches the write itself. With a buffer, the 100
    // bytes would fit in it and the error would appear only when the stream is flushed or closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(write_file_bytes(std::vector<char>(100, 'x'), full));
    std::fclose(full);
}
