// The output of a conversion: a partial file beside a final name that is reserved but not on
// disk, put in place only when committed and never over a file that appeared meanwhile, and
// removed whenever the conversion does not finish.
#include "OutputReservation.h"

#include "temp_folder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using ViewModel::OutputFile;
using tralume::test::temp_folder;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList files(const temp_folder& folder) { return QDir(q(folder.path())).entryList(QDir::Files, QDir::Name); }

QSharedPointer<OutputFile> reserve(const temp_folder& folder, const QString& title = QStringLiteral("song")) {
    return OutputFile::reserve(q(folder.path()), title, QStringLiteral(".mp3"));
}

}  // namespace

TEST(OutputReservation, TheFinalNameIsReservedWhileOnlyThePartialFileExists) {
    temp_folder folder;
    temp_folder::write(folder / "taken.mp3", "someone else's");
    const auto first = reserve(folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reservedPath(), q(folder / "song.mp3"));
    EXPECT_TRUE(OutputFile::isReserved(q(folder / "song.mp3")));
    const QFileInfo partial(first->partialPath());
    EXPECT_EQ(partial.absolutePath(), q(folder.path()));
    EXPECT_TRUE(partial.fileName().startsWith("song.mp3.")) << partial.fileName().toStdString();
    EXPECT_TRUE(partial.fileName().endsWith(".part"));
    EXPECT_EQ(partial.size(), 0);

    // Reserved in memory and taken on disk alike make the next choice another name.
    EXPECT_EQ(reserve(folder)->reservedPath(), q(folder / "song (2).mp3"));
    EXPECT_EQ(reserve(folder, "taken")->reservedPath(), q(folder / "taken (2).mp3"));
    // The two outputs above are gone already: only the first partial file and the stranger.
    EXPECT_EQ(files(folder), (QStringList{partial.fileName(), "taken.mp3"}));
}

TEST(OutputReservation, CommitPutsTheFileInPlaceWithoutReplacingAnything) {
    temp_folder folder;
    const auto output = reserve(folder);
    temp_folder::write(output->partialPath().toStdString(), "converted");
    output->conversionEnded(true);
    EXPECT_EQ(output->commit(), q(folder / "song.mp3"));
    EXPECT_EQ(temp_folder::read(folder / "song.mp3"), "converted");
    EXPECT_EQ(files(folder), QStringList{"song.mp3"});
    EXPECT_FALSE(OutputFile::isReserved(q(folder / "song.mp3")));

    // A file that appeared under the reserved name stays; the output takes the next name.
    const auto second = reserve(folder);
    ASSERT_EQ(second->reservedPath(), q(folder / "song (2).mp3"));
    temp_folder::write(folder / "song (2).mp3", "appeared meanwhile");
    temp_folder::write(second->partialPath().toStdString(), "second");
    EXPECT_EQ(second->commit(), q(folder / "song (3).mp3"));
    EXPECT_EQ(temp_folder::read(folder / "song (2).mp3"), "appeared meanwhile");
    EXPECT_EQ(temp_folder::read(folder / "song (3).mp3"), "second");
    EXPECT_EQ(files(folder), (QStringList{"song (2).mp3", "song (3).mp3", "song.mp3"}));
    // The committed file outlives its output object.
    EXPECT_TRUE(QFileInfo::exists(q(folder / "song (3).mp3")));
}

// Every way of not finishing removes the partial file and frees the name.
TEST(OutputReservation, UnfinishedOutputsLeaveNothing) {
    temp_folder folder;
    struct Case {
        const char* what;
        std::function<void(QSharedPointer<OutputFile>&)> end;
    };
    const Case cases[] = {
        {"the conversion failed", [](QSharedPointer<OutputFile>& o) { o->conversionEnded(false); }},
        {"given up", [](QSharedPointer<OutputFile>& o) { o->discard(); }},
        {"let go of", [](QSharedPointer<OutputFile>& o) { o.reset(); }},
        // The conversion made its file again after the output was given up.
        {"finished after being given up",
         [](QSharedPointer<OutputFile>& o) {
             o->discard();
             temp_folder::write(o->partialPath().toStdString(), "late");
             o->conversionEnded(true);
             EXPECT_TRUE(o->commit().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto output = reserve(folder);
        ASSERT_TRUE(output);
        const QString partial = output->partialPath();
        temp_folder::write(partial.toStdString(), "half");
        c.end(output);
        EXPECT_FALSE(QFileInfo::exists(partial));
        EXPECT_TRUE(files(folder).isEmpty()) << files(folder).join(", ").toStdString();
        output.reset();
        EXPECT_FALSE(OutputFile::isReserved(q(folder / "song.mp3")));
    }
    // A finished conversion keeps its partial file until it is committed.
    auto finished = reserve(folder);
    finished->conversionEnded(true);
    EXPECT_TRUE(QFileInfo::exists(finished->partialPath()));
}

TEST(OutputReservation, PlacesThatTakeNoFileGiveNothing) {
    temp_folder folder;
    temp_folder::write(folder / "f.txt", "x");
    for (const QString& place : {q(folder / "f.txt"), QStringLiteral("/proc/self")}) {
        SCOPED_TRACE(place.toStdString());
        EXPECT_FALSE(OutputFile::reserve(place, QStringLiteral("song"), QStringLiteral(".mp3")));
        EXPECT_FALSE(OutputFile::isReserved(place + "/song.mp3"));
    }
    EXPECT_EQ(temp_folder::read(folder / "f.txt"), "x");
}
