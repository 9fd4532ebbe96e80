#pragma once
// FFmpeg's libraries open on a worker once the main window is up: the first file or playback then
// finds them open instead of opening them itself (some 80 ms, on the GUI thread for playback), and
// a missing or broken library is logged, with the loader's reason for each attempt, before any
// file is touched. Items and the player ask the SDK for the outcome before they call FFmpeg.
namespace Multimedia {

// Starts the opening on Qt's global thread pool and returns at once.
void openMediaLibrariesInBackground();

}  // namespace Multimedia
