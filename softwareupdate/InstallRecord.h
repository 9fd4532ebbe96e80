#pragma once
// The product's install record after an update: the upgrade code leads to the product code,
// whose uninstall entry gets the new name and version. The store is a settings object whose
// groups stand for the installer database's keys ("Installer/UpgradeCodes/<packed code>",
// "Uninstall/{product code}").
#include "ManagerLogger.h"

#include <QSettings>
#include <QString>

namespace SoftwareUpdate {

class Installer;
using InstallerLogger = Base::Logger<SoftwareUpdateChannel, Installer, 0, 1>;

// Reverses the characters of each of the groups 8, 4, 4 and eight times 2 of a 32-character
// code; anything else gives an empty text. Undoes itself.
QString packGuid(const QString& code);

// Writes DisplayName, DisplayVersion, Version, VersionMajor and VersionMinor of the entry the
// upgrade code leads to, from the application's name and version. Every way of not finding
// the entry ends it with a warning; false then, and when the store refused the writes.
bool updateUninstallRecord(QSettings& store, const QString& upgradeCode, InstallerLogger& logger);

}  // namespace SoftwareUpdate
