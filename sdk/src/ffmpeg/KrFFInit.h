#pragma once
// One-time process set-up before any SDK component touches FFmpeg.
namespace corvane {
namespace media {

// Runs the set-up once per process: the C locale from the user's environment (numbers kept
// in the "C" form FFmpeg's option parser needs) and the file protocol hook. FFmpeg's log
// level is set when its libraries open (KrFFLibraries.h).
void ffmpeg_initialise();
// Whether the set-up has run.
bool ffmpeg_initialised();

// A static object of this type in a source unit runs the set-up during static
// initialisation.
struct ffmpeg_initialiser {
    ffmpeg_initialiser() { ffmpeg_initialise(); }
};

// FFmpeg's own file protocol opens UTF-8 paths, so there is nothing to replace; kept as the
// named start-up step.
void install_unicode_file_protocol();

// Seeds the C runtime's pseudo-random generator with the current time.
void seed_random();

}  // namespace media
}  // namespace corvane
