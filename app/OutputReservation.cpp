#include "OutputReservation.h"

#include "KrFilePath.h"
#include "KrLogText.h"

#include "base/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <boost/filesystem/path.hpp>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ViewModel {

// An output folder held open from the moment a partial file is made in it, so that the file
// can be synced, named and removed wherever the folder has been moved meanwhile. One descriptor
// a folder, shared by all the outputs in it, however many wait for their turn.
struct OutputFolder {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    ~OutputFolder() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

namespace fs = boost::filesystem;

// The final names of the outputs that are not yet in place. The lock also serialises the
// choice of a name with its reservation, and the placing of a file with the next choice.
struct ReservedNames {
    std::mutex mutex;
    QSet<QString> paths;
    // The open folders by identity, while an output holds them.
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<OutputFolder>> folders;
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
void logLine(corvane::severity_level severity, const QString& text) {
    Base::Logger<OutputsChannel, OutputFile, 0, 1>().log(
        severity, QString::fromStdString(corvane::log_escaped(text.toStdString())));
}
void logWarning(const QString& text) { logLine(corvane::severity_level::warning, text); }

// Taken on disk (a dangling link counts) or by an output of ours still being written.
bool taken(const fs::path& path) {
    return corvane::path_exists(path) || reservedNames().paths.contains(fromPath(path));
}

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The folder at `path`, open, or null with errno. The same folder (also under another path)
// gives the same object while anyone holds it. Called with the names' lock held.
std::shared_ptr<OutputFolder> openFolderLocked(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not listed still takes names through a bare descriptor.
    if (fd < 0 && errno == EACCES) fd = ::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return {};
    }
    auto& folders = reservedNames().folders;
    for (auto at = folders.begin(); at != folders.end();) at = at->second.expired() ? folders.erase(at) : std::next(at);
    std::weak_ptr<OutputFolder>& known = folders[{info.st_dev, info.st_ino}];
    if (const std::shared_ptr<OutputFolder> held = known.lock()) {
        ::close(fd);
        return held;
    }
    auto folder = std::make_shared<OutputFolder>();
    folder->fd = fd;
    folder->device = info.st_dev;
    folder->inode = info.st_ino;
    known = folder;
    return folder;
}

// An empty file that nobody had (never through a link planted under the name): 0, or the error.
int createExclusive(int folder, const QByteArray& name) {
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// The folder was deleted: whatever was in it is gone with it.
bool deleted(const OutputFolder& folder) {
    struct stat info;
    return ::fstat(folder.fd, &info) == 0 && info.st_nlink == 0;
}

// Writes what the kernel holds of the file to the disk: 0, or the error. A failed
// sync is never tried again: the kernel may have dropped the data it could not write, and a
// second call would then answer success for a file that is not whole.
int syncToDisk(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The file system cannot do the call at all, as opposed to refusing this one rename.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

// Renames without ever replacing what is at `to`: 0, or the error (EEXIST when `to` is taken).
int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    if (!unsupported(error)) return error;
    // A file system without the flag: a hard link does not replace either.
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        if (::unlinkat(fromFolder, from, 0) == 0) return 0;
        // One output under two names: the new one goes, and the file stays under its partial
        // name as for a refused rename.
        error = errno;
        ::unlinkat(toFolder, to, 0);
        return error;
    }
    error = errno;
    if (!unsupported(error)) return error;
    // Neither (some shared folders and FUSE mounts): a plain rename to a name seen free. Only
    // a file made in the moment between the look and the rename could be replaced. A look that
    // fails says nothing about the name.
    struct stat info;
    if (::fstatat(toFolder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

// A new name is made durable by its folder's sync. File systems that cannot sync a folder at all
// say so (EINVAL, EROFS): nothing to report there; any other failure is logged, the name
// stands all the same.
void syncFolder(const OutputFolder& folder, const QString& path) {
    const int error = ::fsync(folder.fd) == 0 ? 0 : errno;
    if (error != 0 && error != EINVAL && error != EROFS)
        logWarning(QStringLiteral("Cannot write the folder %1 to the disk (%2)").arg(path, reason(error)));
}

}  // namespace

QSharedPointer<OutputFile> OutputFile::reserve(const QString& folder, const QString& title, const QString& extension) {
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    const fs::path target = corvane::generate_unique_file_path(toPath(QDir(folder).absolutePath()),
                                                               title.toStdWString(), extension.toStdWString(), &taken);
    if (target.empty()) return {};
    const QString targetFolder = fromPath(target.parent_path());
    const std::shared_ptr<OutputFolder> opened = openFolderLocked(targetFolder);
    if (!opened) {
        logWarning(QStringLiteral("Cannot open the folder %1 (%2)").arg(targetFolder, reason(errno)));
        return {};
    }
    fs::path partial;
    try {
        partial = corvane::generate_part_file_path(target);
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("Cannot make a partial file for %1: %2")
                       .arg(fromPath(target), QString::fromLocal8Bit(e.what())));
        return {};
    }
    // In the temporary folder (a file system of very short names) the SDK has made it already.
    QByteArray name;
    if (partial.parent_path() == target.parent_path()) {
        name = QFile::encodeName(fromPath(partial.filename()));
        if (const int error = createExclusive(opened->fd, name)) {
            logWarning(QStringLiteral("Cannot create a file in the folder %1 (%2)").arg(targetFolder, reason(error)));
            return {};
        }
    }
    names.paths.insert(fromPath(target));
    return QSharedPointer<OutputFile>(
        new OutputFile(fromPath(target), fromPath(partial), title, extension, opened, std::move(name)));
}

OutputFile::OutputFile(QString finalPath, QString partialPath, QString title, QString extension,
                       std::shared_ptr<OutputFolder> folder, QByteArray name)
    : m_final(std::move(finalPath)),
      m_title(std::move(title)),
      m_extension(std::move(extension)),
      m_partial(std::move(partialPath)),
      m_folder(std::move(folder)),
      m_name(std::move(name)) {}

OutputFile::~OutputFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_committed) removeLocked();
    releaseNameLocked();
}

QString OutputFile::partialPath() const { return m_partial; }

void OutputFile::conversionEnded(bool finished) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Given up meanwhile: the conversion may have made the file again after discard().
    if (!finished || m_discarded) {
        if (!m_name.isEmpty()) followWriterLocked();
        m_ended = true;
        m_placed = true;  // nowhere: there is nothing to hand over
        removeLocked();
        releaseNameLocked();
        return;
    }
    placeLocked();
}

// The conversion opens its file by the path it was given, when its turn comes. A folder moved
// before that and made anew under its old name (as the next item's reservation does) got the
// conversion's file, while the one made here stayed empty: that file is the output then.
void OutputFile::followWriterLocked() {
    struct stat info;
    if (::fstatat(m_folder->fd, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_size > 0) return;
    std::shared_ptr<OutputFolder> first;
    {
        std::lock_guard<std::mutex> lock(reservedNames().mutex);
        first = openFolderLocked(QFileInfo(m_partial).absolutePath());
    }
    if (!first || first == m_folder) return;
    if (::fstatat(first->fd, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
    ::unlinkat(m_folder->fd, m_name.constData(), 0);
    m_folder = first;
}

// A partial file of the shared temporary folder comes beside its target, written through to the
// disk; its mode is that of every output, less the umask. True when the copy took its place.
bool OutputFile::copyIntoFolderLocked() {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QByteArray copy = QFile::encodeName(QString::fromStdWString(corvane::generate_file_name(".part")));
        const int out =
            ::openat(m_folder->fd, copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        QFile source(m_partial), target;
        bool copied = source.open(QIODevice::ReadOnly) &&
                      target.open(out, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        while (copied && !source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            copied = !block.isEmpty() && target.write(block) == block.size();
        }
        copied = copied && target.flush() && ::fsync(out) == 0;
        target.close();
        ::close(out);
        if (copied) {
            ::unlinkat(AT_FDCWD, QFile::encodeName(m_partial).constData(), 0);
            m_name = copy;
            return true;
        }
        ::unlinkat(m_folder->fd, copy.constData(), 0);
        break;
    }
    logWarning(QStringLiteral("Cannot copy %1 into %2: the output stays where it is")
                   .arg(m_partial, QFileInfo(m_final).absolutePath()));
    return false;
}

// Where the folder is now: the path it was chosen by while that still leads to it, else where
// the kernel sees it (a folder moved meanwhile).
QString OutputFile::folderPathLocked() const {
    const QString first = QFileInfo(m_final).absolutePath();
    struct stat info;
    if (::stat(QFile::encodeName(first).constData(), &info) == 0 && info.st_dev == m_folder->device &&
        info.st_ino == m_folder->inode)
        return first;
    char path[PATH_MAX];
    const ssize_t length =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(m_folder->fd)).constData(), path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path) || path[0] != '/') return first;
    return QFile::decodeName(QByteArray(path, static_cast<int>(length)));
}

void OutputFile::placeLocked() {
    if (m_placed) return;
    m_placed = true;
    m_ended = true;
    const QString finalName = QFileInfo(m_final).fileName();
    // Nothing of the file is left: its name went with its folder, or somebody removed it.
    const auto lost = [this, &finalName](int error) {
        m_placement.folderGone = deleted(*m_folder);
        if (m_placement.folderGone)
            logWarning(QStringLiteral("The folder %1 was deleted before the finished output %2 got its name: "
                                      "nothing of it is left")
                           .arg(QFileInfo(m_final).absolutePath(), finalName));
        else
            logWarning(QStringLiteral("The finished output %1 is gone from its folder %2 (%3): nothing of it is left")
                           .arg(finalName, folderPathLocked(), reason(error)));
        removeLocked();
        releaseNameLocked();
    };

    int error = 0;
    if (m_name.isEmpty() && copyIntoFolderLocked()) {
        // The copy was written to the disk as it was made.
    } else {
        if (!m_name.isEmpty()) followWriterLocked();
        // Without it a power cut after the rename may leave a short file under the final name.
        const Location at = locationLocked();
        error = syncToDisk(at.folder, at.name.constData());
    }
    if (error == ENOENT) return lost(error);
    if (error != 0) {
        // Not on the disk as written: no name is given to it, and the item fails.
        const int removal = removeLocked();
        logWarning(QStringLiteral("Cannot write the finished output %1 to the disk (%2): %3")
                       .arg(m_name.isEmpty() ? m_partial : QDir(folderPathLocked()).filePath(QFile::decodeName(m_name)),
                            reason(error),
                            removal == 0 ? QStringLiteral("it is removed")
                                         : QStringLiteral("it cannot be removed either (%1)").arg(reason(removal))));
        releaseNameLocked();
        return;
    }

    const QString folder = folderPathLocked();
    const bool inFolder = !m_name.isEmpty();
    const Location from = locationLocked();
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> namesLock(names.mutex);
    names.paths.remove(m_final);
    m_nameReleased = true;
    QString target = finalName;
    // Every collision means a file appeared under the name just chosen; the next free name is
    // tried, up to a bound that only a folder gone mad reaches.
    for (int attempt = 0; attempt < 100 && !target.isEmpty(); ++attempt) {
        const QByteArray to = QFile::encodeName(target);
        error = renameNoReplace(from.folder, from.name.constData(), m_folder->fd, to.constData());
        if (error == 0) {
            m_name = to;
            // The new name itself survives a power cut only once its folder is written.
            syncFolder(*m_folder, folder);
            m_placement.path = QDir(folder).filePath(target);
            if (folder != QFileInfo(m_final).absolutePath())
                logLine(corvane::severity_level::info,
                        QStringLiteral("The folder %1 was moved to %2 while %3 converted: the finished output is %4")
                            .arg(QFileInfo(m_final).absolutePath(), folder, finalName, m_placement.path));
            return;
        }
        if (error != EEXIST) break;
        const fs::path next = corvane::generate_unique_file_path(toPath(folder), m_title.toStdWString(),
                                                                 m_extension.toStdWString(), &taken);
        target = next.empty() ? QString() : fromPath(next.filename());
    }
    if (error == ENOENT) return lost(error);
    // The finished conversion is kept, under the name it was written with.
    syncFolder(*m_folder, folder);
    m_placement.path = inFolder ? QDir(folder).filePath(QFile::decodeName(m_name)) : m_partial;
    m_placement.keptPartial = true;
    logWarning(QStringLiteral("Cannot name the finished output %1 (%2): it stays as %3")
                   .arg(QDir(folder).filePath(finalName), reason(error), m_placement.path));
}

OutputFile::Placement OutputFile::commit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_discarded || m_committed) return {};
    placeLocked();
    m_committed = true;
    return m_placement;
}

void OutputFile::discard() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_committed) return;
    m_discarded = true;
    removeLocked();
    releaseNameLocked();
}

bool OutputFile::isReserved(const QString& path) {
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    return names.paths.contains(QDir::cleanPath(path));
}

// Removes the file under its name of now, relative to its folder: 0, or the error (none when
// the name is gone already). Once the conversion has ended nobody makes the file again, and
// whatever later takes the name is not ours.
int OutputFile::removeLocked() {
    if (m_removed) return 0;
    const Location at = locationLocked();
    const int error = ::unlinkat(at.folder, at.name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    if (m_ended) m_removed = true;
    return error;
}

OutputFile::Location OutputFile::locationLocked() const {
    if (m_name.isEmpty()) return {AT_FDCWD, QFile::encodeName(m_partial)};
    return {m_folder->fd, m_name};
}

void OutputFile::releaseNameLocked() {
    if (m_nameReleased) return;
    ReservedNames& names = reservedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    names.paths.remove(m_final);
    m_nameReleased = true;
}

}  // namespace ViewModel
