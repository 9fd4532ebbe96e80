/*
 * Rewrites the name and version in an installed product's uninstall entry after an update. The
 * lookup is one chain: upgrade code, packed key, the product code kept there as a value name, then
 * the uninstall group of that name. Nothing is written until each link and the application's own
 * name and version have been checked, so a run that ends there leaves the entry as it was.
 */
#include "InstallRecord.h"

#include <QCoreApplication>
#include <QStringList>

namespace SoftwareUpdate {

using corvane::severity_level;

// Each group is read back to front and appended, so a code starting 12345678ABCD gives
// 87654321DCBA. The group lengths add up to 32, which is why the size check keeps `at` within the
// text.
QString packGuid(const QString& code) {
    if (code.size() != 32) return QString();
    static const int groups[] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
    QString packed;
    int at = 0;
    for (int length : groups) {
        for (int i = length - 1; i >= 0; --i) packed.append(code.at(at + i));
        at += length;
    }
    return packed;
}

bool updateUninstallRecord(QSettings& store, const QString& upgradeCode, InstallerLogger& logger) {
    // Closes no group: a caller inside one has to end it first.
    auto stop = [&](const QString& text) {
        logger.log(severity_level::warning, text);
        return false;
    };
    QString normalised = upgradeCode;
    normalised.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    normalised = normalised.toUpper();
    if (normalised.isEmpty()) return stop(QStringLiteral("Upgrade GUID is empty"));

    const QString packed = packGuid(normalised);
    store.beginGroup(QStringLiteral("Installer/UpgradeCodes"));
    if (!store.childGroups().contains(packed, Qt::CaseSensitive)) {
        store.endGroup();
        return stop(QStringLiteral("Can not find Upgrade GUID in registry"));
    }
    store.beginGroup(packed);
    // The product code is the name of the value, not its data. With more than one there is no
    // telling which product is meant.
    const QStringList values = store.childKeys();
    store.endGroup();
    store.endGroup();
    if (values.size() != 1) return stop(QStringLiteral("Can not find Product GUID by Upgrade GUID"));

    QString product = packGuid(values.first());
    if (product.isEmpty()) return stop(QStringLiteral("Product GUID is empty"));
    // Inserting from the back keeps the earlier positions valid; the result is grouped 8-4-4-4-12.
    for (int position : {20, 16, 12, 8}) product.insert(position, QLatin1Char('-'));
    product = QLatin1Char('{') + product + QLatin1Char('}');

    store.beginGroup(QStringLiteral("Uninstall"));
    if (!store.childGroups().contains(product, Qt::CaseSensitive)) {
        store.endGroup();
        return stop(QStringLiteral("Can not find Uninstall record by Product GUID"));
    }
    store.endGroup();

    const QString version = QCoreApplication::applicationVersion();
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return stop(QStringLiteral("Application version has invalid format: ") + version);
    bool majorOk = false, minorOk = false;
    const quint32 major = parts[0].toUInt(&majorOk, 10);
    const quint32 minor = parts[1].toUInt(&minorOk, 10);
    if (!majorOk || !minorOk)
        return stop(QStringLiteral("Failed to extract major and minor versions from ") + version);
    // Major goes above bit 24 and minor above bit 16: 2.5 gives 0x02050000. Further parts show
    // only in DisplayVersion.
    const quint32 number = major * 0x1000000u + minor * 0x10000u;

    const QString name = QCoreApplication::applicationName();
    if (name.isEmpty()) return stop(QStringLiteral("Application name is empty"));
    store.beginGroup(QStringLiteral("Uninstall/") + product);
    const QString stored = store.value(QStringLiteral("DisplayName")).toString();
    // The stored name may hold more than the application's, such as a version after it. An entry
    // without that name is left alone.
    if (!stored.contains(name, Qt::CaseSensitive)) {
        store.endGroup();
        return stop(QStringLiteral("Found registry record has incorrect name: '%1' ApplicationName:'%2'")
                        .arg(stored, name));
    }
    store.setValue(QStringLiteral("DisplayName"), name);
    store.setValue(QStringLiteral("DisplayVersion"), version);
    store.setValue(QStringLiteral("Version"), number);
    store.setValue(QStringLiteral("VersionMajor"), major);
    store.setValue(QStringLiteral("VersionMinor"), minor);
    store.endGroup();
    // The outcome of the writes is known only once they are out.
    store.sync();
    if (store.status() != QSettings::NoError) return stop(QStringLiteral("Registry version info not written"));
    logger.log(severity_level::info,
               QStringLiteral("Registry version info updated: DisplayName='%1' DisplayVersion=%2 Version=%3 "
                              "VersionMajor=%4 VersionMinor=%5")
                   .arg(name, version, QString::number(number, 16), QString::number(major), QString::number(minor)));
    return true;
}

}  // namespace SoftwareUpdate
