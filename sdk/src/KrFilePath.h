#pragma once
// File and folder names: sanitising, extensions, path-length limits and new names.
//
// Lengths of paths and names are counted in UTF-16 code units (the limits below), and every
// file name made here also keeps within the bytes of UTF-8 that its folder's file system takes
// (255 at most, fewer on some, such as eCryptfs). Wide strings hold code points; paths hold UTF-8.
#include "KrTextUtils.h"

#include <boost/filesystem/path.hpp>
#include <functional>
#include <list>
#include <string>

namespace corvane {

int max_path_length();             // 259: the limit every length check uses
int max_selectable_path_length();  // 250
int recommended_max_path_length(); // 50

// Reserved device names get a leading "_", the characters \ / : ? " < > | become "_".
std::string safe_file_name(std::string name);

// Removes ':' and '?', turns runs of * / | " < > \n \t \r \\ (and of dots when
// replace_dots) into one space, and trims.
std::wstring filter_invalid_symbols(std::wstring name, bool replace_dots);
std::string filter_invalid_symbols(std::string name, bool replace_dots);

// A folder name: filtered (dots too), at most 100 UTF-16 units, trimmed.
std::wstring validate_dir_base_name(std::wstring name);

// The extension with a leading "." unless it is empty or has one.
std::wstring dotted_extension(std::wstring ext);
std::string dotted_extension(std::string ext);

// base_name shortened by extra_symbols UTF-16 units, ending in "~"; unchanged when
// extra_symbols <= 0 or the name is too short to crop.
std::wstring crop_base_name(std::wstring base_name, int extra_symbols);

// file_path followed by the (dotted) extension, its name cropped to keep the limits.
boost::filesystem::path append_extension(const boost::filesystem::path& file_path,
                                         const std::wstring& ext);

// A random name "xxxx-xxxx-xxxx-xxxx" with the extension (none when ext is empty).
std::wstring generate_file_name(std::string ext);

// <target name>.<random name>.part beside the target, the target's name shortened as the
// folder's file system needs; in the temporary folder only when not even the random part fits
// a name there. A file in the temporary folder is created here, exclusively and empty, so
// that nobody else can take its place.
boost::filesystem::path generate_part_file_path(const boost::filesystem::path& target);

// directory/file_name.ext, or "file_name (k).ext" for the smallest k in 2..9999 that is
// free; a random name when file_name is empty; an empty path when every number is taken.
boost::filesystem::path generate_unique_file_path(const boost::filesystem::path& directory,
                                                  std::wstring file_name, std::wstring ext);
// The same with the caller's idea of a taken name (for instance one also reserved in memory).
boost::filesystem::path generate_unique_file_path(const boost::filesystem::path& directory,
                                                  std::wstring file_name, std::wstring ext,
                                                  const std::function<bool(const boost::filesystem::path&)>& taken);
boost::filesystem::path generate_unique_file_path(const boost::filesystem::path& directory,
                                                  const std::string& file_name,
                                                  const std::string& ext);

// By how many UTF-16 units the longest directory/name exceeds max_path_length(), or 0.
int count_extra_symbols(const boost::filesystem::path& directory,
                        const std::list<std::string>& file_names);
int count_extra_symbols(const boost::filesystem::path& directory,
                        const std::list<std::wstring>& file_names);

// True when any entry (a dangling symbolic link included) has this path. Never throws.
bool path_exists(const boost::filesystem::path& path);

boost::filesystem::path temp_directory();

// Conversions between paths and wide text that never depend on the process locale.
std::wstring path_to_wide(const boost::filesystem::path& path);
boost::filesystem::path wide_to_path(const std::wstring& text);

}  // namespace corvane
