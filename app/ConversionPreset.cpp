#include "ConversionPreset.h"

namespace ViewModel {

namespace {

struct FormatRow {
    const char* preset;
    const char* extension;
    const char* label;
};

// Indexed by the settings' Format value.
constexpr FormatRow kFormats[] = {
    {"mp3", ".mp3", "MP3"},
    {"m4a", ".m4a", "M4A"},
    {"ogg", ".ogg", "OGG"},
};

struct QualityRow {
    int bitRate;    // given to the engine; 0: the source's own
    int labelKbps;  // shown; 0: no suffix
};

// Indexed by the settings' Quality value. High asks for more than it shows: 360000 is also
// the ceiling the engine keeps to when it takes the source's rate.
constexpr QualityRow kQualities[] = {
    {0, 0},
    {360000, 320},
    {256000, 256},
    {128000, 128},
};

}  // namespace

ConversionPreset ConversionPreset::fromChoice(int format, int quality) {
    const FormatRow& f = kFormats[format == 1 || format == 2 ? format : 0];
    const QualityRow& q = kQualities[quality >= 1 && quality <= 3 ? quality : 0];

    ConversionPreset result;
    result.settings = corvane::media_settings::create();
    result.settings->set("preset", f.preset);
    if (q.bitRate > 0)
        result.settings->set<int>("audio-bitrate", q.bitRate);
    else
        result.settings->set<bool>("same-audio-bitrate", true);
    result.settings->set<bool>("embed-cover", true);

    result.extension = QString::fromLatin1(f.extension);
    result.label = QString::fromLatin1(f.label);
    if (q.labelKbps > 0)
        result.label += QStringLiteral(" \u00B7 ") + QStringLiteral("%1k").arg(q.labelKbps);
    return result;
}

}  // namespace ViewModel
