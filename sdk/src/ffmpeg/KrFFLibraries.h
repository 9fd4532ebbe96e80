#pragma once
// FFmpeg's libraries are opened on the first FFmpeg call, not with the program: they bring about
// 150 codec libraries whose loading would delay every start, also those that never touch a file.
namespace corvane {
namespace media {

// Opens FFmpeg's libraries now, if they are not open yet (for example on a worker thread, ahead
// of the first use). A library that cannot be opened ends the process with a message: nothing
// of the SDK works without them.
void ffmpeg_load_libraries();
// Whether they are open.
bool ffmpeg_libraries_loaded();

}  // namespace media
}  // namespace corvane

// The address of the exported FFmpeg function number `index` (in the order of the generated
// table), opening the libraries first if needed. The entries of corvane_ffmpeg_stubs call it.
extern "C" void* corvane_ffmpeg_symbol(unsigned index);
