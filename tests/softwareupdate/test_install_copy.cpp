// Copying a new version over an installed one: replaced and added files, files only the
// installed folder has, and a copy failing or stopped midway that leaves the installed folder as
// it was, never without one of its names, or tells what it could not put back.
#include "InstallCopy.h"
#include "folder_snapshot.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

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

SoftwareUpdate::CopyWatch stoppedBy(std::function<bool()> stop) {
    SoftwareUpdate::CopyWatch watch;
    watch.stop = std::move(stop);
    return watch;
}

// An installed folder and a new version of it: files replaced (one of several pieces), a folder
// and a file added, a file only the installed folder has.
class InstallCopyStop : public ::testing::Test {
protected:
    InstallCopyStop() : large(5 << 19, '\0') {
        // Three pieces.
        for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
        put(source / "tralume", "new program");
        put(source / "big.bin", large);
        put(source / "plugins/a.so", "new a");
        put(source / "plugins/added/b.so", "new b");
    }
    static void install(const std::string& target) {
        put(target + "/tralume", "old program");
        put(target + "/big.bin", "old big");
        put(target + "/plugins/a.so", "old a");
        put(target + "/user.ini", "kept");
    }
    QString from() const { return QString::fromStdString(source.path()); }

    temp_folder source;
    std::string large;
};

// The program's end stops a copy at its next step: before an entry, between two pieces of a
// large file, or before it settles. Stopped at any of them, it puts the installed folder back,
// and while it does each name of the installed folder is there at every step: an end that cuts
// the putting back leaves no program file missing.
TEST_F(InstallCopyStop, AStopAtAnyStepLeavesTheInstalledFolderAsItWas) {
    // Every step of a copy left alone, one of them in the middle of the large file.
    int steps = 0;
    bool midFile = false;
    {
        temp_folder target;
        install(target.path());
        const std::string big = target / "big.bin";
        ASSERT_TRUE(SoftwareUpdate::copyOver(from(), QString::fromStdString(target.path()), stoppedBy([&] {
            ++steps;
            std::error_code error;
            const auto size = fs::file_size(big, error);
            // More than the old one holds, less than the new.
            midFile = midFile || (!error && size > 1024 && size < large.size());
            return false;
        })));
        EXPECT_EQ(shown_bytes(temp_folder::read(big)), shown_bytes(large));
    }
    ASSERT_TRUE(midFile) << "the copy never looks at its stop in the middle of a large file";
    for (int stopAt = 1; stopAt <= steps; ++stopAt) {
        SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
        temp_folder target;
        install(target.path());
        const auto before = folder_snapshot(target.path());
        int asked = 0;
        std::set<std::string> missing;
        SoftwareUpdate::CopyWatch watch = stoppedBy([&] { return ++asked >= stopAt; });
        watch.progressed = [&] {
            if (asked < stopAt) return;
            for (const auto& entry : before) {
                std::error_code error;
                if (!fs::exists(fs::symlink_status(target / entry.first, error))) missing.insert(entry.first);
            }
        };
        EXPECT_FALSE(SoftwareUpdate::copyOver(from(), QString::fromStdString(target.path()), watch));
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(folder_snapshot(target.path()), before);
        EXPECT_EQ(missing, std::set<std::string>()) << "names missing while the folder was put back";
    }
}

// A step of putting the folder back that fails (something else changed the folder meanwhile) is
// told with the entry it left, and the other entries are put back all the same.
TEST_F(InstallCopyStop, AFailedStepOfPuttingBackIsToldWithItsEntry) {
    const auto keptCopies = [](const std::string& folder, const std::string& name) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("." + name + ".", 0) == 0) found.push_back(entry.path());
        return found;
    };
    const struct {
        const char* name;
        std::function<void(const std::string& target)> change;  // made once the copy is done
        std::vector<std::string> told;                          // entries told, relative
        const char* words;                                      // in what is told of the first
        const char* kept;  // what the installed file kept aside holds, when it is still there
    } cases[] = {
        {"a replaced file's kept copy removed",
         [&](const std::string& target) {
             for (const auto& kept : keptCopies(target, "tralume")) fs::remove(kept);
         },
         {"tralume"}, "not put back", nullptr},
        {"a folder where a replaced file was",
         [](const std::string& target) {
             fs::remove(target + "/plugins/a.so");
             put(target + "/plugins/a.so/inner", "someone's");
         },
         {"plugins/a.so"}, "not put back, the installed file is kept as", "old a"},
        {"a folder where an added file was",
         [](const std::string& target) {
             fs::remove(target + "/plugins/added/b.so");
             put(target + "/plugins/added/b.so/inner", "someone's");
         },
         {"plugins/added/b.so", "plugins/added"}, "added file stays", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder target;
        install(target.path());
        const auto before = folder_snapshot(target.path());
        const auto done = [&] {
            return temp_folder::read(target / "plugins/added/b.so") == "new b" &&
                   temp_folder::read(target / "plugins/a.so") == "new a" &&
                   temp_folder::read(target / "tralume") == "new program" &&
                   temp_folder::read(target / "big.bin").size() == large.size();
        };
        std::vector<std::pair<std::string, std::string>> told;
        SoftwareUpdate::CopyWatch watch = stoppedBy([&] {
            if (!done()) return false;
            c.change(target.path());
            return true;
        });
        watch.unsettled = [&](const QString& path, const QString& left) {
            const std::string entry = fs::path(path.toStdString()).lexically_relative(target.path()).string();
            told.emplace_back(entry, left.toStdString());
        };
        EXPECT_FALSE(SoftwareUpdate::copyOver(from(), QString::fromStdString(target.path()), watch));

        std::vector<std::string> toldEntries;
        for (const auto& [entry, left] : told) toldEntries.push_back(entry);
        EXPECT_EQ(toldEntries, c.told);
        if (told.empty()) continue;
        EXPECT_NE(told[0].second.find(c.words), std::string::npos) << told[0].second;
        // A file not put back names where the installed one is kept.
        if (c.kept) {
            const std::string& left = told[0].second;
            const std::size_t from = left.find(c.words) + std::string(c.words).size() + 1;
            EXPECT_EQ(temp_folder::read(left.substr(from, left.find(" (", from) - from)), c.kept) << left;
        }
        // Everything else is as it was.
        const auto others = [&](std::map<std::string, std::string> snapshot) {
            for (auto it = snapshot.begin(); it != snapshot.end();) {
                const bool toldOf = std::any_of(c.told.begin(), c.told.end(), [&](const std::string& entry) {
                    return it->first.rfind(entry, 0) == 0;
                });
                const bool keptCopy = it->first.find("/.") != std::string::npos || it->first.rfind(".", 0) == 0;
                it = toldOf || keptCopy ? snapshot.erase(it) : std::next(it);
            }
            return snapshot;
        };
        EXPECT_EQ(others(folder_snapshot(target.path())), others(before));
    }
}

TEST(InstallCopy, MissingFolders) {
    temp_folder existing;
    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(existing / "none"), QString::fromStdString(existing.path())));
    EXPECT_FALSE(SoftwareUpdate::copyOver(QString::fromStdString(existing.path()), QString::fromStdString(existing / "none")));
}

}  // namespace
