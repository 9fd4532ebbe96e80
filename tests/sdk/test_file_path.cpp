/*
 * Checks the path helpers against two separate limits: 259 UTF-16 units for a whole path and 255
 * bytes of UTF-8 for a single name. The helpers that only work on strings are compared with
 * literal results, while those that look at the disk run in folders from temp_dir. The generators
 * return a path without creating it, so a test that expects a numbered name must first occupy the
 * plain one with touch. Where the byte limit matters, creatable also lets the real file system
 * judge the result.
 */
#include "KrFilePath.h"
#include "KrText.h"
#include "media_fixtures.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace corvane;
namespace fs = boost::filesystem;

namespace {

// Path limits are counted in UTF-16 units, which size() on UTF-8 doesn't give: kCjk is 1 unit but
// 3 bytes, kEmoji is 2 units but 4 bytes.
int units16(const std::string& utf8) { return static_cast<int>(utf8_to_utf16(utf8).size()); }

// ASSERT_NE leaves only this function, so after a failure the calling test goes on with the
// failure recorded.
void touch(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

// A name can be created and removed again in its folder.
bool creatable(const fs::path& path) {
    // Opening with "wb" empties an existing file and the remove below deletes it, so pass only
    // names that are still free.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    fs::remove(path);
    return true;
}

// n counts repetitions, not bytes: repeat(kCjk, 90) is 270 bytes long. Zero or a negative n gives
// an empty string.
std::string repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

const std::string kCjk = "\xE6\xBC\xA2";  // one BMP character, 3 bytes in UTF-8
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: 2 UTF-16 units, 4 bytes

}  // namespace

// Other tests here write 259 as a plain number, so a changed limit must be carried over to them as
// well.
TEST(FilePath, Limits) {
    EXPECT_EQ(max_path_length(), 259);
    EXPECT_EQ(max_selectable_path_length(), 250);
    EXPECT_EQ(recommended_max_path_length(), 50);
}

// Each replaced character gets its own underscore, so the four at the end of a\b/c?"<> become
// four. A reserved name is matched in either case and gets a leading underscore, but "CON:" no
// longer needs one once its colon is replaced.
TEST(FilePath, SafeFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"con", "_con"},   {"Clock", "_Clock"}, {"CON:", "CON_"}, {"a:b|c", "a_b_c"},
        {"a*b", "a*b"},    {"COM1", "COM1"},    {"lpt", "_lpt"},  {"a\\b/c?\"<>", "a_b_c____"},
        {"", ""},          {"\xD0\x96:", "\xD0\x96_"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.first), c.second) << c.first;
}

// Colons and question marks vanish, while slashes, angle brackets, line breaks and tabs leave a
// blank. Runs of blanks shrink to one and the ends are trimmed, so a name made only of forbidden
// characters comes out empty. Dots turn into blanks only when the flag asks for it.
TEST(FilePath, FilterInvalidSymbols) {
    struct Case {
        const char* in;
        bool dots;
        const char* out;
    };
    const Case cases[] = {
        {"a:b?c", false, "abc"},
        {"x<>y", false, "x y"},
        {"  a/b  ", false, "a b"},
        {"a.b...c", false, "a.b...c"},
        {"a.b...c", true, "a b c"},
        {"\\/*|\"<>", false, ""},
        {"line\nbreak\ttab\rret", false, "line break tab ret"},
        {"\xD0\x96:\xD0\x96", false, "\xD0\x96\xD0\x96"},
    };
    // Every case runs through the narrow and the wide overload, so the two can't drift apart.
    for (const auto& c : cases) {
        EXPECT_EQ(filter_invalid_symbols(std::string(c.in), c.dots), c.out) << c.in;
        EXPECT_EQ(filter_invalid_symbols(utf8_to_wide(c.in), c.dots), utf8_to_wide(c.out)) << c.in;
    }
}

TEST(FilePath, ValidateDirBaseName) {
    EXPECT_EQ(validate_dir_base_name(std::wstring(150, L'a')), std::wstring(100, L'a'));
    // The 100th character is a blank: trimmed away after the cut.
    EXPECT_EQ(validate_dir_base_name(std::wstring(99, L'a') + L" bbb"), std::wstring(99, L'a'));
    // Dots become blanks here without any flag, and the outer blanks are trimmed.
    EXPECT_EQ(validate_dir_base_name(L" a.b "), L"a b");
    // CJK: the cut also keeps the name within 255 bytes of UTF-8 (85 characters).
    const std::wstring cjk = validate_dir_base_name(utf8_to_wide(repeat(kCjk, 150)));
    // 85 characters of 3 bytes make exactly 255 bytes, so here the byte limit cuts before the
    // limit of 100 units does.
    EXPECT_EQ(cjk, utf8_to_wide(repeat(kCjk, 85)));
    // Astral characters count two units and are never split.
    const std::wstring emoji = validate_dir_base_name(utf8_to_wide("a" + repeat(kEmoji, 60)));
    // 1 + 49 * 2 = 99 units; a fiftieth emoji would make 101, so it is dropped whole and one unit
    // stays unused.
    EXPECT_EQ(wide_to_utf8(emoji), "a" + repeat(kEmoji, 49));
}

TEST(FilePath, DottedExtensionAndCrop) {
    EXPECT_EQ(dotted_extension(std::string("mp3")), ".mp3");
    EXPECT_EQ(dotted_extension(std::string(".mp3")), ".mp3");
    // An empty extension gets no dot, otherwise names would end in a bare one.
    EXPECT_EQ(dotted_extension(std::string()), "");
    EXPECT_EQ(dotted_extension(std::wstring(L"ogg")), L".ogg");

    // The tilde takes one unit itself, so shortening by 2 removes 3 characters: 6 - 3 + 1 = 4.
    EXPECT_EQ(crop_base_name(L"abcdef", 2), L"abc~");
    // Shortening by 5 would leave nothing but the tilde, so the name is returned uncropped; 4 is
    // the most that six characters can give.
    EXPECT_EQ(crop_base_name(L"abcdef", 5), L"abcdef");
    EXPECT_EQ(crop_base_name(L"abcdef", 4), L"a~");
    EXPECT_EQ(crop_base_name(L"abcdef", 0), L"abcdef");
    EXPECT_EQ(crop_base_name(L"abcdef", -3), L"abcdef");
    // A two-unit character goes whole: the result is at least the asked units shorter.
    const std::wstring astral = utf8_to_wide("ab" + kEmoji);
    EXPECT_EQ(crop_base_name(astral, 1), L"ab~");
}

TEST(FilePath, AppendExtensionKeepsTheLimit) {
    const std::string dir = "/tmp/";
    const fs::path p257(dir + std::string(257 - dir.size(), 'n'));
    ASSERT_EQ(units16(p257.string()), 257);
    // The excess is counted on the extension as given, before the dot.
    const fs::path r1 = append_extension(p257, L"mp3");
    // 257 + 3 = 260 is one over the limit, so the name is cropped by one to 256 units, and ".mp3"
    // with its dot then brings the path to 260.
    EXPECT_EQ(units16(r1.string()), 260);
    EXPECT_EQ(r1.extension().string(), ".mp3");
    EXPECT_NE(r1.stem().string().find('~'), std::string::npos);
    // With the dot given, 257 + 4 = 261 is two over: cropped to 255, plus 4 makes 259.
    EXPECT_EQ(units16(append_extension(p257, L".mp3").string()), 259);
    // Short paths keep their own extension; e is appended.
    EXPECT_EQ(append_extension("/d/a.b", L"mp3").string(), "/d/a.b.mp3");
    EXPECT_EQ(append_extension("/d/a", L"").string(), "/d/a");
}

TEST(FilePath, AppendExtensionKeepsNamesWithin255Bytes) {
    const fs::path dir = tralume::test::temp_dir("fp_bytes");
    // 90 CJK characters are far below 259 units, but 270 bytes.
    const fs::path result = append_extension(dir / repeat(kCjk, 90), L"mp3");
    EXPECT_LE(result.filename().string().size(), 255u);
    EXPECT_EQ(result.extension().string(), ".mp3");
    EXPECT_TRUE(creatable(result));
}

TEST(FilePath, GenerateFileName) {
    const boost::wregex model(L"[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}");
    const boost::wregex with_part(L"[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}\\.part");
    EXPECT_TRUE(boost::regex_match(generate_file_name(""), model));
    EXPECT_TRUE(boost::regex_match(generate_file_name(".part"), with_part));
    EXPECT_TRUE(boost::regex_match(generate_file_name("part"), with_part));
    // The call gets no folder in which to look for taken names, so only the difference between two
    // results keeps files apart.
    EXPECT_NE(generate_file_name(""), generate_file_name(""));
}

TEST(FilePath, PartFileBesideTheTarget) {
    const fs::path target = "/downloads/a?b.zip";
    const fs::path part = generate_part_file_path(target);
    EXPECT_EQ(part.parent_path(), fs::path("/downloads"));
    // The target's filtered name stays in front with its extension, as in
    // ab.zip.0123-4567-89ab-cdef.part.
    EXPECT_TRUE(boost::regex_match(part.filename().string(),
                                   boost::regex("ab\\.zip\\.[0-9a-f]{4}(-[0-9a-f]{4}){3}\\.part")))
        << part;
    EXPECT_FALSE(path_exists(part));  // nothing is created beside the target
}

// The length of the whole path does not matter on Linux; only the name must fit the folder's
// file system, so a long name is shortened and the partial file still lies beside its target.
TEST(FilePath, PartFileStaysBesideALongTarget) {
    const boost::regex random_part(".*\\.[0-9a-f]{4}(-[0-9a-f]{4}){3}\\.part");
    // The folder alone takes 253 units, so even "file.zip" passes 259 in total and must still keep
    // its place.
    const fs::path deep = fs::path("/nonexistent") / std::string(240, 'd');
    // The random ending adds 25 bytes: "file.zip" grows to 33 and fits, while the 254-byte name
    // would reach 279 and has to be cut.
    for (const fs::path& target : {deep / "file.zip", deep / (std::string(250, 'n') + ".zip")}) {
        const fs::path part = generate_part_file_path(target);
        EXPECT_EQ(part.parent_path(), deep);
        EXPECT_LE(part.filename().string().size(), 255u);
        EXPECT_TRUE(boost::regex_match(part.filename().string(), random_part)) << part;
        EXPECT_EQ(part.filename().string().substr(0, 8), target.filename().string().substr(0, 8));
    }
}

TEST(FilePath, UniqueFilePathNumbersTakenNames) {
    const fs::path dir = tralume::test::temp_dir("fp_unique");
    EXPECT_EQ(generate_unique_file_path(dir, std::string("x"), std::string("mp3")), dir / "x.mp3");
    touch(dir / "x.mp3");
    // Numbering starts at 2, since the plain name counts as the first.
    EXPECT_EQ(generate_unique_file_path(dir, std::string("x"), std::string("mp3")), dir / "x (2).mp3");
    touch(dir / "x (2).mp3");
    EXPECT_EQ(generate_unique_file_path(dir, std::wstring(L"x"), std::wstring(L".mp3")),
              dir / "x (3).mp3");
    // Forbidden characters are filtered from the name before the test.
    EXPECT_EQ(generate_unique_file_path(dir, std::string("a:b?"), std::string("mp3")), dir / "ab.mp3");
    // A dangling symbolic link occupies its name.
    fs::create_symlink(dir / "nowhere", dir / "link.mp3");
    // An existence check that follows links would find no target and wrongly report link.mp3 as
    // free.
    EXPECT_EQ(generate_unique_file_path(dir, std::string("link"), std::string("mp3")),
              dir / "link (2).mp3");
}

TEST(FilePath, UniqueFilePathExhausted) {
    const fs::path dir = tralume::test::temp_dir("fp_full");
    touch(dir / "x.mp3");
    for (int k = 2; k <= 9999; ++k) touch(dir / ("x (" + std::to_string(k) + ").mp3"));
    // The plain name and the numbers 2 to 9999 are all taken; the search then gives up with an
    // empty path, which callers must test for.
    EXPECT_TRUE(generate_unique_file_path(dir, std::string("x"), std::string("mp3")).empty());
}

TEST(FilePath, UniqueFilePathWithoutAUsableName) {
    const fs::path dir = tralume::test::temp_dir("fp_random");
    const boost::regex random_mp3("[0-9a-f]{4}(-[0-9a-f]{4}){3}\\.mp3");
    // Each of these is empty after filtering: the question marks and colons vanish, and the slash
    // becomes a blank that is trimmed.
    for (const char* name : {"", "???", "::", " / "}) {
        const fs::path p = generate_unique_file_path(dir, std::string(name), std::string("mp3"));
        // Never ".mp3" beside the folder: a random name inside it.
        EXPECT_EQ(p.parent_path(), dir) << name;
        EXPECT_TRUE(boost::regex_match(p.filename().string(), random_mp3)) << name << " -> " << p;
    }
}

TEST(FilePath, UniqueFilePathLongTitlesStayCreatable) {
    const fs::path dir = tralume::test::temp_dir("fp_long");
    const int dir_units = units16(dir.string());
    for (const std::string& title :
         {repeat(kCjk, 300), repeat("\xD0\x96", 300), repeat("a", 300), repeat(kEmoji, 150)}) {
        const fs::path first = generate_unique_file_path(dir, title, std::string("mp3"));
        EXPECT_LE(first.filename().string().size(), 255u);
        EXPECT_LE(units16(first.string()), 259);
        EXPECT_GT(units16(first.string()), dir_units + 10);  // most of the room is used
        EXPECT_EQ(first.extension().string(), ".mp3");
        // The first name must exist on disk, or the next call would return it again instead of a
        // numbered one.
        touch(first);
        // The numbered variant keeps the same limits, its extension counted.
        const fs::path second = generate_unique_file_path(dir, title, std::string("mp3"));
        EXPECT_NE(second, first);
        // The title has to give way for the number: cutting the finished name at its end would
        // lose " (2)" or the extension.
        EXPECT_NE(second.filename().string().find(" (2).mp3"), std::string::npos) << second;
        EXPECT_LE(second.filename().string().size(), 255u);
        EXPECT_LE(units16(second.string()), 259);
        EXPECT_TRUE(creatable(second)) << second;
    }
}

TEST(FilePath, CountExtraSymbols) {
    EXPECT_EQ(count_extra_symbols("/d", std::list<std::string>{}), 0);
    EXPECT_EQ(count_extra_symbols("/d", std::list<std::string>{"a", "b"}), 0);
    // "/d/" is 3 units: 260 - 3 = 257 gives 260 units, one over.
    EXPECT_EQ(count_extra_symbols("/d", std::list<std::string>{"a", std::string(257, 'x')}), 1);
    // 128 characters of two units plus the 3 of "/d/" make exactly 259, which still fits.
    EXPECT_EQ(count_extra_symbols("/d", std::list<std::wstring>{std::wstring(128, wchar_t(0x1F600))}),
              0);
    // 130 * 2 + 3 = 263, four units over.
    EXPECT_EQ(count_extra_symbols("/d", std::list<std::wstring>{std::wstring(130, wchar_t(0x1F600))}),
              4);
}

TEST(FilePath, PathExists) {
    const fs::path dir = tralume::test::temp_dir("fp_exists");
    touch(dir / "f");
    EXPECT_TRUE(path_exists(dir));
    EXPECT_TRUE(path_exists(dir / "f"));
    EXPECT_FALSE(path_exists(dir / "missing"));
    // A path that leads through a regular file makes the system report an error other than a
    // missing entry; it must still read as false.
    EXPECT_FALSE(path_exists(dir / "f" / "below-a-file"));
    EXPECT_FALSE(path_exists(""));
    EXPECT_FALSE(path_exists("/nonexistent-root/x"));
}
