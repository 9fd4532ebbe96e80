#include "OutputReservation.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace ViewModel {

namespace {

QMutex& reservationMutex() {
    static QMutex mutex;
    return mutex;
}

// A dangling link counts: creating through it would write somewhere else.
bool taken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

QString reserveOutputFile(const std::function<QString()>& choose) {
    QMutexLocker lock(&reservationMutex());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString path = choose();
        if (path.isEmpty()) return QString();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        // Anything but a name taken since the choice means the folder takes no new file.
        if (!taken(path)) return QString();
    }
    return QString();
}

}  // namespace ViewModel
