#pragma once
// Media fixtures made by the tests themselves with the ffmpeg CLI, once per build tree.
#include <string>
#include <vector>

namespace tralume::test {

// Folder of the generated media (TRALUME_TEST_MEDIA_DIR, else <build>/test-media).
std::string media_dir();

// Path of a named clip from the table in media_fixtures.cpp, made on first use.
// Unknown names fail the calling test.
std::string clip(const std::string& name);

// Path of <media_dir>/<file_name>, made on first use by
// "ffmpeg -y -hide_banner -loglevel error <ffmpeg_args> <path>".
// Concurrent test processes may race: each writes its own temporary file and renames it.
std::string make_clip(const std::string& file_name, const std::string& ffmpeg_args);

// A fresh empty folder for this test process (removed by nobody: lives under the build tree).
std::string temp_dir(const std::string& hint = "t");

// Runs a shell command (test tooling only) and returns its standard output; sets *status.
std::string run_capture(const std::string& command, int* status = nullptr);

// ffprobe <args> <path> with -v error; returns standard output (trimmed).
std::string ffprobe(const std::string& path, const std::string& args);

// Quotes a string for /bin/sh.
std::string shell_quote(const std::string& s);

// The non-empty lines of a text (ffprobe output, logs), in order.
std::vector<std::string> text_lines(const std::string& text);

// Writes bytes to a file (for corrupt or hand-made inputs).
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

}  // namespace tralume::test
