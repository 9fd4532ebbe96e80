#pragma once
// Generated clips whose content can be checked, and measures of what is read from them.
#include "KrAudioData.h"
#include "KrVideoData.h"
#include "media_fixtures.h"

#include <algorithm>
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

// Largest magnitude of a block of interleaved signed 16-bit samples, in [0, 1].
inline double peak_s16(const corvane::media::audio_data& block) {
    const auto* samples = reinterpret_cast<const int16_t*>(block.data());
    int peak = 0;
    for (int i = 0; i < block.size() / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak / 32768.0;
}

}  // namespace clips
