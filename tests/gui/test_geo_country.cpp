// The user's country: Linux keeps no location number, so the fallbacks answer; the number
// table itself is looked up directly.
#include "GeoCountry.h"

#include <gtest/gtest.h>

namespace {

// The system locale of this program is Swiss German, set before anything reads it: a country
// no default or first table entry would give by chance.
const bool swissSystem = [] {
    qputenv("LC_ALL", "de_CH.UTF-8");
    qputenv("LANG", "de_CH.UTF-8");
    return true;
}();

}  // namespace

TEST(GeoCountry, FallbackAnswers) {
    EXPECT_EQ(countryFromGeoId(true), QLocale::AnyCountry);
    EXPECT_EQ(countryFromGeoId(false), QLocale::Switzerland);
}

TEST(GeoCountry, TableLookup) {
    struct Case {
        int geoId;
        std::optional<QLocale::Country> country;
    };
    const Case cases[] = {
        {244, QLocale::UnitedStates},
        {2, QLocale::AntiguaAndBarbuda},                    // first
        {161832258, QLocale::Bonaire},                      // last
        {94, QLocale::Germany},
        {269, QLocale::Serbia},                             // two numbers, one country
        {271, QLocale::Serbia},
        {127, QLocale::UnitedStatesMinorOutlyingIslands},   // a territory inside another entry
        {0, std::nullopt},
        {1, std::nullopt},
        {13, std::nullopt},                                 // a gap between listed numbers
        {-244, std::nullopt},
        {161832259, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Gui::countryOfGeoId(c.geoId), c.country) << c.geoId;
}
