// Copying a new version over an installed one: replaced and added files, files only the
// installed folder has, and a copy failing or stopped midway that leaves the installed folder as
// it was.
#include "InstallCopy.h"
#include "folder_snapshot.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>

using namespace tralume::test;
namespace fs = std::filesystem;

namespace {

void put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    temp_folder::write(path, bytes);
}

TEST(InstallCopy, ReplacesAndAdds) {
    temp_folder source, target;
    put(source / "tralume", "new program");
    put(source / ".hidden", "new hidden");
    put(source / "plugins/a.so", "new a");
    put(source / "plugins/deep/b.so", "new b");
    fs::create_symlink("tralume", source / "link");
    put(target / "tralume", "old program");
    put(target / "plugins/a.so", "old a");
    put(target / "user.ini", "kept");
    fs::permissions(target / "plugins/a.so", fs::perms::owner_read);

    ASSERT_TRUE(SoftwareUpdate::copyOver(QString::fromStdString(source.path()), QString::fromStdString(target.path())));
    const std::map<std::string, std::string> expected = {
        {".hidden", "new hidden"}, {"link", "-> tralume"},         {"plugins/", ""},      {"plugins/a.so", "new a"},
        {"plugins/deep/", ""},     {"plugins/deep/b.so", "new b"}, {"tralume", "new program"}, {"user.ini", "kept"},
    };
    EXPECT_EQ(folder_snapshot(target.path()), expected);
}

TEST(InstallCopy, FailureLeavesTheInstalledFolderAsItWas) {
    temp_folder source, target;
    // Iteration order is the file system's: the blocked entry sits in a folder of its own so
    // that files before it (in any order) have been replaced or added when it fails.
    put(source / "tralume", "new program");
    put(source / "added.txt", "added");
    put(source / "newdir/inner.txt", "inner");
    for (int i = 0; i < 20; ++i) put(source / ("file" + std::to_string(i)), "new " + std::to_string(i));
    for (int i = 0; i < 20; i += 2) put(target / ("file" + std::to_string(i)), "old " + std::to_string(i));
    put(source / "zblock/blocked", "a file where the installed folder has a folder");
    put(target / "tralume", "old program");
    put(target / "zblock/blocked/keep.txt", "kept");
    const auto before = folder_snapshot(target.path());

    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(source.path()), QString::fromStdString(target.path())));
    EXPECT_EQ(folder_snapshot(target.path()), before);
}

// The program's end stops a copy at its next step: before an entry, between two pieces of a
// large file, or before it settles. Stopped at any of them, it puts the installed folder back.
TEST(InstallCopy, AStopAtAnyStepLeavesTheInstalledFolderAsItWas) {
    temp_folder source;
    // Three pieces.
    std::string large(5 << 19, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
    put(source / "tralume", "new program");
    put(source / "big.bin", large);
    put(source / "plugins/a.so", "new a");
    put(source / "plugins/added/b.so", "new b");
    const auto installed = [](const std::string& target) {
        put(target + "/tralume", "old program");
        put(target + "/big.bin", "old big");
        put(target + "/plugins/a.so", "old a");
        put(target + "/user.ini", "kept");
    };
    const QString from = QString::fromStdString(source.path());

    // Every step of a copy left alone, one of them in the middle of the large file.
    int steps = 0;
    bool midFile = false;
    {
        temp_folder target;
        installed(target.path());
        const std::string big = target / "big.bin";
        ASSERT_TRUE(SoftwareUpdate::copyOver(from, QString::fromStdString(target.path()), [&] {
            ++steps;
            std::error_code error;
            const auto size = fs::file_size(big, error);
            // More than the old one holds, less than the new.
            midFile = midFile || (!error && size > 1024 && size < large.size());
            return false;
        }));
        EXPECT_EQ(shown_bytes(temp_folder::read(big)), shown_bytes(large));
    }
    ASSERT_TRUE(midFile) << "the copy never looks at its stop in the middle of a large file";
    for (int stopAt = 1; stopAt <= steps; ++stopAt) {
        SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
        temp_folder target;
        installed(target.path());
        const auto before = folder_snapshot(target.path());
        int asked = 0;
        EXPECT_FALSE(
            SoftwareUpdate::copyOver(from, QString::fromStdString(target.path()), [&] { return ++asked >= stopAt; }));
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(folder_snapshot(target.path()), before);
    }
}

TEST(InstallCopy, MissingFolders) {
    temp_folder existing;
    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(existing / "none"), QString::fromStdString(existing.path())));
    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(existing.path()), QString::fromStdString(existing / "none")));
}

}  // namespace
