// File-system helpers: names within the limits, unique and partial names, folders, copies,
// removals, showing and opening.
#include "FileSystem.h"

#include "media_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using Base::FileSystem;

namespace {

QString tempDir(const char* hint) {
    return QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir(hint)));
}

void touch(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    // ASSERT leaves only touch() when the open fails; the calling test goes on. An existing file
    // is emptied first, and the data is flushed when the destructor closes the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty one both give an empty array, so the callers compare with
    // text that is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder whose absolute path has exactly `length` UTF-16 units, made of padding folders.
QString folderOfLength(const QString& base, int length) {
    // Each round of the loop adds 100 units, a slash and 99 letters, and the last folder takes the
    // rest. From a base of 30 to a length of 240 the loop gives 130 and 230, and the last name has
    // 9 letters. The base must be at least two units shorter than `length`, or no letter is left
    // for that name.
    QString folder = base;
    while (folder.length() + 1 + 100 < length) folder += QLatin1Char('/') + QString(99, QLatin1Char('d'));
    const int rest = length - folder.length() - 1;
    folder += QLatin1Char('/') + QString(rest, QLatin1Char('e'));
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
}

int utf8Size(const QString& text) { return text.toUtf8().size(); }

}  // namespace

TEST(FileSystem, FilterInvalidSymbols) {
    const struct {
        const char* name;
        bool directory;
        const char* filtered;
    } cases[] = {
        {"a:b?c", false, "abc"},
        {"a**b", false, "a b"},
        {"  x|y  ", false, "x y"},
        {"a<>\"/\\|b", false, "a b"},
        {"a\n\t\rb", false, "a b"},
        {"a..b", false, "a..b"},
        {"a..b", true, "a b"},
        {"a.b...c", true, "a b c"},
        {"::??", false, ""},
        {"Привет: мир", false, "Привет мир"},
    };
    // A colon or question mark vanishes, as in "a:b?c". The other forbidden characters and the
    // control characters become a blank, a run of them just one, and blanks at the ends go. Dots
    // turn into blanks in folder names only. A name made up of vanishing characters ends up empty.
    for (const auto& c : cases) {
        EXPECT_EQ(FileSystem::filterInvalidSymbols(QString::fromUtf8(c.name), c.directory).toStdString(), c.filtered)
            << c.name;
    }
}

TEST(FileSystem, LimitsAndCrop) {
    EXPECT_TRUE(FileSystem::isLengthLimitExists());
    EXPECT_EQ(FileSystem::maxPathLength(), 259);
    EXPECT_EQ(FileSystem::maxSelectablePathLength(), 250);
    EXPECT_EQ(FileSystem::recommendedMaxPathLength(), 50);

    // The number is how many units to lose. The mark "~" takes one place itself, so "abcdef" less
    // 2 loses three letters and ends up 4 long. Less 5 would leave nothing but the mark, so the
    // name comes back whole, as it does for zero, a negative number or more than it has.
    EXPECT_EQ(FileSystem::cropBaseName("abc", 5), "abc");
    EXPECT_EQ(FileSystem::cropBaseName("abcdef", 2), "abc~");
    EXPECT_EQ(FileSystem::cropBaseName("abcdef", 5), "abcdef");
    EXPECT_EQ(FileSystem::cropBaseName("abcdef", 0), "abcdef");
    EXPECT_EQ(FileSystem::cropBaseName("abcdef", -3), "abcdef");
    // A character outside the BMP is cut whole, never leaving half a surrogate pair.
    const QString emoji = QString::fromUtf8("ab\U0001F600");
    EXPECT_EQ(FileSystem::cropBaseName(emoji, 1), "ab~");

    EXPECT_EQ(FileSystem::countExtraSymbols("/tmp", {}), 0);
    // 305 units against a limit of 259 leave 46 to cut. Where everything fits the answer is 0, not
    // a negative number.
    EXPECT_EQ(FileSystem::countExtraSymbols("/tmp", {"short", QString(300, 'n')}), 5 + 300 - 259);
    EXPECT_EQ(FileSystem::countExtraSymbols("/tmp", {"a", "b"}), 0);
}

TEST(FileSystem, ChangeFilePathExtKeepsFolderAndCompleteBaseName) {
    EXPECT_EQ(FileSystem::changeFilePathExt("/a/b.tar.gz", ".mp3"), "/a/b.tar.mp3");
    EXPECT_EQ(FileSystem::changeFilePathExt("/a/b.tar.gz"), "/a/b.tar");
    EXPECT_EQ(FileSystem::changeFilePathExt("/a/b", ".m4a"), "/a/b.m4a");
}

TEST(FileSystem, ValidatePathCutsTheLastComponent) {
    // The folder has 45 units and is not created here. The 5 taken off below is the slash and
    // ".mp3", so the exact name has 209 letters: 45 + 1 + 209 + 4 = 259.
    const QString dir = QStringLiteral("/tmp/") + QString(40, 'p');
    // Exactly 259 units: unchanged.
    const QString exact = dir + QLatin1Char('/') + QString(259 - dir.length() - 5, 'n') + QStringLiteral(".mp3");
    ASSERT_EQ(exact.length(), 259);
    EXPECT_EQ(FileSystem::validatePath(exact), exact);

    // 300 units: 259, the stem ending in "~" before the suffix.
    const QString longFile = dir + QLatin1Char('/') + QString(300 - dir.length() - 5, 'n') + QStringLiteral(".mp3");
    ASSERT_EQ(longFile.length(), 300);
    // The 41 units too many come out of the stem alone: 250 letters become 208 and the mark, while
    // folder and suffix stay whole.
    const QString cut = FileSystem::validatePath(longFile);
    EXPECT_EQ(cut.length(), 259);
    EXPECT_TRUE(cut.startsWith(dir + QLatin1Char('/')));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("n~.mp3"))) << cut.toStdString();

    // A folder path loses the end of its own name.
    const QString longFolder = dir + QLatin1Char('/') + QString(300 - dir.length() - 1, 'f');
    const QString folderCut = FileSystem::validatePath(longFolder, false);
    EXPECT_EQ(folderCut.length(), 259);
    EXPECT_TRUE(folderCut.endsWith(QStringLiteral("f~")));
}

TEST(FileSystem, NamesStayWithinTheFileSystemsNameLength) {
    // 100 CJK characters are 300 bytes of UTF-8: within 259 units, beyond the 255-byte name limit.
    const QString dir = tempDir("fs_namemax");
    // Each of these characters takes three bytes. With 4 for the suffix and 1 for the mark, at
    // most 83 fit: 249 + 1 + 4 = 254.
    const QString title = QString(100, QChar(0x4E2D));
    const QString path = FileSystem::generateFilePath(dir, title, ".mp3");
    const QString name = QFileInfo(path).fileName();
    EXPECT_LE(utf8Size(name), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral("~.mp3"))) << name.toStdString();
    touch(path);
    EXPECT_TRUE(QFileInfo::exists(path));

    // The same name is taken now: numbered names are cropped to fit as well.
    const QString second = FileSystem::generateUniqueFilePath(dir, title, ".mp3");
    // The number takes four more bytes, so at most 82 characters stay: 246 + 1 + 4 + 4 = 255.
    EXPECT_LE(utf8Size(QFileInfo(second).fileName()), 255);
    EXPECT_TRUE(QFileInfo(second).fileName().endsWith(QStringLiteral("~ (2).mp3"))) << second.toStdString();
    touch(second);
    EXPECT_TRUE(QFileInfo::exists(second));

    // The limit of 100 characters for folder names would let these 300 bytes through, so the byte
    // limit has to be applied to them as well.
    const QString folderName = FileSystem::validateDirBaseName(title + QStringLiteral("."));
    EXPECT_LE(utf8Size(folderName), 255);
    EXPECT_TRUE(QDir(dir).mkdir(folderName));
}

TEST(FileSystem, ValidateDirBaseName) {
    EXPECT_EQ(FileSystem::validateDirBaseName(" a.b:c "), "a bc");
    // These 103 units are cut to 100 before the trim; trimming first would leave the blank at the
    // end.
    const QString longName = QString(99, 'x') + QStringLiteral(" yyy");
    EXPECT_EQ(FileSystem::validateDirBaseName(longName), QString(99, 'x'));  // 100th is a blank, trimmed
    EXPECT_EQ(FileSystem::validateDirBaseName(QString(150, 'z')).length(), 100);
}

TEST(FileSystem, GenerateUniqueFilePathNumbersTakenNames) {
    const QString dir = tempDir("fs_unique");
    // The function only picks a free path and creates nothing, so the test creates each file to
    // take the name. The unnumbered file counts as the first, hence the numbers start at 2.
    EXPECT_EQ(FileSystem::generateUniqueFilePath(dir, "a", ".mp3"), dir + "/a.mp3");
    touch(dir + "/a.mp3");
    EXPECT_EQ(FileSystem::generateUniqueFilePath(dir, "a", ".mp3"), dir + "/a (2).mp3");
    touch(dir + "/a (2).mp3");
    EXPECT_EQ(FileSystem::generateUniqueFilePath(dir, "a", ".mp3"), dir + "/a (3).mp3");
    // A folder or a dangling link takes a name as much as a file does.
    QDir(dir).mkdir("a (3).mp3");
    // QFileInfo::exists() follows a link and says no when its target is missing; judged by that
    // alone, "a (4).mp3" would look free.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dir + "/a (4).mp3").constData()), 0);
    EXPECT_EQ(FileSystem::generateUniqueFilePath(dir, "a", ".mp3"), dir + "/a (5).mp3");
    // Forbidden characters are filtered out of the name.
    EXPECT_EQ(FileSystem::generateUniqueFilePath(dir, "b:c|d", ".ogg"), dir + "/bc d.ogg");
}

TEST(FileSystem, AnEndingWithoutADotGetsOne) {
    const QString dir = tempDir("fs_ending");
    const struct {
        const char* ext;
        const char* name;
    } cases[] = {{"mp3", "a.mp3"}, {".mp3", "a.mp3"}, {"", "a"}, {"tar.gz", "a.tar.gz"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileSystem::generateFilePath(dir, "a", c.ext), dir + "/" + c.name) << c.ext;
        EXPECT_EQ(FileSystem::generateUniqueFilePath(dir, "a", c.ext), dir + "/" + c.name) << c.ext;
    }
    EXPECT_EQ(FileSystem::generateFilePath("/x", "a", "mp3"), "/x/a.mp3");
}

TEST(FileSystem, GenerateUniqueFilePathWithoutAUsableName) {
    const QString dir = tempDir("fs_uuid");
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.m4a$"));
    // A null name and one that is filtered down to nothing are handled alike: a UUID, in lower
    // case and without braces, takes the name's place, so no file is called just ".m4a".
    for (const QString& name : {QString(), QStringLiteral("::??")}) {
        const QString path = FileSystem::generateUniqueFilePath(dir, name, ".m4a");
        EXPECT_EQ(QFileInfo(path).absolutePath(), dir);
        EXPECT_TRUE(uuid.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    }
    EXPECT_TRUE(uuid.match(FileSystem::generateFileName(".m4a")).hasMatch());
    EXPECT_NE(FileSystem::generateFileName(), FileSystem::generateFileName());
}

TEST(FileSystem, GenerateUniqueFilePathGivesUpAfter9999) {
    const QString dir = tempDir("fs_full");
    touch(dir + "/a.mp3");
    // With the unnumbered file this takes all 9999 names; empty files count as taken too. The
    // failure shows as an empty path, so a caller must test for it before using the result.
    for (int n = 2; n <= 9999; ++n) touch(dir + QStringLiteral("/a (%1).mp3").arg(n), QByteArray());
    EXPECT_TRUE(FileSystem::generateUniqueFilePath(dir, "a", ".mp3").isEmpty());
}

TEST(FileSystem, GenerateUniqueFilePathKeepsLongNamesWithinTheLimit) {
    const QString dir = tempDir("fs_longunique");
    const QString folder = folderOfLength(dir, 200);
    const QString stem(80, 's');
    // 200 + 1 + 80 + 4 makes 285 units, 26 too many, so the stem shrinks to 53 letters and the
    // mark.
    const QString first = FileSystem::generateUniqueFilePath(folder, stem, ".mp3");
    EXPECT_EQ(first.length(), 259);
    touch(first);
    const QString second = FileSystem::generateUniqueFilePath(folder, stem, ".mp3");
    EXPECT_LE(second.length(), 259);
    EXPECT_TRUE(second.endsWith(QStringLiteral("~ (2).mp3"))) << second.toStdString();
}

TEST(FileSystem, GeneratePartFilePath) {
    const QString dir = tempDir("fs_part");
    const QRegularExpression shape(
        QStringLiteral("^song\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.part$"));
    // The target's suffix gives way to a UUID and ".part", so two calls for one target do not
    // share a partial file. It lies beside the target, where moving it into place is a rename
    // within one folder.
    const QString part = FileSystem::generatePartFilePath(dir + "/song.mp3");
    EXPECT_EQ(QFileInfo(part).absolutePath(), dir);
    EXPECT_TRUE(shape.match(QFileInfo(part).fileName()).hasMatch()) << part.toStdString();

    // Too long beside the target: the temporary folder takes it.
    const QString deep = folderOfLength(dir, 240);
    // The partial name has 46 units: "song.", 36 for the UUID and ".part". 240 + 1 + 46 is 287,
    // over 259, although the target itself would fit.
    const QString fallback = FileSystem::generatePartFilePath(deep + "/song.mp3");
    EXPECT_EQ(QFileInfo(fallback).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absolutePath());
    EXPECT_TRUE(shape.match(QFileInfo(fallback).fileName()).hasMatch()) << fallback.toStdString();
}

TEST(FileSystem, StandardLocations) {
    const QString home = tempDir("fs_xdg");
    // QStandardPaths reads the variable on each call, so setting it here moves the location into
    // the test's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/data"));
    const QString app = QCoreApplication::applicationName();
    // The platform's folder already ends in the application's name; the second argument appends it
    // once more. The third asks for the folder to be created, and without it the path is only
    // computed.
    const QString data = FileSystem::location(QStandardPaths::AppLocalDataLocation, true, false);
    EXPECT_EQ(data, home + "/data/" + app + "/" + app);
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_EQ(FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_EQ(FileSystem::location(QStandardPaths::AppLocalDataLocation), home + "/data/" + app);

    // A folder that cannot be made gives an empty text.
    touch(home + "/blocker");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/blocker"));
    EXPECT_TRUE(FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true).isEmpty());
    // The variable belongs to the whole process and would send later tests here. The checks above
    // are EXPECTs, which go on after a failure, so this line is reached.
    qunsetenv("XDG_DATA_HOME");
}

TEST(FileSystem, ResourcesLocationFallsBackToFoldersThatExist) {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString resources = programDir + "/Resources";
    QDir(resources).removeRecursively();
    EXPECT_EQ(FileSystem::location(FileSystem::ResourcesLocation, "missing"), programDir);
    ASSERT_TRUE(QDir().mkpath(resources + "/qml"));
    EXPECT_EQ(FileSystem::location(FileSystem::ResourcesLocation), resources);
    // The search goes from the named subfolder to Resources to the program's folder, and the first
    // that exists is returned.
    EXPECT_EQ(FileSystem::location(FileSystem::ResourcesLocation, "missing"), resources);
    EXPECT_EQ(FileSystem::location(FileSystem::ResourcesLocation, "qml"), resources + "/qml");
    EXPECT_TRUE(FileSystem::location(static_cast<FileSystem::Location>(1)).isEmpty());
    QDir(resources).removeRecursively();
}

TEST(FileSystem, CopyFiles) {
    const QString dir = tempDir("fs_copy");
    touch(dir + "/src", "new");
    touch(dir + "/dst", "old");
    EXPECT_FALSE(FileSystem::copy(dir + "/missing", dir + "/x"));
    EXPECT_FALSE(FileSystem::copy(dir + "/src", dir + "/dst"));
    EXPECT_EQ(contentOf(dir + "/dst"), "old");

    // With overwrite even a read-only target is replaced.
    QFile::setPermissions(dir + "/dst", QFileDevice::ReadOwner);
    // For an ordinary user, opening the target for writing would fail on its permissions;
    // replacing it needs write access only to the folder that holds it.
    EXPECT_TRUE(FileSystem::copy(dir + "/src", dir + "/dst", true));
    EXPECT_EQ(contentOf(dir + "/dst"), "new");

    EXPECT_TRUE(FileSystem::copy(dir + "/src", dir + "/fresh"));
    EXPECT_EQ(contentOf(dir + "/fresh"), "new");
}

TEST(FileSystem, CopyFolderTrees) {
    const QString dir = tempDir("fs_copytree");
    const QString src = dir + "/src";
    ASSERT_TRUE(QDir().mkpath(src + "/sub/deeper"));
    touch(src + "/a.txt", "a");
    touch(src + "/.hidden", "h");
    touch(src + "/sub/deeper/b.txt", "b");
    // An absolute link inside the tree is copied as a link relative to its folder.
    ASSERT_EQ(::symlink(QFile::encodeName(src + "/a.txt").constData(), QFile::encodeName(src + "/link").constData()), 0);

    EXPECT_TRUE(FileSystem::copy(src, dir + "/dst"));
    EXPECT_EQ(contentOf(dir + "/dst/a.txt"), "a");
    EXPECT_EQ(contentOf(dir + "/dst/.hidden"), "h");
    EXPECT_EQ(contentOf(dir + "/dst/sub/deeper/b.txt"), "b");
    const QFileInfo link(dir + "/dst/link");
    EXPECT_TRUE(link.isSymLink());
    // The original link names src/a.txt in full. Copied as it stands it would lead back into the
    // source, so the copy must resolve to dst/a.txt.
    EXPECT_EQ(QFile::symLinkTarget(dir + "/dst/link"), dir + "/dst/a.txt");

    // Without recursion only the top-level files go.
    EXPECT_TRUE(FileSystem::copy(src, dir + "/flat", false, false));
    EXPECT_TRUE(QFileInfo::exists(dir + "/flat/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/flat/sub"));

    // A second copy stops at the first existing file unless told to overwrite.
    EXPECT_FALSE(FileSystem::copy(src, dir + "/dst"));
    EXPECT_TRUE(FileSystem::copy(src, dir + "/dst", true));

    // Copying a folder into itself is refused instead of growing without end.
    EXPECT_FALSE(FileSystem::copy(src, src + "/sub/inside"));
    // Such a copy would keep finding its own output in the source. The refusal also leaves no
    // half-made folder there.
    EXPECT_FALSE(QFileInfo::exists(src + "/sub/inside"));
}

// A link at or below the target is never written through: whatever it points to stays as
// it was, and with overwrite the link itself is replaced like a file.
TEST(FileSystem, CopyNeverWritesThroughALinkAtTheTarget) {
    struct Case {
        const char* name;
        bool folderSource;
        const char* linkAt;     // below the target, "" for the target itself
        const char* pointsTo;   // below the outside folder
        bool overwrite;
        bool result;
    };
    const Case cases[] = {
        {"file onto a link to a file", false, "", "file.txt", true, true},
        {"file onto a link to a file, kept", false, "", "file.txt", false, false},
        {"file onto a dangling link", false, "", "new.txt", true, true},
        {"file onto a dangling link, kept", false, "", "new.txt", false, false},
        {"folder onto a link to a folder", true, "", "", true, true},
        {"folder onto a link to a folder, kept", true, "", "", false, false},
        {"folder onto a tree holding a link", true, "sub", "", true, true},
        {"folder onto a tree holding a dangling link", true, "sub/b.txt", "new.txt", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = tempDir("fs_copylink") + QStringLiteral("/%1").arg(n++);
        const QString outside = dir + "/outside";
        ASSERT_TRUE(QDir().mkpath(outside + "/sub"));
        touch(outside + "/file.txt", "outside");
        touch(outside + "/sub/b.txt", "outside");
        const QString src = dir + "/src";
        QString target = dir + "/dst";
        if (c.folderSource) {
            ASSERT_TRUE(QDir().mkpath(src + "/sub"));
            // The source uses the same names as the outside folder, so a write through a link
            // would turn "outside" into "copy" there.
            touch(src + "/file.txt", "copy");
            touch(src + "/sub/b.txt", "copy");
            // The target folder is made only when the link lies inside it; otherwise its path must
            // stay free for the link itself.
            if (*c.linkAt) ASSERT_TRUE(QDir().mkpath(target));
        } else {
            touch(src, "copy");
        }
        const QString link = *c.linkAt ? target + "/" + c.linkAt : target;
        QDir().mkpath(QFileInfo(link).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(outside + "/" + c.pointsTo).constData(), QFile::encodeName(link).constData()), 0);

        EXPECT_EQ(FileSystem::copy(src, target, c.overwrite), c.result);

        // The outside folder holds exactly what it held before.
        EXPECT_EQ(contentOf(outside + "/file.txt"), "outside");
        EXPECT_EQ(contentOf(outside + "/sub/b.txt"), "outside");
        EXPECT_FALSE(QFileInfo::exists(outside + "/new.txt"));
        // Just file.txt and sub may be there; hidden entries are counted too, so a leftover with a
        // dotted name would show.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
        EXPECT_EQ(QDir(outside + "/sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        if (c.result) {
            // isSymLink() looks at the path itself, not at what it points to, so it tells a
            // replaced link from one that was kept.
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            if (c.folderSource) {
                EXPECT_EQ(contentOf(target + "/file.txt"), "copy");
                EXPECT_EQ(contentOf(target + "/sub/b.txt"), "copy");
            } else {
                EXPECT_EQ(contentOf(target), "copy");
            }
        } else {
            EXPECT_TRUE(QFileInfo(link).isSymLink());
        }
    }
}

TEST(FileSystem, RemoveFilesAndFolders) {
    const QString dir = tempDir("fs_remove");
    EXPECT_FALSE(FileSystem::remove(dir + "/missing"));

    touch(dir + "/file");
    EXPECT_TRUE(FileSystem::remove(dir + "/file"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/file"));

    const QString tree = dir + "/tree";
    ASSERT_TRUE(QDir().mkpath(tree + "/sub"));
    touch(tree + "/a");
    touch(tree + "/.h");
    touch(tree + "/sub/b");

    // Content only: the folder stays, empty.
    EXPECT_TRUE(FileSystem::remove(tree, true));
    EXPECT_TRUE(QFileInfo(tree).isDir());
    EXPECT_TRUE(QDir(tree).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    // Without recursion a folder holding a sub-folder cannot go; its files do.
    ASSERT_TRUE(QDir().mkpath(tree + "/sub"));
    touch(tree + "/a");
    // False here does not mean that nothing happened: the files are gone although the folder
    // stays.
    EXPECT_FALSE(FileSystem::remove(tree, false, false));
    EXPECT_FALSE(QFileInfo::exists(tree + "/a"));
    EXPECT_TRUE(QFileInfo(tree + "/sub").isDir());

    EXPECT_TRUE(FileSystem::remove(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
}

TEST(FileSystem, RemoveNeverFollowsALinkToAFolder) {
    const QString dir = tempDir("fs_removelink");
    const QString target = dir + "/precious";
    ASSERT_TRUE(QDir().mkpath(target));
    touch(target + "/keep");

    const QString link = dir + "/link";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    for (bool contentOnly : {true, false}) {
        // The round before removed the link, so it is made again; in the first round it still
        // stands.
        if (!QFileInfo(link).isSymLink())
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        // Even when only the content is to go, the link itself is removed. Treating it as a folder
        // would empty its target.
        EXPECT_TRUE(FileSystem::remove(link, contentOnly));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(target + "/keep"));
    }

    // Inside a tree that is emptied or removed whole, the link goes and its target stays.
    const QString tree = dir + "/tree";
    for (bool contentOnly : {true, false}) {
        // The emptied tree still exists in the second round, and mkpath() accepts that. The inner
        // link must be gone by then, or symlink() would fail on the taken name.
        ASSERT_TRUE(QDir().mkpath(tree + "/sub"));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tree + "/sub/inner").constData()), 0);
        EXPECT_TRUE(FileSystem::remove(tree, contentOnly));
        EXPECT_EQ(QFileInfo(tree).isDir(), contentOnly);
        EXPECT_TRUE(QFileInfo::exists(target + "/keep"));
    }

    // A dangling link is removed too.
    ASSERT_EQ(::symlink("/nonexistent/x", QFile::encodeName(link).constData()), 0);
    // QFileInfo::exists() says no for such a link, so a test for a missing path that relied on it
    // would make this call return false.
    EXPECT_TRUE(FileSystem::remove(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}
