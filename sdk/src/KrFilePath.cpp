#include "KrFilePath.h"

#include "KrFileOpen.h"
#include "KrText.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <cerrno>
#include <limits>
#include <locale>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace corvane {
namespace {

// Longest file or folder name, in bytes, that Linux file systems accept.
const int kMaxNameBytes = 255;

int utf16_units(wchar_t c) { return static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1; }

int utf8_bytes(wchar_t c) {
    const uint32_t v = static_cast<uint32_t>(c);
    return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

int utf16_length(const std::wstring& text) {
    int n = 0;
    for (wchar_t c : text) n += utf16_units(c);
    return n;
}

int utf8_length(const std::wstring& text) {
    int n = 0;
    for (wchar_t c : text) n += utf8_bytes(c);
    return n;
}

// UTF-16 length of UTF-8 text: one unit per sequence start, two for four-byte sequences.
int utf16_length(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

int utf16_length(const fs::path& path) { return utf16_length(path.string()); }

const std::wstring& crop_marker() {
    static const std::wstring marker(L"~");
    return marker;
}

// Drops whole characters from the end of base until it is at least extra_units UTF-16 units
// and extra_bytes UTF-8 bytes shorter with the crop marker appended. Unchanged when nothing
// needs cropping or when nothing of the name would be left.
std::wstring crop_to_fit(std::wstring base, int extra_units, int extra_bytes) {
    if (extra_units <= 0 && extra_bytes <= 0) return base;
    const int marker_units = utf16_length(crop_marker());
    const int marker_bytes = utf8_length(crop_marker());
    int removed_units = 0;
    int removed_bytes = 0;
    size_t keep = base.size();
    while (keep > 0 && (removed_units < extra_units + marker_units ||
                        removed_bytes < extra_bytes + marker_bytes)) {
        --keep;
        removed_units += utf16_units(base[keep]);
        removed_bytes += utf8_bytes(base[keep]);
    }
    if (keep == 0) return base;
    base.resize(keep);
    return base + crop_marker();
}

// The first characters of text that fit in max_units UTF-16 units and max_bytes bytes.
std::wstring truncate_to_fit(const std::wstring& text, int max_units, int max_bytes) {
    int units = 0;
    int bytes = 0;
    size_t keep = 0;
    for (; keep < text.size(); ++keep) {
        units += utf16_units(text[keep]);
        bytes += utf8_bytes(text[keep]);
        if (units > max_units || bytes > max_bytes) break;
    }
    return text.substr(0, keep);
}

const std::string& forbidden_characters() {
    static const std::string chars("\\/:?\"<>|");
    return chars;
}

template <class String>
String dotted(String ext, typename String::value_type dot) {
    if (!ext.empty() && ext[0] != dot) ext.insert(ext.begin(), dot);
    return ext;
}

// An empty file that nobody had (see kr_create_exclusive); false when the name is taken.
bool create_exclusive(const fs::path& path) {
    const int fd = kr_create_exclusive(path.c_str(), 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw fs::filesystem_error("cannot create the partial file", path,
                                   boost::system::error_code(errno, boost::system::system_category()));
    }
    ::close(fd);
    return true;
}

// The longest name, in bytes, that the file system of `folder` takes (the usual 255 when it
// cannot be asked, as for a folder that does not exist yet).
int name_limit(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 && limit < kMaxNameBytes ? static_cast<int>(limit) : kMaxNameBytes;
}

}  // namespace

int max_path_length() { return 259; }
int max_selectable_path_length() { return 250; }
int recommended_max_path_length() { return 50; }

std::wstring path_to_wide(const fs::path& path) { return utf8_to_wide(path.string()); }

fs::path wide_to_path(const std::wstring& text) { return fs::path(wide_to_utf8(text)); }

std::string safe_file_name(std::string name) {
    static const char* const reserved[] = {"CON", "PRN", "NUL", "AUX", "COM", "LPT", "CLOCK"};
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    for (const char* word : reserved) {
        const std::string upper(word);
        if (upper.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) same = ctype.toupper(name[i]) == upper[i];
        if (same) {
            name.insert(name.begin(), '_');
            break;
        }
    }
    for (char& c : name) {
        if (forbidden_characters().find(c) != std::string::npos) c = '_';
    }
    return name;
}

std::wstring filter_invalid_symbols(std::wstring name, bool replace_dots) {
    name = boost::regex_replace(name, boost::wregex(L"[:?]"), L"");
    name = boost::regex_replace(name, boost::wregex(L"[*/|\"<>\n\t\r\\\\]+"), L" ");
    if (replace_dots) name = boost::regex_replace(name, boost::wregex(L"[.]+"), L" ");
    boost::algorithm::trim(name);
    return name;
}

std::string filter_invalid_symbols(std::string name, bool replace_dots) {
    return wide_to_utf8(filter_invalid_symbols(utf8_to_wide(name), replace_dots));
}

std::wstring validate_dir_base_name(std::wstring name) {
    name = truncate_to_fit(filter_invalid_symbols(std::move(name), true), 100, kMaxNameBytes);
    boost::algorithm::trim_right(name);
    boost::algorithm::trim_left(name);
    return name;
}

std::wstring dotted_extension(std::wstring ext) { return dotted(std::move(ext), L'.'); }
std::string dotted_extension(std::string ext) { return dotted(std::move(ext), '.'); }

std::wstring crop_base_name(std::wstring base_name, int extra_symbols) {
    return crop_to_fit(std::move(base_name), extra_symbols, 0);
}

fs::path append_extension(const fs::path& file_path, const std::wstring& ext) {
    const std::wstring e = dotted_extension(ext);
    // The excess counts ext as given, before a dot is added.
    const int excess = utf16_length(file_path) + utf16_length(ext) - max_path_length();
    const std::wstring name = path_to_wide(file_path.filename());
    const int over_bytes = utf8_length(name) + utf8_length(e) - name_limit(file_path.parent_path());
    if (excess > 0 || over_bytes > 0)
        return file_path.parent_path() / wide_to_path(crop_to_fit(name, excess, over_bytes) + e);
    return fs::path(file_path.string() + wide_to_utf8(e));
}

std::wstring generate_file_name(std::string ext) {
    fs::path name = fs::unique_path("%%%%-%%%%-%%%%-%%%%");
    name.replace_extension(dotted_extension(std::move(ext)));
    return path_to_wide(name);
}

fs::path generate_part_file_path(const fs::path& target) {
    const std::wstring name = filter_invalid_symbols(path_to_wide(target.filename()), false);
    std::wstring e = L"." + generate_file_name(".part");
    // Beside the target whenever a name fits there: the name is shortened, never the folder,
    // and the length of the whole path does not matter on Linux.
    const int room = name_limit(target.parent_path()) - utf8_length(e);
    if (room > 0)
        return target.parent_path() /
               wide_to_path(truncate_to_fit(name, std::numeric_limits<int>::max(), room) + e);

    // A file system of very short names: the shared temporary folder; claim the name now.
    const fs::path in_temp = temp_directory() / wide_to_path(name);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = append_extension(in_temp, e);
        if (create_exclusive(candidate)) return candidate;
        e = L"." + generate_file_name(".part");
    }
    throw fs::filesystem_error("cannot create a unique partial file", in_temp,
                               boost::system::error_code(EEXIST, boost::system::system_category()));
}

fs::path generate_unique_file_path(const fs::path& directory, std::wstring file_name,
                                   std::wstring ext) {
    return generate_unique_file_path(directory, std::move(file_name), std::move(ext), &path_exists);
}

fs::path generate_unique_file_path(const fs::path& directory, std::wstring file_name, std::wstring ext,
                                   const std::function<bool(const fs::path&)>& taken) {
    ext = dotted_extension(std::move(ext));
    std::wstring base = filter_invalid_symbols(std::move(file_name), false);
    // A name made only of removed characters would leave ".ext" beside the folder.
    if (base.empty()) base = generate_file_name(std::string());

    // The same limit as the partial file's: a final name the folder refuses would leave a
    // finished conversion under its partial name.
    const int name_bytes = name_limit(directory);
    const fs::path first = directory / wide_to_path(base);
    fs::path candidate = append_extension(first, ext);
    if (!taken(candidate)) return candidate;

    for (int k = 2; k <= 9999; ++k) {
        const std::wstring suffix = L" (" + std::to_wstring(k) + L")";
        const int over = utf16_length(first) + utf16_length(suffix) + utf16_length(ext) -
                         max_path_length();
        const int over_bytes =
            utf8_length(base) + utf8_length(suffix) + utf8_length(ext) - name_bytes;
        candidate = directory / wide_to_path(crop_to_fit(base, over, over_bytes) + suffix + ext);
        if (!taken(candidate)) return candidate;
    }
    return fs::path();
}

fs::path generate_unique_file_path(const fs::path& directory, const std::string& file_name,
                                   const std::string& ext) {
    return generate_unique_file_path(directory, utf8_to_wide(file_name), utf8_to_wide(ext));
}

namespace {
template <class Names>
int count_extra(const fs::path& directory, const Names& names) {
    int extra = 0;
    for (const auto& name : names) {
        extra = std::max(extra, utf16_length(directory / fs::path(name)) - max_path_length());
    }
    return extra;
}
}  // namespace

int count_extra_symbols(const fs::path& directory, const std::list<std::string>& file_names) {
    return count_extra(directory, file_names);
}

int count_extra_symbols(const fs::path& directory, const std::list<std::wstring>& file_names) {
    std::list<std::string> utf8;
    for (const auto& name : file_names) utf8.push_back(wide_to_utf8(name));
    return count_extra(directory, utf8);
}

bool path_exists(const fs::path& path) {
    try {
        boost::system::error_code ec;
        const fs::file_type type = fs::symlink_status(path, ec).type();
        return type != fs::status_error && type != fs::file_not_found;
    } catch (...) {
        return false;
    }
}

fs::path temp_directory() { return fs::temp_directory_path(); }

}  // namespace corvane
