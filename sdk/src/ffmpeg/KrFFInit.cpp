#include "ffmpeg/KrFFInit.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <mutex>

namespace corvane {
namespace media {

namespace {
std::once_flag g_once;
std::atomic<bool> g_initialised{false};
}  // namespace

void install_unicode_file_protocol() {}

void ffmpeg_initialise() {
    std::call_once(g_once, [] {
        // Character handling follows the user; numbers stay in the "C" form, or FFmpeg's
        // option parser misreads decimals in decimal-comma locales.
        std::setlocale(LC_ALL, "");
        std::setlocale(LC_NUMERIC, "C");
        install_unicode_file_protocol();
        // The log level is set when the libraries are opened, on the first FFmpeg call.
        g_initialised = true;
    });
}

bool ffmpeg_initialised() { return g_initialised; }

void seed_random() {
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
}

namespace {
const ffmpeg_initialiser g_initialiser;
}  // namespace

}  // namespace media
}  // namespace corvane
