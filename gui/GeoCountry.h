#pragma once
// The user's country for the locale of dates, numbers and month names. The system the program
// comes from keeps it as a geographical location number (GEOID); Linux has no such setting,
// so the answer is the fallback, and the number table stays as a lookup of its own.
#include <QLocale>

#include <optional>

// The fallback: AnyCountry with `noSystemFallback`, otherwise the system locale's country.
QLocale::Country countryFromGeoId(bool noSystemFallback);

namespace Gui {

// The country of a geographical location number; nothing for a number the table does not list.
std::optional<QLocale::Country> countryOfGeoId(int geoId);

}  // namespace Gui
