#pragma once
// What the format and quality chosen in the preferences mean to the conversion engine: the
// preset, the bit-rate entry, the file extension and the label a list row shows. Values
// outside the known ones fall back to MP3 and to the source's own bit rate.
#include "KrMediaSettings.h"

#include <QString>

namespace ViewModel {

struct ConversionPreset {
    // Engine settings: "preset", "audio-bitrate" or "same-audio-bitrate", "embed-cover".
    corvane::media_settings::ptr settings;
    QString extension;  // with its dot
    QString label;      // "MP3 · 320k", or just "OGG" for the source's own quality

    // format: the settings' Format value; quality: its Quality value.
    static ConversionPreset fromChoice(int format, int quality);
};

}  // namespace ViewModel
