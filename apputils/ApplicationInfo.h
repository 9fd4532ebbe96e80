#pragma once
// What the shell needs to know about the product it starts: names in the forms the services
// want them, version, icon and the identifiers of analytics and the installer. The product's
// `main` fills it once; the initializer keeps its own copy and never changes it.
#include <QString>

#include <cstdint>

namespace AppUtils {

struct ApplicationInfo {
    QString organizationName;
    QString applicationName;
    QString applicationVersion;
    QString lowerCaseName;
    QString feedName;
    QString internalName;
    QString sourceName;
    QString upperCaseName;
    QString editionSuffix;
    QString iconPath;
    QString analyticsPropertyId;
    QString upgradeCode;
    std::int32_t reserved = 0;

    // The version analytics reports: the version, then "/" and the edition when there is one.
    QString reportedVersion() const {
        return editionSuffix.isEmpty() ? applicationVersion : applicationVersion + QLatin1Char('/') + editionSuffix;
    }
};

}  // namespace AppUtils
