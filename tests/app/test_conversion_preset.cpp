// What each format and quality choice gives the conversion engine and the row's label, and that unknown values fall back to MP3 at the source's own rate.
#include "ConversionPreset.h"

#include <gtest/gtest.h>

using ViewModel::ConversionPreset;

TEST(ConversionPreset, EachChoiceGivesItsPresetBitRateExtensionAndLabel) {
    struct Case {
        int format, quality;
        const char* preset;
        const char* bitRate;  // nullptr: the source's own ("same-audio-bitrate")
        const char* extension;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, "mp3", nullptr, ".mp3", "MP3"},
        {0, 1, "mp3", "360000", ".mp3", "MP3 \u00b7 320k"},
        {1, 2, "m4a", "256000", ".m4a", "M4A \u00b7 256k"},
        {2, 3, "ogg", "128000", ".ogg", "OGG \u00b7 128k"},
        {2, 0, "ogg", nullptr, ".ogg", "OGG"},
        // Out of range: MP3, and the source's own rate.
        {5, 9, "mp3", nullptr, ".mp3", "MP3"},
        {-1, -1, "mp3", nullptr, ".mp3", "MP3"},
        {3, 4, "mp3", nullptr, ".mp3", "MP3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << "/" << c.quality);
        const ConversionPreset preset = ConversionPreset::fromChoice(c.format, c.quality);
        EXPECT_EQ(preset.settings->get("preset"), c.preset);
        if (c.bitRate) {
            EXPECT_EQ(preset.settings->get("audio-bitrate"), c.bitRate);
            EXPECT_FALSE(preset.settings->has("same-audio-bitrate"));
        } else {
            EXPECT_EQ(preset.settings->get("same-audio-bitrate"), "1");
            EXPECT_FALSE(preset.settings->has("audio-bitrate"));
        }
        EXPECT_EQ(preset.settings->get("embed-cover"), "1");
        EXPECT_EQ(preset.extension.toStdString(), c.extension);
        EXPECT_EQ(preset.label, QString::fromUtf8(c.label));
    }
}
