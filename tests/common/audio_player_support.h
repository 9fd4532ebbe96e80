#pragma once
// What the preview-player tests share: the media they play and a way to open them. Header
// only: the shared test library has no Qt and no media SDK.
#include "media_fixtures.h"

#include "ffmpeg/KrAVVideoFile.h"

#include <boost/make_shared.hpp>

#include <string>

namespace tralume::test {

// A 2-s 440 Hz tone, 44100 Hz stereo, as the player's own output rate (no resampling).
inline std::string tone_2s() {
    return make_clip("tone_440_44k_stereo_2s.wav",
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le");
}

// A 6-s 440 Hz tone as the 2-s one: long enough to meet a busy machine's hiccups.
inline std::string tone_6s() {
    return make_clip("tone_440_44k_stereo_6s.wav",
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 -ac 2 -c:a pcm_s16le");
}

// 3 s of the tone, then 3 s of silence.
inline std::string tone_then_silence_6s() {
    return make_clip("tone_440_44k_stereo_3s_silence_3s.wav",
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3,apad=whole_dur=6 -ac 2 -c:a pcm_s16le");
}

inline std::string tone_10s() { return clip("sine_1k_44k_stereo_10s.mp3"); }

// The 2-s tone cut off halfway: the header still promises 2 s.
inline std::string tone_2s_cut() {
    const std::string path = temp_dir("cut") + "/tone_cut.wav";
    const std::string whole = read_file(tone_2s());
    write_file(path, whole.substr(0, whole.size() / 2));
    return path;
}

inline std::string video_without_audio() { return clip("h264_only_320x240_3s.mp4"); }
inline std::string video_with_audio() { return clip("h264_aac_320x240_10s.mp4"); }

inline boost::shared_ptr<corvane::media::av_source> open_source(const std::string& path) {
    return boost::make_shared<corvane::media::av_video_file>(path.c_str());
}

}  // namespace tralume::test
