/*
 * Runs the SDK's library opening as a pool job and logs an error when the libraries did not load.
 */
#include "MediaLibraries.h"

#include "MultimediaChannel.h"

#include "base/Logger.h"
#include "ffmpeg/KrFFLibraries.h"

#include <QThreadPool>

namespace Multimedia {

namespace {
// Empty tag: it only fills the logger's second template argument.
struct MediaLibraries {};
}  // namespace

void openMediaLibrariesInBackground() {
    QThreadPool::globalInstance()->start([] {
        const corvane::media::ffmpeg_libraries_status& status = corvane::media::ffmpeg_libraries_open();
        if (status.loaded) return;
        Base::Logger<MultimediaChannel, MediaLibraries, 0, 0>().log(
            corvane::severity_level::error, status.failure());
    });
}

}  // namespace Multimedia
