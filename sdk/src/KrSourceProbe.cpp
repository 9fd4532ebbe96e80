/*
 * Gathers the facts about an input's container and first audio stream, then judges from them
 * whether a stream copy fits the settings. probe_audio_source fills the record; its format name,
 * codec and bit rate are the kind of values canRemuxPreset and bitrateAllowsRemux take as plain
 * arguments. Those two are independent tests, and neither calls the other. The preset table feeds
 * both canRemuxPreset and remux_output_format, so a new preset needs a row there and a case in
 * each switch.
 */
#include "KrSourceProbe.h"

#include "KrMediaSplitter.h"

#include <boost/lexical_cast.hpp>

#include <cstdlib>
#include <locale>

namespace corvane {
namespace media {

namespace {

constexpr int kAudioType = 1;
// Stream bit rates outside this range are not trusted for a single-stream file.
constexpr int kMinStreamBitRate = 48000;
constexpr int kMaxStreamBitRate = 1000000;
// A requested rate this close to the source's is taken as "the same".
constexpr long long kBitRateTolerance = 16000;

struct preset_row {
    const char* name;
    PresetKind kind;
};
constexpr preset_row kPresets[] = {{"mp3", Mp3}, {"ogg", Ogg}, {"m4a", M4a}};

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    // Sizes are compared first, so the loop can index both strings with the same i.
    if (a.size() != b.size()) return false;
    const std::locale locale;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(a[i], locale) != std::toupper(b[i], locale)) return false;
    }
    return true;
}

}  // namespace

PresetKind find_preset(const std::string& name) {
    for (const preset_row& row : kPresets) {
        if (name == row.name) return row.kind;
    }
    return Unlisted;
}

audio_source_info probe_audio_source(const std::string& path) {
    audio_source_info info;
    // has_audio is set last, so an exception on the way leaves it false even when other fields are
    // already filled.
    try {
        const boost::shared_ptr<media_splitter> splitter = create_media_splitter(path.c_str());
        const boost::shared_ptr<file_info_general> file = splitter->file_info();
        if (!file) return info;
        const int streams = file->streams_count();
        // A negative count becomes 0; cast directly it would turn into a huge unsigned number and
        // drive the loop below.
        info.streams_count = streams > 0 ? static_cast<unsigned int>(streams) : 0u;
        info.format_name = file->format_name();
        for (unsigned int index = 0; index < info.streams_count; ++index) {
            const boost::shared_ptr<stream_info> stream = splitter->get_stream_info(index);
            const boost::shared_ptr<decoder_info> decoder = stream ? stream->decoder_info() : nullptr;
            if (!decoder || decoder->codec_type() != kAudioType) continue;
            info.stream_index = static_cast<int>(index);
            info.codec_id = decoder->codec_id();
            info.bit_rate = decoder->bit_rate();
            if ((info.bit_rate < kMinStreamBitRate || info.bit_rate > kMaxStreamBitRate) &&
                info.streams_count == 1)
                info.bit_rate = file->bit_rate();
            info.has_audio = info.bit_rate > 0;
            break;  // later audio streams play no part
        }
    } catch (...) {
        // An unreadable input simply has no usable audio; the caller transcodes and reports there.
    }
    return info;
}

bool format_list_contains(const std::string& list, const std::string& name) {
    std::string::size_type start = 0;
    while (true) {
        // For "mov,mp4" the first comma is at 3, giving "mov"; start then moves to 4 and the last
        // part "mp4" runs to the end. Whole parts are compared, and empty ones never match.
        const std::string::size_type comma = list.find(',', start);
        const std::string part = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty() && equal_ignoring_case(part, name)) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

bool canRemuxPreset(boost::shared_ptr<media_settings> settings, const std::string& format_name, int codec_id) {
    if (!settings || !settings->has("preset")) return false;
    switch (find_preset(settings->get("preset"))) {
    case Mp3:
        return codec_id == kr_codec_mp3 && format_list_contains(format_name, "mp3");
    case Ogg:
        return codec_id == kr_codec_vorbis &&
               (format_list_contains(format_name, "ogg") || format_list_contains(format_name, "matroska") ||
                format_list_contains(format_name, "webm"));
    case M4a:
        return codec_id == kr_codec_aac && format_list_contains(format_name, "m4a");
    // A preset missing from the table still allows a copy of AAC from an mp4 source, although
    // remux_output_format returns an empty name for it.
    case Unlisted:
    default:
        return codec_id == kr_codec_aac && format_list_contains(format_name, "mp4");
    }
}

bool bitrateAllowsRemux(boost::shared_ptr<media_settings> settings, int bit_rate) {
    const std::string text = settings ? settings->get("audio-bitrate") : std::string();
    const int requested = text.empty() ? 0 : boost::lexical_cast<int>(text);
    if (requested <= 0) return true;
    // Widened before subtracting so that extreme values cannot overflow int. For a request of
    // 128000, a source of 143999 passes and one of 144000 does not.
    return std::llabs(static_cast<long long>(bit_rate) - requested) < kBitRateTolerance;
}

std::string remux_output_format(boost::shared_ptr<media_settings> settings) {
    if (!settings || !settings->has("preset")) return std::string();
    switch (find_preset(settings->get("preset"))) {
    case Mp3:
        return "mp3";
    case Ogg:
        return "ogg";
    case M4a:
        return "ipod";
    case Unlisted:
    default:
        return std::string();
    }
}

}  // namespace media
}  // namespace corvane
