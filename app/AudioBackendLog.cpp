/*
 * ALSA's and JACK's message callbacks each build one string and pass it to logLine, which trims
 * and logs it, once routeAudioBackendMessages has installed them for the whole process.
 */
#include "AudioBackendLog.h"

#include "MultimediaChannel.h"

#include "base/Logger.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace Multimedia {

namespace {

struct AudioBackend {};

void logLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    // Messages come on PortAudio's and JACK's threads: the logger of each call is its own.
    Base::Logger<MultimediaChannel, AudioBackend, 0, 1>().log(corvane::severity_level::debug, text);
}

void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
    // A longer message is cut to 1023 characters, as vsnprintf keeps one byte for the terminator.
    char body[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(body, sizeof body, format, args);
    va_end(args);
    std::string text = "ALSA lib ";
    text += file ? file : "?";
    text += ":" + std::to_string(line) + ":(" + (function ? function : "?") + ") " + body;
    if (error) text += std::string(": ") + snd_strerror(error);
    logLine(std::move(text));
}

void jackError(const char* message) { logLine(std::string("JACK: ") + (message ? message : "")); }
void jackInfo(const char* message) { logLine(std::string("JACK: ") + (message ? message : "")); }

}  // namespace

void routeAudioBackendMessages() {
    static std::once_flag once;
    // A caller arriving during the installation waits, so the handlers are in place when its call
    // returns.
    std::call_once(once, [] {
        snd_lib_error_set_handler(&alsaMessage);
        jack_set_error_function(&jackError);
        jack_set_info_function(&jackInfo);
    });
}

}  // namespace Multimedia
