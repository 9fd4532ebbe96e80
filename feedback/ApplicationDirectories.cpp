/*
 * Keeps a per-user settings store with a group per application name, a subgroup per version and
 * the folder as its value. A running program writes its own entry; the lookups read the same
 * layout back, and the latest version is picked from the full list. QCoreApplication must have its
 * organisation, name and version set first, as they form the store's path and keys.
 */
#include "ApplicationDirectories.h"

#include "base/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace Feedback {
namespace {

const QString storeName = QStringLiteral("ApplicationDirectories");
const QString directoryKey = QStringLiteral("Directory");
// The store is ~/.config/<organisation>/ApplicationDirectories.conf: one per user, shared by
// the organisation's applications.

}  // namespace

void registerApplicationDirectory() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(), storeName);
    // Slashes nest groups, so "Viewer/2.1/Directory" is what the two childGroups() calls below
    // find again; registering the same version twice overwrites its folder.
    store.setValue(QStringLiteral("%1/%2/%3").arg(QCoreApplication::applicationName(),
                                                  QCoreApplication::applicationVersion(), directoryKey),
                   QCoreApplication::applicationDirPath());
}

QList<ApplicationDirectory> applicationDirectories(const QString& applicationName) {
    QList<ApplicationDirectory> result;
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(), storeName);
    if (!store.childGroups().contains(applicationName, Qt::CaseSensitive)) return result;
    store.beginGroup(applicationName);
    const QStringList versions = store.childGroups();
    for (const QString& version : versions)
        result.append({version, store.value(QStringLiteral("%1/%2").arg(version, directoryKey)).toString()});
    store.endGroup();
    return result;
}

boost::optional<ApplicationDirectory> latestApplicationDirectory(const QString& applicationName) {
    boost::optional<ApplicationDirectory> latest;
    for (const ApplicationDirectory& entry : applicationDirectories(applicationName)) {
        // An empty path would name whatever the current folder happens to be.
        if (entry.second.isEmpty() || !QDir(entry.second).exists()) continue;
        // Compared only after the folder test: with 2.0 deleted and 1.9 present, 1.9 wins. Of
        // equal versions the first listed stays.
        if (!latest || Base::Version::isLess(latest->first, entry.first)) latest = entry;
    }
    return latest;
}

}  // namespace Feedback
