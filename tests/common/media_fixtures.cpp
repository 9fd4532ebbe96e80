/*
 * Makes the tests' media files on demand with ffmpeg and keeps them in one folder, so that later
 * tests and later runs reuse them. A fixed table maps a file name to the ffmpeg arguments that
 * produce it; a lookup there leads to a shell command only when the file is not yet on disk.
 * Failures to make a clip are recorded as test failures, yet a path is still returned, so the
 * calling test runs on. The other helpers build scratch folders, probe results and read or write
 * whole files.
 */
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tralume::test {
namespace {

// An empty file counts as absent, so a zero-length leftover is made anew instead of being reused.
bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && st.st_size > 0;
}

// Creates each level in turn: "/a//b" makes "/a/" and then "/a/b/", the empty part being skipped.
// The result of mkdir is ignored because a level that already exists is the usual case.
void make_dirs(const std::string& path) {
  std::string cur;
  std::stringstream ss(path);
  std::string part;
  if (!path.empty() && path[0] == '/') cur = "/";
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    cur += part + "/";
    ::mkdir(cur.c_str(), 0755);
  }
}

// Named clips shared by every test. Each entry: file name -> ffmpeg arguments before the output.
const std::map<std::string, std::string>& clip_table() {
  // Clips are reused by file name alone: changed arguments take effect only under a new name or
  // once the old file is deleted.
  static const std::map<std::string, std::string> table = {
      {"sine_1k_48k_stereo_5s.wav",
       "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=5 -ac 2 -c:a pcm_s16le"},
      {"sine_1k_44k_stereo_10s.mp3",
       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=10 -ac 2 -c:a libmp3lame -b:a 128k"},
      {"sine_1k_44k_stereo_10s.m4a",
       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=10 -ac 2 -c:a aac -b:a 128k"},
      {"sine_1k_44k_stereo_10s.ogg",
       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=10 -ac 2 -c:a libvorbis"},
      {"sine_1k_48k_stereo_10s.opus",
       "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=10 -ac 2 -c:a libopus"},
      {"sine_1k_44k_stereo_10s.flac",
       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=10 -ac 2 -c:a flac"},
      {"h264_aac_320x240_10s.mp4",
       "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 "
       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=10 "
       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest"},
      {"h264_aac_1920x1080_4s.mp4",
       "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 "
       "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=4 "
       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
      {"h264_only_320x240_3s.mp4",
       "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
  };
  return table;
}

std::atomic<int> temp_counter{0};

}  // namespace

std::string media_dir() {
  const char* env = std::getenv("TRALUME_TEST_MEDIA_DIR");
#ifdef TRALUME_DEFAULT_MEDIA_DIR
  // A variable that is set but empty counts as unset.
  std::string dir = env && *env ? env : TRALUME_DEFAULT_MEDIA_DIR;
#else
  std::string dir = env && *env ? env : "/tmp/tralume-test-media";
#endif
  make_dirs(dir);
  return dir;
}

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Captures standard output only, so callers that want error messages append 2>&1. The status is
// the exit code, or -1 when the command could not be started or did not exit normally.
std::string run_capture(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// The arguments reach the shell unquoted, since they hold several words.
std::string make_clip(const std::string& file_name, const std::string& ffmpeg_args) {
  const std::string path = media_dir() + "/" + file_name;
  if (exists(path)) return path;
  // The prefix goes in front so that the extension, from which ffmpeg picks the container, stays
  // last. Renaming within one folder is atomic, so another test process never finds a half-written
  // clip under the final name.
  const std::string tmp = media_dir() + "/tmp" + std::to_string(::getpid()) + "_" + file_name;
  const std::string cmd = "ffmpeg -nostdin -y -hide_banner -loglevel error " + ffmpeg_args + " " +
                          shell_quote(tmp) + " 2>&1";
  int status = 0;
  std::string out = run_capture(cmd, &status);
  if (status != 0 || !exists(tmp)) {
    ::unlink(tmp.c_str());
    ADD_FAILURE() << "could not make fixture " << file_name << ": " << out;
    return path;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ADD_FAILURE() << "could not name fixture " << file_name << ": " << std::strerror(errno);
    ::unlink(tmp.c_str());
  }
  return path;
}

std::string clip(const std::string& name) {
  auto it = clip_table().find(name);
  if (it == clip_table().end()) {
    ADD_FAILURE() << "unknown fixture " << name;
    return media_dir() + "/" + name;
  }
  return make_clip(name, it->second);
}

std::string temp_dir(const std::string& hint) {
  // The process id separates concurrent programs, the counter the calls within one. The ".."
  // resolves only because media_dir() has created its folder.
  std::string dir = media_dir() + "/../test-tmp/" + hint + "_" + std::to_string(::getpid()) + "_" +
                    std::to_string(temp_counter++);
  // Process ids recur, so a folder from an earlier run may bear this name.
  run_capture("rm -rf " + shell_quote(dir));
  make_dirs(dir);
  return dir;
}

// The exit status is dropped and errors are merged into the output: a failed probe gives its
// message as text.
std::string ffprobe(const std::string& path, const std::string& args) {
  std::string out = run_capture("ffprobe -v error " + args + " " + shell_quote(path) + " 2>&1");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace tralume::test
