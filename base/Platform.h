#pragma once
// What system the program runs on: OS family, release, processor architecture and fixed names.
#include <QObject>
#include <QString>

namespace Base {

class Platform : public QObject {
    Q_OBJECT
public:
    enum Architecture { UnknownArchitecture = 0, X86 = 1, X64 = 2 };
    Q_ENUM(Architecture)

    enum WindowsVersion {
        UnknownWindowsVersion = 0,
        WindowsXP = 1,
        WindowsVista = 2,
        Windows7 = 3,
        Windows8 = 4,
        Windows10 = 5
    };
    Q_ENUM(WindowsVersion)

    enum MacVersion {
        UnknownMacVersion = 0,
        Mac10_6 = 1,
        Mac10_7 = 2,
        Mac10_8 = 3,
        Mac10_9 = 4,
        Mac10_10 = 5,
        Mac10_11 = 6,
        Mac10_12 = 7,
        Mac10_13 = 8,
        Mac10_14 = 9,
        Mac10_15 = 10
    };
    Q_ENUM(MacVersion)

    explicit Platform(QObject* parent = nullptr);

    Q_INVOKABLE static bool isWindows();
    Q_INVOKABLE static bool isMac();
    Q_INVOKABLE static bool isLinux();
    Q_INVOKABLE static bool isUbuntu();
    Q_INVOKABLE static bool isDebian();
    Q_INVOKABLE static bool isFedora();
    Q_INVOKABLE static Base::Platform::WindowsVersion windowsVersion();
    Q_INVOKABLE static Base::Platform::MacVersion macVersion();
    Q_INVOKABLE static Base::Platform::Architecture architecture();
    Q_INVOKABLE static QString os();
    Q_INVOKABLE static QString platform();
    Q_INVOKABLE static QString version();

    // "major.minor.micro" read from a kernel release text such as "6.1.0-18-amd64"; missing or
    // unreadable numbers are 0.
    static QString versionFromRelease(const QString& release);
};

}  // namespace Base
