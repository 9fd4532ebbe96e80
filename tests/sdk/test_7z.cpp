/*
 * Builds small 7z archives with libarchive, unpacks them through extract7zArchive and compares the
 * outcome with the files on disk and with what a recording delegate saw. make_7z turns a list of
 * Entry values into an archive, whose bytes some tests then cut short or alter. Across the cases
 * result 0 stands for success, 1 for a cancelled run, 2 for an archive that cannot be opened or
 * decoded, and 3 for an entry that is refused or cannot be written. A test that calls the
 * extractor directly uses a fresh Recorder for each run, so its counts and messages belong to one
 * extraction.
 */
#include "Kr7z.h"
#include "archive_test_support.h"
#include "media_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

using corvane::lzmacxx::DecodeDelegate;
using corvane::lzmacxx::extract7zArchive;
using namespace tralume::test;

namespace {

using Recorder = ExtractRecorder<DecodeDelegate>;

// One archive member to be written. The helpers and the link case fill it by position, so the
// order of the fields must not change.
struct Entry {
    std::string name;
    unsigned mode;  // type and permission bits, AE_IFDIR | 0755 etc.
    std::string data;
    std::string link;  // target of a symbolic link
};

Entry dir(const std::string& name) { return {name, AE_IFDIR | 0755, "", ""}; }
Entry file(const std::string& name, const std::string& data, unsigned perm = 0644) {
    return {name, AE_IFREG | perm, data, ""};
}

// Writes a 7z archive with libarchive's writer; `compression` is its "7zip:compression" option.
std::string make_7z(const std::string& path, const std::vector<Entry>& entries,
                    const char* compression = "lzma1") {
    // The format has to be chosen before its compression option can be set, and both before the
    // file is opened. Failures are reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    struct archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", compression);
    EXPECT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_mode(entry, e.mode);
        // A target is set only for links; the other entries leave the field empty.
        if (!e.link.empty())
            archive_entry_set_symlink(entry, e.link.c_str());
        // The size belongs to the header, so it must be set before archive_write_header, and the
        // data can only follow that call.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
        if (!e.data.empty())
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing finishes the archive on disk, so it must come before a caller reads or unpacks the
    // file. Returning the path lets calls be nested in read_file.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
    return path;
}

// Counts the entries of /proc/self/fd. The total includes "." and ".." and the descriptor that
// opendir itself holds, which are the same on every call, so only the difference between two calls
// means anything.
int open_descriptors() {
    int count = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (::readdir(d))
        ++count;
    ::closedir(d);
    return count;
}

// Folders and empty files count as entries just like files with data: five entries give steps of
// 100 / 5 = 20, and the delegate is asked about cancelling once per entry.
TEST(SevenZipExtraction, FiveEntriesReportProgressAfterEach) {
    const std::string root = temp_dir("7z");
    std::string big;
    // Lines of 7 to 11 bytes add up to 208890 bytes, so one entry is far larger than the others
    // while progress still moves in equal steps.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    // "deep/er/c.txt" has no folder entry of its own.
    const std::string archive = make_7z(root + "/five.7z", {dir("a"), dir("a/b"), file("a/b/one.txt", "one"),
                                                            file("big.txt", big), file("deep/er/c.txt", "")});
    const std::string out = root + "/out";
    Recorder r;
    ASSERT_EQ(extract7zArchive(r, archive, out), 0);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.progresses, (std::vector<double>{20, 40, 60, 80, 100}));
    EXPECT_EQ(r.cancel_queries, 5);
    EXPECT_EQ(read_file(out + "/a/b/one.txt"), "one");
    EXPECT_EQ(read_file(out + "/big.txt"), big);
    EXPECT_TRUE(exists(out + "/deep/er/c.txt"));
    EXPECT_EQ(read_file(out + "/deep/er/c.txt"), "");  // an empty entry is an empty file
}

// With no entries there is no step to report, so success must come without a single progress call
// or cancel query.
TEST(SevenZipExtraction, EmptyArchiveCallsNothing) {
    const std::string root = temp_dir("7z");
    const std::string archive = make_7z(root + "/empty.7z", {});
    Recorder r;
    EXPECT_EQ(extract7zArchive(r, archive, root + "/out"), 0);
    EXPECT_TRUE(r.progresses.empty());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.cancel_queries, 0);
}

// The stop request is honoured between entries: the first file is complete and its progress
// reported, the second is not created, and a cancel does not count as an error.
TEST(SevenZipExtraction, CancelAfterTheFirstEntry) {
    const std::string root = temp_dir("7z");
    const std::string archive = make_7z(root + "/c.7z", {file("one", "1"), file("two", "2"), file("three", "3")});
    Recorder r;
    r.cancel_at = 1;
    EXPECT_EQ(extract7zArchive(r, archive, root + "/out"), 1);
    EXPECT_EQ(r.progresses.size(), 1u);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(read_file(root + "/out/one"), "1");
    EXPECT_FALSE(exists(root + "/out/two"));
}

TEST(SevenZipExtraction, ArchivesThatCannotBeRead) {
    const std::string root = temp_dir("7z");
    write_file(root + "/text.7z", "plain text, no archive signature at all\n");
    write_file(root + "/zero.7z", "");
    const std::string good = read_file(make_7z(root + "/good.7z", {file("x", "payload")}));
    // 40 bytes keep the 32-byte signature header and 8 bytes after it. The file is therefore
    // recognised as 7z but its headers cannot be read, which gives another error number than text
    // or an empty file.
    write_file(root + "/truncated.7z", good.substr(0, 40));  // signature, no headers
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {root + "/missing.7z", "Error 2 with 7z file in InFile_Open"},
        {root, "Error 21 with 7z file in InFile_Open"},
        {root + "/text.7z", "Error 17 while openning archive and reading headers in SzArEx_Open"},
        {root + "/zero.7z", "Error 17 while openning archive and reading headers in SzArEx_Open"},
        {root + "/truncated.7z", "Error 16 while openning archive and reading headers in SzArEx_Open"},
    };
    // Taken before the loop, so a handle left open by any of the five failures would raise the
    // later count.
    const int descriptors = open_descriptors();
    for (const Case& c : cases) {
        Recorder r;
        EXPECT_EQ(extract7zArchive(r, c.path, root + "/out"), 2) << c.path;
        EXPECT_EQ(r.errors, std::vector<std::string>{c.message}) << c.path;
        EXPECT_TRUE(r.progresses.empty());
    }
    EXPECT_EQ(open_descriptors(), descriptors);  // the archive was closed every time
    // An archive that fails to open must not leave even the destination folder behind.
    EXPECT_FALSE(exists(root + "/out"));
}

// One bit is flipped in the packed data while the headers stay intact, so the archive opens and
// the failure appears only when the first entry is extracted.
TEST(SevenZipExtraction, DamagedDataFailsAtItsEntry) {
    struct Case {
        const char* compression;
        const char* message;
    };
    const Case cases[] = {
        // Stored data reads fine; only the CRC can tell.
        {"store", "Error 3 while extracting in SzArEx_Extract"},
        {"lzma1", nullptr},
    };
    for (const Case& c : cases) {
        const std::string root = temp_dir("7z");
        std::string data;
        // The numbers jump about (0, 919, 838, ...) instead of counting up, which makes the text
        // less regular for the compressor.
        for (int i = 0; i < 5000; ++i) data += "data " + std::to_string(i * 7919 % 1000) + "\n";
        std::string bytes = read_file(make_7z(root + "/d.7z", {file("f.txt", data), file("g.txt", data)}, c.compression));
        // Offset 132 lies inside the packed data of f.txt, so this touches neither the signature
        // header nor the headers at the end of the archive.
        bytes[32 + 100] ^= 0x40;  // packed streams follow the 32-byte signature header
        write_file(root + "/d.7z", bytes);
        Recorder r;
        EXPECT_EQ(extract7zArchive(r, root + "/d.7z", root + "/out"), 2) << c.compression;
        ASSERT_EQ(r.errors.size(), 1u);
        // Damaged lzma1 data has no fixed error number here, so for that case only the start and
        // the end of the message are checked.
        if (c.message) {
            EXPECT_EQ(r.errors[0], c.message);
        }
        const std::string tail = " while extracting in SzArEx_Extract";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(r.errors[0].rfind("Error ", 0), 0u) << r.errors[0];
        EXPECT_EQ(r.errors[0].substr(r.errors[0].size() - tail.size()), tail);
        EXPECT_TRUE(r.progresses.empty());
    }
}

// The archive's bits within the umask, never writable by others; without bits of its own
// (0666) a file keeps the mode it was created with.
TEST(SevenZipExtraction, PermissionsFollowTheArchiveWithinTheUmask) {
    // Each expected mode is the archive's permission bits without the umask and without write for
    // others. For 0777 that gives 0755 under 022, 0775 under 000 and 0700 under 077.
    struct Case {
        const char* name;
        unsigned perm;
        mode_t expected[3];  // under the umasks 022, 000 and 077
    };
    const mode_t umasks[] = {022, 0, 077};
    const Case cases[] = {
        {"readonly.txt", 0444, {0444, 0444, 0400}},
        {"script.sh", 0755, {0755, 0755, 0700}},
        {"private.txt", 0600, {0600, 0600, 0600}},
        {"setuid", 04755, {0755, 0755, 0700}},  // never setuid
        {"shared.txt", 0664, {0644, 0664, 0600}},
        {"everyone", 0777, {0755, 0775, 0700}},  // never writable by others
        {"default.txt", 0666, {0644, 0664, 0600}},
    };
    for (int u = 0; u < 3; ++u) {
        const std::string root = temp_dir("7z");
        std::vector<Entry> entries;
        for (const Case& c : cases)
            entries.push_back(file(c.name, "x", c.perm));
        entries.push_back(dir("folder"));
        const std::string archive = make_7z(root + "/p.7z", entries);
        Recorder r;
        {
            // The umask applies to the whole process, so it is changed only around the extraction;
            // the archive and the temporary folder are made before it.
            scoped_umask mask(umasks[u]);
            ASSERT_EQ(extract7zArchive(r, archive, root + "/out"), 0);
        }
        EXPECT_TRUE(r.errors.empty());
        for (const Case& c : cases)
            EXPECT_EQ(mode_of(root + "/out/" + c.name), c.expected[u]) << c.name << " umask 0" << std::oct << umasks[u];
        EXPECT_TRUE(mode_of(root + "/out/folder") & S_IWUSR);  // folders keep default attributes
    }
}

// Covers the ways out of the destination: parent steps at the start or in the middle of a name, an
// absolute path, a symbolic link already on disk and one carried by the archive.
TEST(SevenZipExtraction, EntriesNeverLeaveTheDestination) {
    const std::string root = temp_dir("7z");
    const std::string outside = root + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    write_file(outside + "/keep.txt", "untouched");
    const std::string out = root + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    // This link leads out of the destination before extraction starts. Writing through it would
    // overwrite keep.txt, whose content is checked at the end.
    ASSERT_EQ(::symlink(outside.c_str(), (out + "/planted").c_str()), 0);

    struct Case {
        std::vector<Entry> entries;
        int result;
        std::string message;
    };
    const Case cases[] = {
        {{file("../evil", "evil")}, 3, "unsafe entry name '../evil' refused"},
        {{file("a/../../evil", "evil")}, 3, "unsafe entry name 'a/../../evil' refused"},
        {{file(outside + "/evil", "evil")}, 3, "unsafe entry name '" + outside + "/evil' refused"},
        {{dir("../evildir")}, 3, "unsafe entry name '../evildir/' refused"},
        {{file("planted/keep.txt", "evil")}, 3, "Not a directory"},  // the link is not followed
        // Link entries are skipped; the file after one lands in a real folder.
        {{{"lnk", AE_IFLNK | 0777, "", outside}, file("lnk/x.txt", "x")}, 0, ""},
    };
    // The cases share one destination, so what an earlier case leaves there is seen by the later
    // ones.
    for (const Case& c : cases) {
        Recorder r;
        const std::string archive = make_7z(temp_dir("7zslip") + "/s.7z", c.entries);
        EXPECT_EQ(extract7zArchive(r, archive, out), c.result) << c.entries[0].name;
        if (c.message.empty())
            EXPECT_TRUE(r.errors.empty());
        else
            EXPECT_EQ(r.errors, std::vector<std::string>{c.message});
    }
    EXPECT_FALSE(exists(root + "/evil"));
    EXPECT_FALSE(exists(root + "/evildir"));
    EXPECT_FALSE(exists(outside + "/evil"));
    // x.txt would turn up here if the archive's link had been created and then followed.
    EXPECT_FALSE(exists(outside + "/x.txt"));
    EXPECT_EQ(read_file(outside + "/keep.txt"), "untouched");
    struct stat st;
    // lstat looks at the name itself. stat would follow a link to the outside folder and report a
    // directory too, hiding the failure.
    ASSERT_EQ(::lstat((out + "/lnk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The destination already holds a folder where a file is wanted and a file where a folder is
// wanted. Both must end the run with one error and no progress.
TEST(SevenZipExtraction, OutputThatCannotBeCreated) {
    const std::string root = temp_dir("7z");
    const std::string out = root + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((out + "/taken").c_str(), 0755), 0);
    write_file(out + "/plain", "a file where a folder is wanted");
    struct Case {
        Entry entry;
        std::string message;
    };
    const Case cases[] = {
        // Even an empty entry must not pass when its file cannot be opened.
        {file("taken", ""), "Write file error, line 195"},
        {file("taken", "data"), "Write file error, line 195"},
        {file("plain/inner.txt", "x"), "Not a directory"},
        {dir("plain/sub"), "Not a directory"},
    };
    for (const Case& c : cases) {
        Recorder r;
        const std::string archive = make_7z(temp_dir("7zfail") + "/f.7z", {c.entry});
        EXPECT_EQ(extract7zArchive(r, archive, out), 3) << c.entry.name;
        EXPECT_EQ(r.errors, std::vector<std::string>{c.message}) << c.entry.name;
        EXPECT_TRUE(r.progresses.empty());
    }
}

TEST(SevenZipExtraction, FileHelpersTakeUtf16Paths) {
    const std::string root = temp_dir("7z");
    const std::u16string path = u"/caf\u00e9.txt";
    {
        // Widening the root byte by byte gives correct UTF-16 only while the temporary path is
        // plain ASCII. The inner block ends the handle's life, so the byte is flushed before the
        // file is read back.
        const auto file = corvane::lzmacxx::openSharedFile(std::u16string(root.begin(), root.end()) + path, "wb");
        ASSERT_TRUE(file);
        std::fputs("x", file.get());
    }
    // U+00E9 is the two bytes C3 A9 in UTF-8, the form the name must have on disk.
    EXPECT_EQ(read_file(root + "/caf\xc3\xa9.txt"), "x");
    EXPECT_EQ(corvane::lzmacxx::openFile(std::u16string(root.begin(), root.end()) + u"/none/x", "rb"), nullptr);
}

}  // namespace

namespace {

// The zeros pack into very little, so a small archive unpacks to much more. The lambda gives the
// shared limit check one way to call this extractor.
TEST(SevenZipExtraction, LimitsBoundEntriesAndBytes) {
    const std::string dir = temp_dir("7z-limits");
    const std::string archive = make_7z(dir + "/limits.7z", {file("small.txt", std::string(1000, 'x')),
                                                             file("zeros.bin", std::string(kLimitsZeros, '\0')),
                                                             file("last.txt", "y")});
    check_extraction_limits<Recorder, corvane::ExtractLimits>(
        dir, 6, [&](Recorder& r, const std::string& out, const corvane::ExtractLimits& limits) {
            return extract7zArchive(r, archive, out, limits);
        });
}

}  // namespace
