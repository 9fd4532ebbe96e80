#pragma once
// Comparing and shortening dotted version texts such as 3.0.1.4.
#include <QObject>
#include <QString>

namespace Base {

class Version : public QObject {
    Q_OBJECT
public:
    explicit Version(QObject* parent = nullptr);

    // True when version1 is lower than version2 (major, minor, patch, build compared as numbers).
    Q_INVOKABLE static bool isLess(const QString& version1, const QString& version2);
    // "major.minor.patch" when patch is not 0, else "major.minor"; the build part is never shown.
    Q_INVOKABLE static QString minimize(const QString& version);
};

}  // namespace Base
