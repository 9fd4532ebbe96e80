/*
 * Runs extractZipArchive end to end on archives built on the spot and checks the return code, the
 * calls made to the delegate and what lies on disk. Archives come from a generated Python script
 * or, for names zipfile can't produce, from minizip's writer. A recorder passed as the delegate
 * gathers progress values, error messages and cancel queries, and can ask for a cancel at a chosen
 * query. The tests pin the codes: 0 for a finished run, 2 for damaged data, 3 for an entry that is
 * refused or can't be created, 4 for input that is no zip and 5 for a cancel.
 */
#include "KrZip.h"
#include "archive_test_support.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <unistd.h>

#include <string>
#include <vector>

using corvane::minizipcxx::extractZipArchive;
using corvane::minizipcxx::UnzipDelegate;
using namespace tralume::test;

namespace {

using Recorder = ExtractRecorder<UnzipDelegate>;

// Writes a zip with Python's zipfile: `body` adds entries to the open ZipFile `z`; `after`
// runs once it is closed, with the archive's bytes in `data` (written back afterwards).
std::string make_zip(const std::string& dir, const std::string& body, const std::string& after = "") {
    // The names are fixed, so a second call with the same folder replaces the earlier archive; a
    // test that needs two archives at once must pass two folders.
    const std::string path = dir + "/fixture.zip";
    const std::string script = dir + "/make_zip.py";
    // `body` and `after` are pasted in at the top level of the script, so they must be unindented
    // Python. `after` may rebind `data`; with an empty `after` the same bytes are written back.
    write_file(script, "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n" +
                           body + "\nz.close()\n"
                           "data = open(sys.argv[1], 'rb').read()\n" +
                           after + "\nopen(sys.argv[1], 'wb').write(data)\n");
    int status = -1;
    // Folding stderr into the captured output puts a Python traceback into the failure message
    // below.
    const std::string out = run_capture("python3 " + shell_quote(script) + " " + shell_quote(path) + " 2>&1", &status);
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
    // After a failed script the path is still returned and the test goes on.
    EXPECT_EQ(status, 0) << out;
    return path;
}

TEST(ZipExtraction, ThreeFilesReportProgressAndLandOnDisk) {
    const std::string dir = temp_dir("zip");
    // dir/b.txt has no folder entry: its folder is made on the way.
    const std::string zip = make_zip(dir, "z.writestr('a.txt', 'alpha')\n"
                                          "z.writestr('dir/b.txt', 'beta' * 5000)\n"
                                          "z.writestr('c.bin', bytes(range(256)))\n");
    // The folder is not created here, so the extraction has to make it as well.
    const std::string out = dir + "/out";
    Recorder r;
    ASSERT_EQ(extractZipArchive(r, zip, out), 0);
    EXPECT_TRUE(r.errors.empty());
    // Three entries give four values: entry i, counted from 0, reports i * 100 / 3, and a closing
    // 100 follows the last one. The size is asserted first because the lines below index the
    // vector.
    ASSERT_EQ(r.progresses.size(), 4u);
    EXPECT_DOUBLE_EQ(r.progresses[0], 0.0);
    EXPECT_DOUBLE_EQ(r.progresses[1], 100.0 / 3);
    EXPECT_DOUBLE_EQ(r.progresses[2], 200.0 / 3);
    EXPECT_DOUBLE_EQ(r.progresses[3], 100.0);
    // One query per entry; the closing 100 brings no further one.
    EXPECT_EQ(r.cancel_queries, 3);
    EXPECT_EQ(read_file(out + "/a.txt"), "alpha");
    std::string beta;
    for (int i = 0; i < 5000; ++i) beta += "beta";
    EXPECT_EQ(read_file(out + "/dir/b.txt"), beta);
    std::string bytes;
    // All 256 byte values, among them NUL and both line-end characters, would expose content
    // handled as a C string or as text.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    EXPECT_EQ(read_file(out + "/c.bin"), bytes);
}

TEST(ZipExtraction, EmptyArchiveCallsNothing) {
    const std::string dir = temp_dir("zip");
    // The bare end record, with and without a comment, and after a prefix (a stub).
    for (const std::string& after : {std::string(""), std::string("data = data[:-2] + b'\\x05\\x00hello'"),
                                     std::string("data = b'STUB' * 4 + data")}) {
        // An end record closes with a two-byte little-endian comment length. The second variant
        // swaps its 00 00 for 05 00 and adds the five bytes of "hello". The third puts 16 bytes in
        // front, so the offset stored in the record no longer matches the position in the file.
        const std::string zip = make_zip(dir, "", after);
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, zip, dir + "/out"), 0) << after;
        // Without entries there isn't even a closing 100, so a caller can't wait for that value as
        // the sign of the end.
        EXPECT_TRUE(r.progresses.empty());
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.cancel_queries, 0);
    }
}

TEST(ZipExtraction, WhatIsNoZipGivesFourSilently) {
    const std::string dir = temp_dir("zip");
    write_file(dir + "/plain.txt", "this is not a zip archive, only text\n");
    write_file(dir + "/empty.zip", "");
    // Text, a file of zero bytes, a path that doesn't exist and a folder all end in the same code,
    // with no message to tell them apart.
    for (const std::string& path : {dir + "/plain.txt", dir + "/empty.zip", dir + "/missing.zip", dir}) {
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, path, dir + "/out"), 4) << path;
        EXPECT_TRUE(r.errors.empty()) << path;
        EXPECT_TRUE(r.progresses.empty()) << path;
    }
    // The destination is not created before the archive has been opened, so a failed open leaves
    // nothing behind.
    EXPECT_FALSE(exists(dir + "/out"));
}

TEST(ZipExtraction, CancelStopsAfterTheAskingEntry) {
    const std::string dir = temp_dir("zip");
    const std::string zip = make_zip(dir, "for n in 'abc': z.writestr(n + '.txt', n)\n");
    {
        Recorder r;
        // The first query comes once a.txt is written and its 0.0 is reported. That is why the
        // file stays, one progress value is recorded and b.txt is never begun.
        r.cancel_at = 1;
        EXPECT_EQ(extractZipArchive(r, zip, dir + "/first"), 5);
        EXPECT_EQ(r.progresses, std::vector<double>{0.0});
        EXPECT_TRUE(exists(dir + "/first/a.txt"));
        EXPECT_FALSE(exists(dir + "/first/b.txt"));
    }
    {
        Recorder r;
        r.cancel_at = 3;  // after the last file: no closing 100
        // All three files are on disk by now, yet the answer to the last query still counts: the
        // result is 5, not 0. The last value reported is 200 / 3, about 66.7.
        EXPECT_EQ(extractZipArchive(r, zip, dir + "/last"), 5);
        ASSERT_EQ(r.progresses.size(), 3u);
        EXPECT_LT(r.progresses.back(), 100.0);
        EXPECT_TRUE(exists(dir + "/last/c.txt"));
    }
}

TEST(ZipExtraction, FolderEntriesAndExistingFolders) {
    const std::string dir = temp_dir("zip");
    // A name ending in a slash is a folder entry. Here d/ meets a folder made beforehand, while
    // d/e/ has to be created.
    const std::string zip = make_zip(dir, "z.writestr('d/', '')\n"
                                          "z.writestr('d/e/', '')\n"
                                          "z.writestr('d/e/f.txt', 'f')\n");
    const std::string out = dir + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((out + "/d").c_str(), 0755), 0);  // already there: no error
    Recorder r;
    EXPECT_EQ(extractZipArchive(r, zip, out), 0);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(read_file(out + "/d/e/f.txt"), "f");
}

TEST(ZipExtraction, NamesDecodeAsUtf8OrCodePage437) {
    // Each placeholder is replaced by as many bytes as it had, so the lengths and offsets stored
    // in the archive stay right, and the replacement reaches both the local header and the central
    // directory. The four cp names take 32 bytes each: i = 1 covers 0xA0 to 0xBF, and together
    // they cover 0x80 to 0xFF.
    const std::string dir = temp_dir("zip");
    // Names without the UTF-8 flag are patched in after writing: zipfile would flag them.
    const std::string zip = make_zip(
        dir,
        "z.writestr('caf\\u00e9.txt', 'utf8')\n"
        "for i in range(4): z.writestr('cp%d_' % i + 'X' * 32, str(i))\n"
        "z.writestr('bad_UUU.txt', 'bad')\n",
        "for i in range(4):\n"
        "    data = data.replace(('cp%d_' % i + 'X' * 32).encode(), ('cp%d_' % i).encode() + bytes(range(0x80 + 32 * i, 0xa0 + 32 * i)))\n"
        "data = data.replace(b'bad_UUU', b'bad_\\xe9\\xe9\\xe9')\n"
        "import os\n"
        "for i in range(4):\n"
        "    n = 'cp%d_' % i + bytes(range(0x80 + 32 * i, 0xa0 + 32 * i)).decode('cp437')\n"
        "    open(os.path.join(os.path.dirname(sys.argv[1]), 'expected%d' % i), 'w', encoding='utf-8').write(n)\n");
    const std::string out = dir + "/out";
    Recorder r;
    ASSERT_EQ(extractZipArchive(r, zip, out), 0);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(read_file(out + "/caf\xc3\xa9.txt"), "utf8");
    for (int i = 0; i < 4; ++i) {
        // The expected name comes from Python's own cp437 codec, written as UTF-8 beside the
        // archive, so the decoder is checked against a separate table.
        const std::string name = read_file(dir + "/expected" + std::to_string(i));
        EXPECT_EQ(read_file(out + "/" + name), std::to_string(i)) << name;
    }
    // 0xE9 is Θ in code page 437, not a broken UTF-8 lead byte.
    EXPECT_EQ(read_file(out + "/bad_\xce\x98\xce\x98\xce\x98.txt"), "bad");
}

// The archive's bits, read and write for owner and group unless read-only, within the
// umask, and never writable by others.
TEST(ZipExtraction, PermissionsFollowTheArchiveWithinTheUmask) {
    struct Case {
        const char* name;
        // The zip external attributes: Unix mode in the upper 16 bits, DOS flags in the low byte,
        // where 1 is read-only. zipfile puts in a mode of its own when the value is 0, so the row
        // without Unix bits has to carry a DOS flag.
        unsigned long attributes;
        mode_t expected[3];  // under the umasks 022, 000 and 077
    };
    const mode_t umasks[] = {022, 0, 077};
    // private.txt shows the rule: 0600 is widened to 0660, and the umask then takes its share,
    // giving 0640 under 022, 0660 under 000 and 0600 under 077. A read-only entry is not widened,
    // so 0444 stays 0444 under 022.
    const Case cases[] = {
        {"windows.txt", 0x20, {0640, 0660, 0600}},  // no Unix bits
        {"readonly.txt", (0444ul << 16) | 1, {0444, 0444, 0400}},
        {"script.sh", 0755ul << 16, {0755, 0775, 0700}},
        {"private.txt", 0600ul << 16, {0640, 0660, 0600}},
        {"setuid", (0104755ul << 16), {0755, 0775, 0700}},  // never setuid
        {"dosreadonly.txt", 0x21, {0440, 0440, 0400}},
        {"everyone", 0777ul << 16, {0755, 0775, 0700}},     // never writable by others
        {"shared.txt", 0666ul << 16, {0644, 0664, 0600}},
    };
    for (int u = 0; u < 3; ++u) {
        // A new folder per umask, so that a file from the round before can't be mistaken for this
        // round's.
        const std::string dir = temp_dir("zip");
        std::string body;
        for (const Case& c : cases)
            body += "i = zipfile.ZipInfo('" + std::string(c.name) + "'); i.external_attr = " +
                    std::to_string(c.attributes) + "; z.writestr(i, 'x')\n";
        const std::string zip = make_zip(dir, body);
        Recorder r;
        {
            // The umask belongs to the whole process; the block confines the change to the
            // extraction and keeps it off the next round's fixtures.
            scoped_umask mask(umasks[u]);
            ASSERT_EQ(extractZipArchive(r, zip, dir + "/out"), 0);
        }
        EXPECT_TRUE(r.errors.empty());
        for (const Case& c : cases)
            EXPECT_EQ(mode_of(dir + "/out/" + c.name), c.expected[u]) << c.name << " umask 0" << std::oct << umasks[u];
    }
}

TEST(ZipExtraction, DamagedDataFailsTheEntryAndKeepsEarlierOnes) {
    struct Case {
        const char* method;
        const char* message;  // empty: any minizip message
    };
    const Case cases[] = {
        // Stored data reads fine; only the CRC, checked when the entry closes, can tell.
        {"zipfile.ZIP_STORED", "error -105 with zipfile in unzCloseCurrentFile"},
        {"zipfile.ZIP_DEFLATED", ""},
    };
    for (const Case& c : cases) {
        const std::string dir = temp_dir("zip");
        // Seeding by index makes the contents repeatable. Eight letters need about 3 bits each, so
        // 30000 of them still deflate to some 11 KB, and 100 bytes past the name lies well inside
        // the data. Flipping 0x40 changes no length; in stored data it turns an 'a' (0x61) into
        // '!' (0x21).
        const std::string zip = make_zip(
            dir,
            std::string("import random\n"
                        "for i in range(5): z.writestr('f%d.bin' % i, "
                        "bytes(random.Random(i).choices(b'abcdefgh', k=30000)), compress_type=") +
                c.method + ")\n",
            // The first occurrence is the local header; the entry's data follows its name.
            "at = data.index(b'f2.bin') + len('f2.bin') + 100\n"
            "data = data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]\n");
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, zip, dir + "/out"), 2) << c.method;
        ASSERT_EQ(r.errors.size(), 1u) << c.method;
        // Where inflate trips over the flipped bit depends on the compressed stream, so for
        // deflate just the start of the message is compared.
        if (*c.message)
            EXPECT_EQ(r.errors[0], c.message);
        else
            EXPECT_EQ(r.errors[0].rfind("error -", 0), 0u) << r.errors[0];
        // Two values, for f0 and f1: an entry reports its progress after it has been extracted, so
        // the failing f2 adds none.
        EXPECT_EQ(r.progresses.size(), 2u) << c.method;
        EXPECT_TRUE(exists(dir + "/out/f0.bin"));
        EXPECT_TRUE(exists(dir + "/out/f1.bin"));
        EXPECT_TRUE(exists(dir + "/out/f2.bin"));  // as far as it was written
        EXPECT_FALSE(exists(dir + "/out/f3.bin"));
    }
}

TEST(ZipExtraction, EntriesNeverLeaveTheDestination) {
    const std::string dir = temp_dir("zip");
    const std::string outside = dir + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    // Climbing directly, climbing by way of a subfolder, climbing with a backslash, and two
    // absolute paths, one to a folder that exists and one to the root.
    const std::string names[] = {"../evil", "a/../../evil", "..\\evil", outside + "/evil",
                                 "/" + std::string("evil_abs")};
    for (const std::string& name : names) {
        const std::string sub = temp_dir("zipslip");
        // The raw Python literal keeps the backslash in the name as it is. ok.txt comes first to
        // show that entries before the refused one stay.
        const std::string zip = make_zip(sub, "z.writestr('ok.txt', 'ok')\nz.writestr(" +
                                                  std::string("r'") + name + "', 'evil')\n");
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, zip, sub + "/out"), 3) << name;
        ASSERT_EQ(r.errors.size(), 1u) << name;
        EXPECT_NE(r.errors[0].find("unsafe entry name"), std::string::npos) << r.errors[0];
        EXPECT_TRUE(exists(sub + "/out/ok.txt"));
        // Where the climbing names would land: from sub/out, both ../evil and a/../../evil resolve
        // to sub/evil.
        EXPECT_FALSE(exists(sub + "/evil")) << name;
        EXPECT_FALSE(exists(outside + "/evil")) << name;
        EXPECT_FALSE(exists("/evil_abs"));
    }
}

TEST(ZipExtraction, LinksAreNeitherMadeNorFollowed) {
    const std::string dir = temp_dir("zip");
    const std::string outside = dir + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    write_file(outside + "/keep.txt", "untouched");
    const std::string out = dir + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    // Both links are in the destination before any extraction: one stands where an entry needs a
    // folder, the other where an entry needs a file.
    ASSERT_EQ(::symlink(outside.c_str(), (out + "/planted").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (out + "/file.txt").c_str()), 0);

    struct Case {
        std::string body;
        int result;
        // Compared as a prefix, since the rest of the message is left open; empty means that no
        // error may be reported.
        std::string message_start;
    };
    const Case cases[] = {
        // A link entry is skipped; the file after it lands in a real folder.
        {"i = zipfile.ZipInfo('lnk'); i.external_attr = 0o120777 << 16; z.writestr(i, '" + outside +
             "')\nz.writestr('lnk/x.txt', 'x')\n",
         0, ""},
        {"z.writestr('planted/keep.txt', 'evil')\n", 3, "can't create directory '" + out + "/planted'"},
        {"z.writestr('planted/', '')\n", 3, "can't create directory '" + out + "/planted'"},
        {"z.writestr('file.txt', 'evil')\n", 3, "can't create file '" + out + "/file.txt'"},
    };
    for (const Case& c : cases) {
        // Just the archive gets a new folder. All cases extract into the same `out`, so the
        // planted links and the results of earlier cases remain for the checks at the end.
        const std::string zip = make_zip(temp_dir("ziplink"), c.body);
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, zip, out), c.result) << c.body;
        if (c.message_start.empty()) {
            EXPECT_TRUE(r.errors.empty());
        } else {
            ASSERT_EQ(r.errors.size(), 1u);
            EXPECT_EQ(r.errors[0].rfind(c.message_start, 0), 0u) << r.errors[0];
        }
    }
    struct stat st;
    // lstat, because stat would follow a link to the outside folder and report a directory too.
    ASSERT_EQ(::lstat((out + "/lnk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(read_file(out + "/lnk/x.txt"), "x");
    EXPECT_EQ(read_file(outside + "/keep.txt"), "untouched");
    // x.txt would turn up here if lnk had been made as a link and then followed.
    EXPECT_FALSE(exists(outside + "/x.txt"));
}

TEST(ZipExtraction, OutputThatCannotBeCreated) {
    const std::string dir = temp_dir("zip");
    const std::string out = dir + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    // "plain" is a file where two cases need a folder; "taken" is a folder where the third needs a
    // file.
    write_file(out + "/plain", "a file where a folder is wanted");
    ASSERT_EQ(::mkdir((out + "/taken").c_str(), 0755), 0);
    struct Case {
        const char* body;
        // Used as a printf format with `out` as its one argument, so it needs exactly one %s and
        // no other percent sign. system:20 is ENOTDIR on Linux.
        const char* message;
    };
    const Case cases[] = {
        {"z.writestr('plain/inner.txt', 'x')\n", "can't create directory '%s/plain', error: system:20"},
        {"z.writestr('plain/', '')\n", "can't create directory '%s/plain', error: system:20"},
        {"z.writestr('taken', 'x')\n", "can't create file '%s/taken'"},
    };
    for (const Case& c : cases) {
        const std::string zip = make_zip(temp_dir("zipfail"), c.body);
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, zip, out), 3) << c.body;
        char expected[512];
        std::snprintf(expected, sizeof expected, c.message, out.c_str());
        // The whole text is compared: for "taken" the message ends at the quote, without an error
        // code.
        EXPECT_EQ(r.errors, std::vector<std::string>{expected});
    }
}

// Names zipfile cannot write: made with minizip's own writer.
void write_raw_zip(const std::string& path, const std::vector<std::string>& names) {
    // A failed ASSERT leaves this helper but not the test that called it, which then carries on
    // with an incomplete archive.
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const std::string& name : names) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, "data", 4), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // Closing writes the central directory, without which the file can't be read as a zip.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

TEST(ZipExtraction, EmptyAndOverlongNames) {
    const std::string dir = temp_dir("zip");
    {
        // An empty name names nothing: it is skipped and the rest goes on.
        write_raw_zip(dir + "/empty.zip", {"", "./", "after.txt"});
        Recorder r;
        EXPECT_EQ(extractZipArchive(r, dir + "/empty.zip", dir + "/out1"), 0);
        EXPECT_TRUE(r.errors.empty());
        // Three entries and the closing 100: entries that are skipped still count towards
        // progress.
        EXPECT_EQ(r.progresses.size(), 4u);
        EXPECT_EQ(read_file(dir + "/out1/after.txt"), "data");
    }
    // 1023 bytes is the longest name accepted here and 1024 the shortest refused; 1500 lies well
    // past the limit.
    for (const std::size_t length : {1023u, 1024u, 1500u}) {
        // Folders of 200 bytes keep every component within the file system's limit.
        std::string name;
        // For 1023 this adds five folders, 1000 bytes, and leaves 23 for the file name. The strict
        // comparison leaves between 1 and 200 bytes, so the name never ends in a slash.
        while (name.size() + 200 < length)
            name += std::string(199, 'n') + "/";
        name += std::string(length - name.size(), 'n');
        const std::string zip = dir + "/long" + std::to_string(length) + ".zip";
        write_raw_zip(zip, {name});
        Recorder r;
        const int result = extractZipArchive(r, zip, dir + "/out" + std::to_string(length));
        if (length < 1024) {
            EXPECT_EQ(result, 0) << (r.errors.empty() ? "" : r.errors[0]);
            EXPECT_EQ(read_file(dir + "/out" + std::to_string(length) + "/" + name), "data");
        } else {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(r.errors, std::vector<std::string>{"entry name of " + std::to_string(length) +
                                                         " bytes is too long"});
        }
    }
}

}  // namespace

namespace {

TEST(ZipExtraction, LimitsBoundEntriesAndBytes) {
    const std::string dir = temp_dir("zip-limits");
    // Unpacked, the entries come to 1000 + 4194304 + 1 bytes, while the zeros deflate to a few
    // kilobytes: the size of the archive says little about what it writes.
    const std::string zip = make_zip(dir, "z.writestr('small.txt', 'x' * 1000)\n"
                                          "z.writestr('zeros.bin', bytes(4 * 1024 * 1024))\n"
                                          "z.writestr('last.txt', 'y')\n");
    // The shared check does not call the zip code itself; the lambda runs one extraction with the
    // recorder, destination and limits it is handed.
    check_extraction_limits<Recorder, corvane::ExtractLimits>(
        dir, 7, [&](Recorder& r, const std::string& out, const corvane::ExtractLimits& limits) {
            return extractZipArchive(r, zip, out, limits);
        });
}

}  // namespace
