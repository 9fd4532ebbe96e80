#pragma once
// One look at a conversion's input, and the decision whether its audio can be copied into
// the preset's container unchanged instead of being decoded and encoded again.
#include "KrMediaSettings.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {
namespace media {

// What a conversion learns from its input.
struct audio_source_info {
    // An audio stream with a known positive bit rate was found.
    bool has_audio = false;
    // Bits per second of the first audio stream, or of the whole file (see probe_audio_source).
    int bit_rate = 0;
    // Short name(s) of the input container as the demuxer reports them, comma-separated.
    std::string format_name;
    unsigned int streams_count = 0;
    // FFmpeg codec identifier of the first audio stream.
    int codec_id = 0;
    // Index of that stream in the input; -1 when there is none. A stream copy must take
    // exactly this stream, since the decision was made on it.
    int stream_index = -1;
};

// FFmpeg codec identifiers the decision compares against.
enum : int {
    kr_codec_mp3 = 86017,
    kr_codec_aac = 86018,
    kr_codec_vorbis = 86021,
};

enum PresetKind { Unlisted = 0, Mp3 = 1, Ogg = 2, M4a = 3 };

// Exact, case-sensitive look-up of a "preset" value.
PresetKind find_preset(const std::string& name);

// Opens the input, reads its container and stream descriptions and returns what it found.
// Never throws: an input that cannot be opened gives the initial record.
audio_source_info probe_audio_source(const std::string& path);

// Whether the comma-separated list holds name, compared without regard to letter case.
bool format_list_contains(const std::string& list, const std::string& name);

// Whether the source codec and container already fit the settings' "preset".
bool canRemuxPreset(boost::shared_ptr<media_settings> settings, const std::string& format_name, int codec_id);

// Whether the requested "audio-bitrate" is absent, not positive, or less than 16000 away from
// the source's. Throws boost::bad_lexical_cast when it is not a decimal integer.
bool bitrateAllowsRemux(boost::shared_ptr<media_settings> settings, int bit_rate);

// FFmpeg muxer name for a stream copy under the settings' "preset"; empty when none applies.
std::string remux_output_format(boost::shared_ptr<media_settings> settings);

}  // namespace media
}  // namespace corvane
