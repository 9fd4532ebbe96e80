#include "OutputReservation.h"

#include "KrFilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <boost/filesystem/path.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ViewModel {

namespace {

namespace fs = boost::filesystem;

// The final names of the outputs that are not yet in place. The lock also serialises the
// choice of a name with its reservation, and the placing of a file with the next choice.
struct ReservedNames {
    std::mutex mutex;
    QSet<QString> paths;
};

ReservedNames& reservedNames() {
    static ReservedNames names;
    return names;
}

QString fromPath(const fs::path& path) { return QString::fromStdWString(corvane::path_to_wide(path)); }
fs::path toPath(const QString& path) { return corvane::wide_to_path(path.toStdWString()); }

// Taken on disk (a dangling link counts) or by an output of ours still being written.
bool taken(const fs::path& path) {
    return corvane::path_exists(path) || reservedNames().paths.contains(fromPath(path));
}

// An empty file that nobody had: never through a link planted under the name.
bool createExclusive(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Renames without ever replacing what is at `to`: 0, or the error (EEXIST when `to` is taken).
int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system without the flag: a hard link does not replace either.
    if (::link(source.constData(), target.constData()) != 0) return errno;
    ::unlink(source.constData());
    return 0;
}

// A copy of `from` under a new partial name in `folder`, for a partial file that had to be
// written on another file system; empty when it cannot be made.
QString copyInto(const QString& from, const QString& folder) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString copy =
            QDir(folder).filePath(QString::fromStdWString(corvane::generate_file_name(".part")));
        if (!createExclusive(copy)) continue;
        QFile source(from), target(copy);
        bool copied = source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate);
        while (copied && !source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            copied = !block.isEmpty() && target.write(block) == block.size();
        }
        copied = copied && target.flush();
        target.close();
        if (copied) return copy;
        QFile::remove(copy);
        return QString();
    }
    return QString();
}

}  // namespace

QSharedPointer<OutputFile> OutputFile::reserve(const QString& folder, const QString& title, const QString& extension) {
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    const fs::path target = corvane::generate_unique_file_path(toPath(QDir(folder).absolutePath()),
                                                               title.toStdWString(), extension.toStdWString(), &taken);
    if (target.empty()) return {};
    fs::path partial;
    try {
        partial = corvane::generate_part_file_path(target);
    } catch (...) {
        return {};
    }
    // In the temporary folder (a long target path) the SDK has made the file already.
    if (partial.parent_path() == target.parent_path() && !createExclusive(fromPath(partial))) return {};
    names.paths.insert(fromPath(target));
    return QSharedPointer<OutputFile>(new OutputFile(fromPath(target), fromPath(partial), title, extension));
}

OutputFile::OutputFile(QString finalPath, QString partialPath, QString title, QString extension)
    : m_final(std::move(finalPath)),
      m_title(std::move(title)),
      m_extension(std::move(extension)),
      m_partial(std::move(partialPath)) {}

OutputFile::~OutputFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_committed) removePartialLocked();
    releaseNameLocked();
}

void OutputFile::conversionEnded(bool finished) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Given up meanwhile: the conversion may have made the file again after discard().
    if (!finished || m_discarded) removePartialLocked();
}

QString OutputFile::commit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_discarded || m_committed) return QString();
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> namesLock(names.mutex);
    const QString folder = QFileInfo(m_final).absolutePath();
    // A partial file of the shared temporary folder was made private to us.
    const bool madeElsewhere = QFileInfo(m_partial).absolutePath() != folder;
    QString target = m_final;
    for (int attempt = 0; attempt < 8 && !target.isEmpty(); ++attempt) {
        int error = renameNoReplace(m_partial, target);
        if (error == EXDEV) {
            const QString copy = copyInto(m_partial, folder);
            if (copy.isEmpty()) break;
            ::unlink(QFile::encodeName(m_partial).constData());
            m_partial = copy;
            error = renameNoReplace(m_partial, target);
        }
        if (error == 0) {
            if (madeElsewhere)
                QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            m_committed = true;
            names.paths.remove(m_final);
            m_nameReleased = true;
            return target;
        }
        if (error != EEXIST) break;
        // Someone made a file under the name meanwhile: it stays, ours takes the next name.
        const fs::path next = corvane::generate_unique_file_path(toPath(folder), m_title.toStdWString(),
                                                                 m_extension.toStdWString(), &taken);
        target = next.empty() ? QString() : fromPath(next);
    }
    removePartialLocked();
    names.paths.remove(m_final);
    m_nameReleased = true;
    return QString();
}

void OutputFile::discard() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_committed) return;
    m_discarded = true;
    removePartialLocked();
    releaseNameLocked();
}

bool OutputFile::isReserved(const QString& path) {
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    return names.paths.contains(QDir::cleanPath(path));
}

void OutputFile::removePartialLocked() { ::unlink(QFile::encodeName(m_partial).constData()); }

void OutputFile::releaseNameLocked() {
    if (m_nameReleased) return;
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    names.paths.remove(m_final);
    m_nameReleased = true;
}

}  // namespace ViewModel
