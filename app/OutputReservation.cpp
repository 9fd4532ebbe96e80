#include "OutputReservation.h"

#include "KrFileOpen.h"
#include "KrFilePath.h"
#include "KrLogText.h"

#include "base/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <boost/filesystem/path.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

struct OutputsChannel {
    static const char* name() { return "app_Outputs"; }
};

// The lines quote file and folder names, which come from outside: one escaped line each.
void logWarning(const QString& text) {
    Base::Logger<OutputsChannel, OutputFile, 0, 1>().log(
        corvane::severity_level::warning, QString::fromStdString(corvane::log_escaped(text.toStdString())));
}

// Taken on disk (a dangling link counts) or by an output of ours still being written.
bool taken(const fs::path& path) {
    return corvane::path_exists(path) || reservedNames().paths.contains(fromPath(path));
}

// An empty file that nobody had (never through a link planted under the name): 0, or the error.
int createExclusive(const QString& path) {
    const int fd = corvane::kr_create_exclusive(QFile::encodeName(path).constData(), 0644);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Writes what the kernel holds of the file or folder to the disk: 0, or the error. A failed
// sync is never tried again: the kernel may have dropped the data it could not write, and a
// second call would then answer success for a file that is not whole.
int syncToDisk(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The file system cannot do the call at all, as opposed to refusing this one rename.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

// Renames without ever replacing what is at `to`: 0, or the error (EEXIST when `to` is taken).
int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (!unsupported(error)) return error;
    // A file system without the flag: a hard link does not replace either.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0) return 0;
        // One output under two names: the new one goes, and the file stays under its partial
        // name as for a refused rename.
        error = errno;
        ::unlink(target.constData());
        return error;
    }
    error = errno;
    if (!unsupported(error)) return error;
    // Neither (some shared folders and FUSE mounts): a plain rename to a name seen free. Only
    // a file made in the moment between the look and the rename could be replaced. A look that
    // fails says nothing about the name.
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

// A new name is made durable by its folder's sync. File systems that cannot sync a folder at all
// say so (EINVAL, EROFS): nothing to report there; any other failure is logged, the name
// stands all the same.
void syncFolder(const QString& folder) {
    const int error = syncToDisk(folder, O_DIRECTORY);
    if (error != 0 && error != EINVAL && error != EROFS)
        logWarning(QStringLiteral("Cannot write the folder %1 to the disk (%2)").arg(folder, reason(error)));
}

// A copy of `from` under a new partial name in `folder`, written through to the disk, for a
// partial file that had to be written on another file system; empty when it cannot be made.
// Its mode is that of every output, less the umask.
QString copyInto(const QString& from, const QString& folder) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString copy =
            QDir(folder).filePath(QString::fromStdWString(corvane::generate_file_name(".part")));
        const int out = corvane::kr_create_exclusive(QFile::encodeName(copy).constData(), 0644);
        if (out < 0) {
            if (errno == EEXIST) continue;
            return QString();
        }
        QFile source(from), target;
        bool copied = source.open(QIODevice::ReadOnly) &&
                      target.open(out, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        while (copied && !source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            copied = !block.isEmpty() && target.write(block) == block.size();
        }
        copied = copied && target.flush() && ::fsync(out) == 0;
        target.close();
        ::close(out);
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
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("Cannot make a partial file for %1: %2")
                       .arg(fromPath(target), QString::fromLocal8Bit(e.what())));
        return {};
    }
    // In the temporary folder (a file system of very short names) the SDK has made it already.
    if (partial.parent_path() == target.parent_path()) {
        if (const int error = createExclusive(fromPath(partial))) {
            logWarning(QStringLiteral("Cannot create a file in the folder %1 (%2)")
                           .arg(fromPath(partial.parent_path()), reason(error)));
            return {};
        }
    }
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

QString OutputFile::partialPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_partial;
}

void OutputFile::conversionEnded(bool finished) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Given up meanwhile: the conversion may have made the file again after discard().
    if (!finished || m_discarded) removePartialLocked();
    else makeDurableLocked();
}

void OutputFile::makeDurableLocked() {
    if (m_durable) return;
    m_durable = true;
    const QString folder = QFileInfo(m_final).absolutePath();
    if (QFileInfo(m_partial).absolutePath() == folder) {
        // Without it a power cut after the rename may leave a short file under the final name.
        m_syncError = syncToDisk(m_partial, 0);
        return;
    }
    // A partial file of the shared temporary folder comes beside its target.
    const QString copy = copyInto(m_partial, folder);
    if (copy.isEmpty()) {
        logWarning(QStringLiteral("Cannot copy %1 into %2: the output stays where it is").arg(m_partial, folder));
        m_syncError = syncToDisk(m_partial, 0);
        return;
    }
    ::unlink(QFile::encodeName(m_partial).constData());
    m_partial = copy;
}

OutputFile::Placement OutputFile::commit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_discarded || m_committed) return {};
    makeDurableLocked();
    if (m_syncError != 0) {
        // Not on the disk as written: no name is given to it, and the item fails.
        logWarning(QStringLiteral("Cannot write the finished output %1 to the disk (%2): it is removed")
                       .arg(m_partial, reason(m_syncError)));
        m_discarded = true;
        removePartialLocked();
        releaseNameLocked();
        return {};
    }
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> namesLock(names.mutex);
    m_committed = true;
    names.paths.remove(m_final);
    m_nameReleased = true;
    const QString folder = QFileInfo(m_partial).absolutePath();
    QString target = m_final;
    int error = 0;
    // Every collision means a file appeared under the name just chosen; the next free name is
    // tried, up to a bound that only a folder gone mad reaches.
    for (int attempt = 0; attempt < 100 && !target.isEmpty(); ++attempt) {
        error = renameNoReplace(m_partial, target);
        if (error == 0) {
            // The new name itself survives a power cut only once its folder is written.
            syncFolder(folder);
            return {target, false};
        }
        if (error != EEXIST) break;
        const fs::path next = corvane::generate_unique_file_path(toPath(QFileInfo(m_final).absolutePath()),
                                                                 m_title.toStdWString(), m_extension.toStdWString(),
                                                                 &taken);
        target = next.empty() ? QString() : fromPath(next);
    }
    // The finished conversion is kept, under the name it was written with.
    syncFolder(folder);
    logWarning(QStringLiteral("Cannot name the finished output %1 (%2): it stays as %3")
                   .arg(m_final, reason(error), m_partial));
    return {m_partial, true};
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
