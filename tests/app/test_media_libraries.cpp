// FFmpeg's libraries opened in the background: a library that cannot be loaded leaves one error record naming it, with the loader's reason for each attempt.
#include "MediaLibraries.h"

#include "broken_ffmpeg.h"
#include "media_fixtures.h"
#include "temp_folder.h"
#include "trivial_log_capture.h"

#include "ffmpeg/KrFFLibraries.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

// Runs in a child process (below) whose loader meets the broken library.
TEST(MediaLibraries, BrokenLibraryChild) {
    // The parent test passes these three to its child; an ordinary run of the whole program lacks
    // them and skips.
    const char* library = std::getenv(tralume::test::broken_library_variable);
    const char* folder = std::getenv(tralume::test::broken_folder_variable);
    const char* dependency = std::getenv(tralume::test::broken_dependency_variable);
    if (!library || !folder || !dependency) GTEST_SKIP() << "runs in the child of ABrokenLibraryIsLoggedOnce";
    // Capturing has to start before the opening does, or the record could be missed.
    tralume::test::trivial_log_capture log;
    Multimedia::openMediaLibrariesInBackground();
    // The opening runs on the global pool, so the log is complete only once the pool is idle.
    // False means that 30 seconds passed.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000)) << "the opening did not end";
    EXPECT_FALSE(corvane::media::ffmpeg_libraries_loaded());

    const std::string stand_in = std::string(folder) + "/" + dependency;
    int records = 0;
    for (const tralume::test::log_line& line : log.lines()) {
        if (line.message.find("cannot open") == std::string::npos) continue;
        ++records;
        // The same reason stands twice, once for each of the two attempts, within a single record.
        EXPECT_EQ(line.message,
                  "cannot open " + std::string(library) + ": " + stand_in + ": file too short; " + stand_in +
                      ": file too short");
        EXPECT_EQ(line.severity, 4) << "error";
        EXPECT_EQ(line.channel, "app_Multimedia");
        EXPECT_EQ(line.class_name, "MediaLibraries");
    }
    EXPECT_EQ(records, 1);
}

TEST(MediaLibraries, ABrokenLibraryIsLoggedOnce) {
#ifdef CORVANE_FFMPEG_LINKED
    GTEST_SKIP() << "FFmpeg is linked with the program";
#endif
    namespace t = tralume::test;
    // Declared before the broken library made inside it, so the folder is removed last.
    t::temp_folder folder;
    const t::broken_ffmpeg broken = t::make_broken_ffmpeg(folder.path());
    ASSERT_FALSE(broken.dependency.empty());
    // The filter must match the child test's name above; renaming one means renaming both.
    t::expect_child_passes_with(broken, "MediaLibraries.BrokenLibraryChild");
}
