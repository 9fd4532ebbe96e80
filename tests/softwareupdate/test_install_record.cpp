// The install record after an update: how the upgrade code leads to the product's entry, the
// version values written there, and every way of not finding it.
#include "InstallRecord.h"
#include "Installer.h"
#include "temp_folder.h"
#include "trivial_log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <filesystem>
#include <unistd.h>

using namespace SoftwareUpdate;
using namespace tralume::test;

namespace {

const QString kUpgrade = QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}");
// The same code packed: the first three groups are reversed by character (12345678 to 87654321,
// 9ABC to CBA9, DEF0 to 0FED), and the rest is swapped within each pair (12 34 to 21 43).
const QString kPackedUpgrade = QStringLiteral("87654321CBA90FED21436587A9CBED0F");
// The product code {0FEDCBA9-8765-4321-0FED-CBA987654321} packed.
const QString kProduct = QStringLiteral("{0FEDCBA9-8765-4321-0FED-CBA987654321}");

// One row of the table below. Rows that expect a warning stop after it and leave the numbers at 0,
// since these are compared only for a written record.
struct record_case {
    const char* what;
    QString upgradeCode = kUpgrade;
    QString version = QStringLiteral("3.12.0.1234");
    QString storedName = QStringLiteral("Tralume");
    // How many values the upgrade code's key holds. With 2 the product is ambiguous and the lookup
    // must fail.
    int productValues = 1;
    // Expected: the warning, or empty for a written record.
    QString warning;
    // The major version sits in the top byte and the minor in the next: 3.12 gives 0x03 and 0x0C,
    // so 0x30C0000. A major of 300 is 0x12C, of which only 0x2C fits, giving 0x2C010000, while the
    // separate major value stays 300.
    quint32 number = 0, major = 0, minor = 0;
    QString writtenName = QStringLiteral("Tralume");
};

// Packing is its own inverse, so the same function also turns a packed code back. It takes the 32
// digits without braces or dashes; another length, like "123", gives an empty string.
TEST(InstallRecord, PacksCodes) {
    EXPECT_EQ(packGuid(QStringLiteral("123456789ABCDEF0123456789ABCDEF0")), kPackedUpgrade);
    EXPECT_EQ(packGuid(kPackedUpgrade), QStringLiteral("123456789ABCDEF0123456789ABCDEF0"));
    EXPECT_EQ(packGuid(QStringLiteral("123")), QString());
}

// An INI file takes the place of the registry. The path to follow is from the upgrade code,
// packed, to a value named after the packed product code, and from there, unpacked, to the
// product's entry under Uninstall.
TEST(InstallRecord, UpdatesTheEntry) {
    const record_case cases[] = {
        {"the example", kUpgrade, "3.12.0.1234", "Tralume", 1, {}, 0x30C0000u, 3, 12},
        {"upper case without braces", "123456789ABCDEF0123456789ABCDEF0", "2.0", "Tralume", 1, {}, 0x2000000u, 2, 0},
        {"a major of 256 or more wraps", kUpgrade, "300.1", "Tralume", 1, {}, 0x2C010000u, 300, 1},
        {"empty parts are dropped", kUpgrade, "5..7", "Tralume", 1, {}, 0x5070000u, 5, 7},
        {"extra text in the name is replaced", kUpgrade, "2.1", "Tralume 1.0 (64-bit)", 1, {}, 0x2010000u, 2, 1},
        {"one part", kUpgrade, "5.", "Tralume", 1, "Application version has invalid format: 5."},
        {"a leading dot", kUpgrade, ".5", "Tralume", 1, "Application version has invalid format: .5"},
        {"not a number", kUpgrade, "5.x", "Tralume", 1, "Failed to extract major and minor versions from 5.x"},
        {"an empty code", "{--}", "2.0", "Tralume", 1, "Upgrade GUID is empty"},
        {"a short code", "{1234}", "2.0", "Tralume", 1, "Can not find Upgrade GUID in registry"},
        {"two values", kUpgrade, "2.0", "Tralume", 2, "Can not find Product GUID by Upgrade GUID"},
        {"a foreign name", kUpgrade, "2.0", "Other", 1,
         "Found registry record has incorrect name: 'Other' ApplicationName:'Tralume'"},
    };
    // Name and version belong to the whole process, so they are saved here and put back after the
    // loop. The loop uses only EXPECT checks, which do not return early and skip that.
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        const QString file = QString::fromStdString(folder / "record.ini");
        {
            // The inner block ends this QSettings before the update opens the file; its destructor
            // writes out the values still pending.
            QSettings store(file, QSettings::IniFormat);
            // The product code is the name of the value and its data is empty, so the lookup has
            // to read names, not contents.
            store.setValue("Installer/UpgradeCodes/" + kPackedUpgrade + "/9ABCDEF056781234F0DEBC9A78563412", QString());
            if (c.productValues == 2) store.setValue("Installer/UpgradeCodes/" + kPackedUpgrade + "/other", QString());
            store.setValue("Uninstall/" + kProduct + "/DisplayName", c.storedName);
            store.setValue("Uninstall/" + kProduct + "/DisplayVersion", "1.0");
        }
        // The version to write is not passed to the update; it comes from the application, so it
        // is set for each row.
        QCoreApplication::setApplicationVersion(c.version);
        // Made anew for each row, so the exact comparisons below see only the messages of this
        // update.
        trivial_log_capture log;
        InstallerLogger logger;
        QSettings store(file, QSettings::IniFormat);
        const bool written = updateUninstallRecord(store, c.upgradeCode, logger);
        const QSettings check(file, QSettings::IniFormat);
        const QString entry = "Uninstall/" + kProduct + "/";
        if (!c.warning.isEmpty()) {
            EXPECT_FALSE(written);
            EXPECT_EQ(log.messages(3), std::vector<std::string>{c.warning.toStdString()});
            // A refused update must leave the entry as it was seeded, not half written.
            EXPECT_EQ(check.value(entry + "DisplayVersion").toString(), QStringLiteral("1.0"));
            EXPECT_EQ(check.value(entry + "DisplayName").toString(), c.storedName);
            continue;
        }
        EXPECT_TRUE(written);
        // The name is written back too: "Tralume 1.0 (64-bit)" is accepted as ours and becomes
        // plain "Tralume".
        EXPECT_EQ(check.value(entry + "DisplayName").toString(), c.writtenName);
        EXPECT_EQ(check.value(entry + "DisplayVersion").toString(), c.version);
        EXPECT_EQ(check.value(entry + "Version").toUInt(), c.number);
        EXPECT_EQ(check.value(entry + "VersionMajor").toUInt(), c.major);
        EXPECT_EQ(check.value(entry + "VersionMinor").toUInt(), c.minor);
        // In the message Version is hexadecimal without a prefix and the other two are decimal:
        // 3.12 reads Version=30c0000 VersionMajor=3 VersionMinor=12.
        const std::string info = QStringLiteral(
                                     "Registry version info updated: DisplayName='Tralume' DisplayVersion=%1 "
                                     "Version=%2 VersionMajor=%3 VersionMinor=%4")
                                     .arg(c.version, QString::number(c.number, 16), QString::number(c.major),
                                          QString::number(c.minor))
                                     .toStdString();
        EXPECT_EQ(log.messages(2), std::vector<std::string>{info});
    }
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}

// QSettings keeps new values in memory and writes them later, so a refused write shows only after
// a sync and a look at the status. The update must notice it before it reports success.
TEST(InstallRecord, RefusedWritesAreNoSuccess) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes every folder";
    temp_folder folder;
    const QString file = QString::fromStdString(folder / "record.ini");
    {
        QSettings store(file, QSettings::IniFormat);
        store.setValue("Installer/UpgradeCodes/" + kPackedUpgrade + "/9ABCDEF056781234F0DEBC9A78563412", QString());
        store.setValue("Uninstall/" + kProduct + "/DisplayName", "Tralume");
    }
    const QString name = QCoreApplication::applicationName();
    // Has to match the stored DisplayName, or the update would stop at the name check and not
    // reach the write under test.
    QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    QSettings store(file, QSettings::IniFormat);
    (void)store.childGroups();
    // The folder refuses the new file that the store writes and renames into place.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    trivial_log_capture log;
    InstallerLogger logger;
    const bool written = updateUninstallRecord(store, kUpgrade, logger);
    // Permissions come back before the checks, so that the temporary folder can be removed
    // whatever their outcome.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    QCoreApplication::setApplicationName(name);
    EXPECT_FALSE(written);
    // The message about updated version info would be untrue here, so it must not have been logged
    // before the write was known to have worked.
    EXPECT_TRUE(log.messages(2).empty());
}

}  // namespace
