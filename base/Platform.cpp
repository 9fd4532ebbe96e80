/*
 * Answers questions about the operating system partly at compile time, through Qt's platform
 * macros, and partly at run time, through QSysInfo and QOperatingSystemVersion. The queries are
 * static and keep no state, so they need no instance and no order of calls. The names and
 * distribution checks build on the family checks, and outside Windows version() passes the kernel
 * release to versionFromRelease.
 */
#include "Platform.h"

#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QSysInfo>

namespace Base {

Platform::Platform(QObject* parent) : QObject(parent) {}

bool Platform::isWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool Platform::isMac() {
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool Platform::isLinux() {
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

// The distribution comes from the OS release file (its ID), which Qt reads for us.
bool Platform::isUbuntu() { return isLinux() && QSysInfo::productType() == QLatin1String("ubuntu"); }
bool Platform::isDebian() { return isLinux() && QSysInfo::productType() == QLatin1String("debian"); }
bool Platform::isFedora() { return isLinux() && QSysInfo::productType() == QLatin1String("fedora"); }

Platform::WindowsVersion Platform::windowsVersion() {
#ifdef Q_OS_WIN
    const auto current = QOperatingSystemVersion::current();
    // Tested from newest to oldest because >= also matches later releases: on Windows 10 the
    // Windows 7 test would hold too. Releases 8 and 8.1 share one value.
    if (current >= QOperatingSystemVersion::Windows10) return Windows10;
    if (current >= QOperatingSystemVersion::Windows8_1) return Windows8;
    if (current >= QOperatingSystemVersion::Windows8) return Windows8;
    if (current >= QOperatingSystemVersion::Windows7) return Windows7;
#endif
    return UnknownWindowsVersion;
}

Platform::MacVersion Platform::macVersion() { return UnknownMacVersion; }

Platform::Architecture Platform::architecture() {
#if defined(Q_PROCESSOR_X86_64)
    return X64;
#elif defined(Q_PROCESSOR_X86_32)
    return X86;
#else
    return UnknownArchitecture;
#endif
}

QString Platform::os() {
    if (isWindows()) return QStringLiteral("windows");
    if (isMac()) return QStringLiteral("mac");
    return QStringLiteral("linux");
}

QString Platform::platform() { return os() + QStringLiteral("-64"); }

QString Platform::versionFromRelease(const QString& release) {
    // Anchored at the start, with the second and third numbers optional: "6.1.0-18-amd64" gives
    // 6.1.0, "10" gives 10.0.0, and text without a leading digit gives 0.0.0.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(release.trimmed());
    int parts[3] = {0, 0, 0};
    if (match.hasMatch()) {
        for (int i = 0; i < 3; ++i) parts[i] = match.captured(i + 1).toInt();  // empty -> 0
    }
    return QStringLiteral("%1.%2.%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
}

QString Platform::version() {
#ifdef Q_OS_WIN
    const auto current = QOperatingSystemVersion::current();
    return QStringLiteral("%1.%2.%3")
        .arg(current.majorVersion())
        .arg(current.minorVersion())
        .arg(current.microVersion());
#else
    return versionFromRelease(QSysInfo::kernelVersion());
#endif
}

}  // namespace Base
