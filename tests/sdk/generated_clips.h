#pragma once
// Generated clips whose content can be checked, and measures of what is read from them.
#include "KrAudioData.h"
#include "KrVideoData.h"
#include "media_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace clips {

namespace t = tralume::test;

// Frame n of these clips has the luma value 2n (chroma neutral), so a picture tells its own
// frame number: 10 frames per second, by default a key frame every second.
inline std::string numbered_clip(const std::string& name, int seconds, int key_interval = 10) {
    return t::make_clip(name, "-f lavfi -i \"color=c=black:s=320x240:r=10:d=" + std::to_string(seconds) +
                                  ",format=yuv420p,geq=lum='N*2':cb=128:cr=128\" -c:v libx264 -g " +
                                  std::to_string(key_interval) + " -pix_fmt yuv420p");
}

// Frame number of a picture of a numbered clip in its decoded format (luma plane first).
inline int frame_number(const corvane::media::video_data& picture) {
    long sum = 0;
    const int w = picture.width(), h = picture.height();
    for (int y = h / 4; y < h * 3 / 4; ++y)
        for (int x = w / 4; x < w * 3 / 4; ++x) sum += picture.plane(0)[y * picture.line_size(0) + x];
    const double mean = static_cast<double>(sum) / ((h * 3 / 4 - h / 4) * (w * 3 / 4 - w / 4));
    return static_cast<int>(mean / 2 + 0.5);
}

// 40 s of 25 fps video with a key frame every second, and a 440 Hz tone that is quiet up to
// 29.5 s and loud after, so a chunk tells whether it comes from before or after 30 s.
inline std::string loud_after_30s_clip() {
    return t::make_clip("quiet_loud_40s_k25.mp4",
                        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=40 "
                        "-f lavfi -i \"aevalsrc=exprs='if(lt(t,29.5),0.05,0.8)*sin(2*PI*440*t)':s=44100:d=40\" "
                        "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest");
}

// 3 s of FLAC in Matroska written as a stream: the container does not know its length.
inline std::string unknown_length_clip() {
    const std::string path = t::media_dir() + "/unknown_length_3s.mkv";
    const std::string part = path + "." + std::to_string(::getpid());
    if (t::read_file(path).empty())
        t::run_capture("ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000:duration=3 -c:a flac -f matroska - > " +
                       t::shell_quote(part) + " && mv " + t::shell_quote(part) + " " +
                       t::shell_quote(path));
    return path;
}

// 1 s of video beside an audio track that holds no packet at all.
inline std::string audio_track_without_packets_clip() {
    return t::make_clip("video_with_empty_audio_track_1s.mkv",
                        "-f lavfi -i testsrc2=size=64x64:rate=5:duration=1 -f lavfi -i sine=duration=1 "
                        "-map 0:v -map 1:a -af aselect=0 -c:v mpeg4 -c:a libmp3lame");
}

// A download cut short: the first bytes of a generated file up to `extra` bytes after the
// first occurrence of `marker`.
inline std::string cut_download(const std::string& source, const std::string& marker, size_t extra,
                                const std::string& name) {
    const std::string bytes = t::read_file(source);
    const size_t at = bytes.find(marker);
    if (at == std::string::npos) return std::string();
    const std::string path = t::temp_dir("cut") + "/" + name;
    t::write_file(path, bytes.substr(0, at + marker.size() + extra));
    return path;
}

// An MP4 whose index comes first, cut right after the header of its media data: every
// stream is described, none has a packet.
inline std::string mp4_cut_after_mdat_header() {
    const std::string whole = t::make_clip("faststart_h264_aac_2s.mp4",
                                           "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 "
                                           "-movflags +faststart -shortest");
    return cut_download(whole, "mdat", 0, "cut_after_mdat.mp4");
}

// A WebM cut a few bytes into its first cluster.
inline std::string webm_cut_in_first_cluster() {
    const std::string whole = t::make_clip("vp8_vorbis_2s.webm",
                                           "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                                           "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                                           "-c:v libvpx -deadline realtime -c:a libvorbis -shortest");
    return cut_download(whole, "\x1f\x43\xb6\x75", 12, "cut_in_cluster.webm");
}

// 40 s of 48 kHz stereo AAC whose pitch steps up each second: 200 Hz + 20 Hz per second.
inline std::string pitch_steps_clip() {
    return t::make_clip("pitch_steps_40s.m4a",
                        "-f lavfi -i \"aevalsrc=exprs='0.8*sin(2*PI*(200+20*floor(t))*t)':s=48000:d=40\" "
                        "-ac 2 -c:a aac -b:a 192k");
}

// Pitch in Hz of the first `count` samples of a block of interleaved signed 16-bit stereo,
// from the zero crossings of its left channel.
inline double pitch_s16(const corvane::media::audio_data& block, int rate, int count) {
    const auto* samples = reinterpret_cast<const int16_t*>(block.data());
    count = std::min(count, block.sample_count());
    int crossings = 0;
    for (int i = 1; i < count; ++i)
        if ((samples[2 * i - 2] < 0) != (samples[2 * i] < 0)) ++crossings;
    return count > 1 ? crossings / 2.0 * rate / count : 0;
}

// An H.264 MOV and AAC whose video sample-size table is renamed: the demuxer keeps the stream,
// its size and codec, but cannot tell its pixel format ("unspecified pixel format").
inline std::string unknown_pixel_format_clip() {
    const std::string source = t::make_clip("h264_aac_160x120_2s.mov",
                                            "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                                            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    std::string bytes = t::read_file(source);
    const size_t at = bytes.find("stsz");  // the first track's: the video
    if (at == std::string::npos) return std::string();
    bytes.replace(at, 4, "xxxx");
    const std::string path = t::temp_dir("pixfmt") + "/unknown_pixel_format.mov";
    t::write_file(path, bytes);
    return path;
}

// 10 s of H.264 (a key frame each second) and AAC whose key frame nearest the middle has a
// damaged first NAL length: its decoding fails, the audio is intact.
inline std::string damaged_middle_key_frame_clip() {
    const std::string source = t::make_clip("h264_aac_320x240_10s_k25.mp4",
                                            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 "
                                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 "
                                            "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest");
    // Lines "pts_time,pos,flags" of the video packets.
    long middle = -1;
    double best = 1e9;
    for (const std::string& line : t::text_lines(t::ffprobe(
             source, "-select_streams v:0 -show_entries packet=pts_time,pos,flags -of csv=p=0"))) {
        const size_t first = line.find(','), second = line.find(',', first + 1);
        if (first == std::string::npos || second == std::string::npos || line.find('K', second) == std::string::npos)
            continue;
        const double distance = std::abs(std::stod(line.substr(0, first)) - 5.0);
        if (distance < best) {
            best = distance;
            middle = std::stol(line.substr(first + 1, second - first - 1));
        }
    }
    if (middle < 0) return std::string();
    std::string bytes = t::read_file(source);
    bytes.replace(static_cast<size_t>(middle), 3, "\x7f\x7f\x7f");
    const std::string path = t::temp_dir("damaged") + "/damaged_middle_key_frame.mp4";
    t::write_file(path, bytes);
    return path;
}

// Largest magnitude of a block of interleaved signed 16-bit samples, in [0, 1].
inline double peak_s16(const corvane::media::audio_data& block) {
    const auto* samples = reinterpret_cast<const int16_t*>(block.data());
    int peak = 0;
    for (int i = 0; i < block.size() / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak / 32768.0;
}

}  // namespace clips
