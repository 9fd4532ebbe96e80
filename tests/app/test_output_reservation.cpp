// Claiming an output file: the chosen name is created empty, a file that appeared under it meanwhile is left untouched and the next name taken, and places that take no file give nothing.
#include "OutputReservation.h"

#include "base/FileSystem.h"

#include "temp_folder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using ViewModel::reserveOutputFile;
using tralume::test::temp_folder;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QString unique(const std::string& folder) {
    return Base::FileSystem::generateUniqueFilePath(q(folder), QStringLiteral("song"), QStringLiteral(".mp3"));
}

}  // namespace

TEST(OutputReservation, CreatesTheChosenFileEmpty) {
    temp_folder folder;
    EXPECT_EQ(reserveOutputFile([&] { return unique(folder.path()); }), q(folder / "song.mp3"));
    EXPECT_TRUE(QFileInfo(q(folder / "song.mp3")).isFile());
    EXPECT_EQ(QFileInfo(q(folder / "song.mp3")).size(), 0);
    // The empty file is what makes the next choice another name.
    EXPECT_EQ(reserveOutputFile([&] { return unique(folder.path()); }), q(folder / "song (2).mp3"));
}

// Another program makes a file under the chosen name before it is opened.
TEST(OutputReservation, AFileMadeMeanwhileIsKeptAndTheNextNameTaken) {
    temp_folder folder;
    int choices = 0;
    const QString reserved = reserveOutputFile([&] {
        const QString path = unique(folder.path());
        if (++choices == 1) temp_folder::write(path.toStdString(), "someone else's");
        return path;
    });
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(reserved, q(folder / "song (2).mp3"));
    EXPECT_EQ(temp_folder::read(folder / "song.mp3"), "someone else's");

    // Only once: a second collision gives up rather than chase names.
    choices = 0;
    const QString given_up = reserveOutputFile([&] {
        const QString path = unique(folder.path());
        ++choices;
        temp_folder::write(path.toStdString(), "again");
        return path;
    });
    EXPECT_EQ(choices, 2);
    EXPECT_TRUE(given_up.isEmpty());
    EXPECT_EQ(temp_folder::read(folder / "song (3).mp3"), "again");
    EXPECT_EQ(temp_folder::read(folder / "song (4).mp3"), "again");
}

TEST(OutputReservation, PlacesThatTakeNoFileGiveNothing) {
    temp_folder folder;
    temp_folder::write(folder / "f.txt", "x");
    struct Case {
        const char* what;
        std::function<QString()> choose;
    };
    const Case cases[] = {
        {"no name left", [] { return QString(); }},
        {"below a regular file", [&] { return q(folder / "f.txt/song.mp3"); }},
        {"a folder that takes no new file", [] { return QStringLiteral("/proc/self/song.mp3"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(reserveOutputFile(c.choose).isEmpty());
    }
    EXPECT_EQ(temp_folder::read(folder / "f.txt"), "x");
}
