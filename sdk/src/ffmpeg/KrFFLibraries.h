#pragma once
// FFmpeg's libraries are opened on the first FFmpeg call, not with the program: they bring about
// 150 codec libraries whose loading would delay every start, also those that never touch a file.
// A build that links them the normal way (CORVANE_FFMPEG_LINKED) finds them open from the start.
#include <string>

namespace corvane {
namespace media {

// What opening FFmpeg's libraries came to: the same answer for the whole process.
struct ffmpeg_libraries_status {
    bool loaded = false;
    // When not loaded: the file name of the first library that could not be opened, and why
    // (the loader's text for every attempt).
    std::string library;
    std::string reason;

    // "cannot open <library>: <reason>", for logs and errors.
    std::string failure() const;
};

// Opens FFmpeg's libraries once, if they are not open yet, and says how that went; a caller that
// may be first (a worker ahead of the first use, a file about to be opened) asks this before any
// FFmpeg call and fails cleanly on its answer. Waits while another thread is opening them.
const ffmpeg_libraries_status& ffmpeg_libraries_open();
// Throws errors::failure naming the library when the libraries cannot be opened.
void ffmpeg_require_libraries();
// Opens them, as ffmpeg_libraries_open, but ends the process with a message when they cannot
// be: the last resort of an FFmpeg call that nothing checked.
void ffmpeg_load_libraries();
// Whether they are open.
bool ffmpeg_libraries_loaded();

}  // namespace media
}  // namespace corvane

// The address of the exported FFmpeg function number `index` (in the order of the generated
// table), opening the libraries first if needed. The entries of corvane_ffmpeg_stubs call it.
extern "C" void* corvane_ffmpeg_symbol(unsigned index);
