#pragma once
// A folder for LD_LIBRARY_PATH in which FFmpeg's last library (libavformat) cannot be loaded: an
// empty file stands in for a library that only it needs. The loader meets the stand-in whether
// the library is opened by its name or by the build's own path, as when a package is half
// removed; the other four FFmpeg libraries open normally.
#include "media_fixtures.h"

#include "ffmpeg/KrFFLibraries.h"

#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace tralume::test {

struct broken_ffmpeg {
    std::string folder;      // for LD_LIBRARY_PATH
    std::string library;     // the FFmpeg library that cannot be loaded (its file name)
    std::string dependency;  // the empty stand-in's file name
};

namespace detail {

inline int add_loaded(dl_phdr_info* info, size_t, void* data) {
    if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
    return 0;
}

inline std::string file_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file names of every library `path` needs, directly or not.
inline std::set<std::string> needed(const std::string& path) {
    std::set<std::string> names;
    std::istringstream lines(run_capture("ldd " + shell_quote(path)));
    std::string name;
    for (std::string line; std::getline(lines, line);)
        if (std::istringstream(line) >> name) names.insert(name);
    return names;
}

}  // namespace detail

// Makes the stand-in in `folder`; loads FFmpeg in this process to find its files.
inline broken_ffmpeg make_broken_ffmpeg(const std::string& folder) {
    broken_ffmpeg broken{folder, {}, {}};
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(corvane::media::ffmpeg_libraries_open().loaded);
    std::set<std::string> loaded;
    dl_iterate_phdr(detail::add_loaded, &loaded);
    // What the other four, or the program at its start, load is found loaded already.
    std::set<std::string> others = detail::needed(std::filesystem::read_symlink("/proc/self/exe").string());
    std::string format;
    int ffmpeg = 0;
    for (const std::string& path : loaded) {
        const std::string name = detail::file_name(path);
        if (name.rfind("libavformat.so.", 0) == 0) {
            format = path;
        } else if (name.rfind("libavutil.so.", 0) == 0 || name.rfind("libswresample.so.", 0) == 0 ||
                   name.rfind("libswscale.so.", 0) == 0 || name.rfind("libavcodec.so.", 0) == 0) {
            others.insert(name);
            for (const std::string& other : detail::needed(path)) others.insert(other);
        } else {
            continue;
        }
        ++ffmpeg;
    }
    EXPECT_EQ(ffmpeg, 5) << "FFmpeg's five libraries are not all loaded";
    if (format.empty()) return broken;
    broken.library = detail::file_name(format);
    for (const std::string& name : detail::needed(format)) {
        if (others.count(name) || name.find(".so") == std::string::npos || name.find('/') != std::string::npos ||
            name.rfind("linux-vdso", 0) == 0)
            continue;
        broken.dependency = name;
        break;
    }
    EXPECT_FALSE(broken.dependency.empty()) << "libavformat needs nothing of its own";
    if (!broken.dependency.empty()) write_file(folder + "/" + broken.dependency, "");
    return broken;
}

// How a child run of a test program learns of the broken copy.
constexpr char broken_library_variable[] = "TRALUME_BROKEN_FFMPEG_LIBRARY";
constexpr char broken_folder_variable[] = "TRALUME_BROKEN_FFMPEG_FOLDER";
constexpr char broken_dependency_variable[] = "TRALUME_BROKEN_FFMPEG_DEPENDENCY";

// Runs `test` of this very test program in a child whose loader meets the broken copy first and
// that is told of it through the variables above: the child's one test passes, not skips.
inline void expect_child_passes_with(const broken_ffmpeg& broken, const std::string& test) {
    int status = -1;
    const std::string output =
        run_capture("LD_LIBRARY_PATH=" + shell_quote(broken.folder) + " " + broken_library_variable + "=" +
                        broken.library + " " + broken_folder_variable + "=" + shell_quote(broken.folder) + " " +
                        broken_dependency_variable + "=" + broken.dependency + " /proc/" + std::to_string(getpid()) +
                        "/exe --gtest_filter=" + test + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace tralume::test
