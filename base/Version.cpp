#include "Version.h"

#include <array>
#include <sstream>
#include <string>

namespace Base {
namespace {

using Parts = std::array<int, 4>;

// Reads an integer, then three times skips exactly one character (any) and reads the next one.
// The first failed read leaves that part and every later one at 0.
Parts readVersion(const QString& text) {
    Parts parts{0, 0, 0, 0};
    std::istringstream in(text.toUtf8().toStdString());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && in.get() == std::char_traits<char>::eof()) break;
        int value = 0;
        if (!(in >> value)) break;
        parts[i] = value;
    }
    return parts;
}

}  // namespace

Version::Version(QObject* parent) : QObject(parent) {}

bool Version::isLess(const QString& version1, const QString& version2) {
    return readVersion(version1) < readVersion(version2);
}

QString Version::minimize(const QString& version) {
    const Parts p = readVersion(version);
    if (p[2] != 0) return QStringLiteral("%1.%2.%3").arg(p[0]).arg(p[1]).arg(p[2]);
    return QStringLiteral("%1.%2").arg(p[0]).arg(p[1]);
}

}  // namespace Base
