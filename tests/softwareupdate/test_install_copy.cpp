// Copying a new version over an installed one: replaced and added files, files only the
// installed folder has, and a copy failing midway that leaves the installed folder as it was.
#include "InstallCopy.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>

using namespace tralume::test;
namespace fs = std::filesystem;

namespace {

// Every file below `root` (links as "-> target") by relative path.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_symlink())
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            files[rel + "/"] = "";
        else
            files[rel] = temp_folder::read(e.path().string());
    }
    return files;
}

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
    EXPECT_EQ(snapshot(target.path()), expected);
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
    const auto before = snapshot(target.path());

    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(source.path()), QString::fromStdString(target.path())));
    EXPECT_EQ(snapshot(target.path()), before);
}

TEST(InstallCopy, MissingFolders) {
    temp_folder existing;
    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(existing / "none"), QString::fromStdString(existing.path())));
    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(existing.path()), QString::fromStdString(existing / "none")));
}

}  // namespace
