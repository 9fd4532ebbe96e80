#include "OutputReservation.h"

#include "FileChores.h"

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
// can be opened, synced, named and removed wherever the folder has been moved meanwhile. One
// descriptor a folder, shared by all the outputs in it, however many wait for their turn.
struct OutputFolder {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    // Held through a bare descriptor (a folder that may be written but not listed), which
    // cannot be synced.
    bool bare = false;
    ~OutputFolder() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

namespace fs = boost::filesystem;

// The final names of the outputs that are not yet in place. The lock also serialises the
// choice of a name with its reservation, and the naming of a file with the next choice; it is
// never held while the disk syncs.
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
    const bool bare = fd < 0 && errno == EACCES;
    if (bare) fd = ::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    folder->bare = bare;
    known = folder;
    return folder;
}

// An empty file that nobody had (never through a link planted under the name), and what it
// is: 0, or the error.
int createExclusive(int folder, const QByteArray& name, struct stat* made) {
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const int error = ::fstat(fd, made) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) ::unlinkat(folder, name.constData(), 0);
    return error;
}

// The folder was deleted: whatever was in it is gone with it.
bool deleted(const OutputFolder& folder) {
    struct stat info;
    return ::fstat(folder.fd, &info) == 0 && info.st_nlink == 0;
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
// say so (EINVAL, EROFS), and a folder held through a bare descriptor cannot be synced either:
// nothing to report there; any other failure is logged, the name stands all the same.
void syncFolder(const OutputFolder& folder, const QString& path) {
    if (folder.bare) return;
    const int error = ::fsync(folder.fd) == 0 ? 0 : errno;
    if (error != 0 && error != EINVAL && error != EROFS)
        logWarning(QStringLiteral("Cannot write the folder %1 to the disk (%2)").arg(path, reason(error)));
}

// An output's destructor may remove its file and takes the names' lock, which a reservation holds
// across its calls on a folder: it runs on the chores thread, whichever thread lets go last.
void dispose(OutputFile* output) {
    if (FileChores::onChoresThread() ||
        !FileChores::post(QStringLiteral("letting go of the output %1").arg(output->partialPath()), [output] { delete output; }))
        delete output;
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
    QByteArray name;
    struct stat made {};
    if (partial.parent_path() == target.parent_path()) {
        name = QFile::encodeName(fromPath(partial.filename()));
        if (const int error = createExclusive(opened->fd, name, &made)) {
            logWarning(QStringLiteral("Cannot create a file in the folder %1 (%2)").arg(targetFolder, reason(error)));
            return {};
        }
    } else if (::lstat(partial.c_str(), &made) != 0) {
        // In the temporary folder (a file system of very short names) the SDK has made it already.
        const int error = errno;
        ::unlink(partial.c_str());
        logWarning(QStringLiteral("Cannot create the file %1 (%2)").arg(fromPath(partial), reason(error)));
        return {};
    }
    names.paths.insert(fromPath(target));
    return QSharedPointer<OutputFile>(new OutputFile(fromPath(target), fromPath(partial), title, extension, opened,
                                                     std::move(name), made.st_dev, made.st_ino),
                                      &dispose);
}

OutputFile::OutputFile(QString finalPath, QString partialPath, QString title, QString extension,
                       std::shared_ptr<OutputFolder> folder, QByteArray name, dev_t device, ino_t inode)
    : m_final(std::move(finalPath)),
      m_title(std::move(title)),
      m_extension(std::move(extension)),
      m_partial(std::move(partialPath)),
      m_device(device),
      m_inode(inode),
      m_folder(std::move(folder)),
      m_name(std::move(name)) {}

OutputFile::~OutputFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_committed) removeLocked();
    releaseNameLocked();
}

QString OutputFile::partialPath() const { return m_partial; }

bool OutputFile::folderDeleted() const { return deleted(*m_folder); }

bool OutputFile::endedInDeletedFolder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endedInDeletedFolder;
}

// The partial file at `at`, opened without following a link and without waiting for a peer (a
// FIFO put in its place), and only when it is still the very file that the reservation made:
// whoever may write a shared folder can put anything under its name. A descriptor in blocking
// mode, or the negative error (ELOOP: a link, EPERM: anything else in its place).
int OutputFile::openReserved(const Location& at, int access) const {
    const int fd = ::openat(at.folder, at.name.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -errno;
    struct stat info;
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && (!S_ISREG(info.st_mode) || info.st_dev != m_device || info.st_ino != m_inode)) error = EPERM;
    if (error == 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error == 0) return fd;
    ::close(fd);
    return -error;
}

int OutputFile::openPartial() {
    Location at;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Given up: its file is gone, and nothing makes it again.
        if (m_discarded || m_ended) return -ECANCELED;
        at = locationLocked();
    }
    int fd = openReserved(at, O_RDWR);
    // The conversion writes it from its start.
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        fd = -error;
    }
    if (fd >= 0) return fd;
    const QString file = at.folder == AT_FDCWD ? m_partial : QDir(folderPath()).filePath(QFile::decodeName(at.name));
    if (fd == -ELOOP)
        logWarning(QStringLiteral("The partial file %1 was replaced by a link: nothing is written through it").arg(file));
    else if (fd == -EPERM)
        logWarning(QStringLiteral("The partial file %1 was replaced by another file: nothing is written into it").arg(file));
    else if (at.folder != AT_FDCWD && deleted(*m_folder))
        logWarning(QStringLiteral("The folder %1 was deleted before %2 began to convert: nothing of it is left")
                       .arg(QFileInfo(m_final).absolutePath(), QFileInfo(m_final).fileName()));
    else
        logWarning(QStringLiteral("Cannot open the partial file %1 (%2)").arg(file, reason(-fd)));
    return fd;
}

void OutputFile::conversionEnded(bool finished) {
    if (finished) return place();
    const bool folderGone = deleted(*m_folder);
    std::lock_guard<std::mutex> placing(m_placing);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_endedInDeletedFolder = folderGone;
    m_ended = true;
    m_placed = true;  // nowhere: there is nothing to hand over
    removeLocked();
    releaseNameLocked();
}

// Writes what the kernel holds of the file to the disk: 0, or the error. A failed sync is never
// tried again: the kernel may have dropped the data it could not write, and a second call would
// then answer success for a file that is not whole.
int OutputFile::syncToDisk(const Location& at) const {
    const int fd = openReserved(at, O_RDONLY);
    if (fd < 0) return -fd;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// A partial file of the shared temporary folder comes beside its target, written through to the
// disk; its mode is that of every output, less the umask. The copy's name, or empty when the
// file stays where it is.
QByteArray OutputFile::copyIntoFolder(const Location& from) const {
    const int in = openReserved(from, O_RDONLY);
    for (int attempt = 0; in >= 0 && attempt < 4; ++attempt) {
        const QByteArray copy = QFile::encodeName(QString::fromStdWString(corvane::generate_file_name(".part")));
        const int out =
            ::openat(m_folder->fd, copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        QFile source, target;
        bool copied = source.open(in, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) &&
                      target.open(out, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        while (copied && !source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            copied = !block.isEmpty() && target.write(block) == block.size();
        }
        copied = copied && target.flush() && ::fsync(out) == 0;
        target.close();
        ::close(out);
        if (copied) {
            ::close(in);
            ::unlinkat(from.folder, from.name.constData(), 0);
            return copy;
        }
        ::unlinkat(m_folder->fd, copy.constData(), 0);
        break;
    }
    if (in >= 0) ::close(in);
    logWarning(QStringLiteral("Cannot copy %1 into %2: the output is not moved there")
                   .arg(m_partial, QFileInfo(m_final).absolutePath()));
    return {};
}

// Where the folder is now: the path it was chosen by while that still leads to it, else where
// the kernel sees it (a folder moved meanwhile).
QString OutputFile::folderPath() const {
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

// The output's own lock is taken only for the steps between the disk's syncs: discard() never
// waits for the disk; nor does a new reservation, as the names' lock is held only while the
// file takes its name.
void OutputFile::place() {
    std::lock_guard<std::mutex> placing(m_placing);
    Location from;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_placed) return;
        m_ended = true;
        if (m_discarded) {
            m_placed = true;
            removeLocked();
            releaseNameLocked();
            return;
        }
        from = locationLocked();
    }
    // Written through to the disk before it is named: without it a power cut after the rename
    // may leave a short file under the final name. A copy out of the temporary folder was
    // written through as it was made.
    const QByteArray copy = from.folder == AT_FDCWD ? copyIntoFolder(from) : QByteArray();
    const int synced = copy.isEmpty() ? syncToDisk(from) : 0;
    const QString folder = folderPath();
    const QString finalName = QFileInfo(m_final).fileName();

    std::unique_lock<std::mutex> lock(m_mutex);
    if (!copy.isEmpty()) {
        // The file is the copy now; a removal meanwhile took the partial file only.
        m_name = copy;
        m_removed = false;
    }
    m_placed = true;
    // Given up while it was written to the disk.
    if (m_discarded) {
        removeLocked();
        releaseNameLocked();
        return;
    }
    // Nothing of the file is left: its name went with its folder, or somebody removed it.
    const auto lost = [&](int error) {
        m_placement.folderGone = deleted(*m_folder);
        removeLocked();
        releaseNameLocked();
        lock.unlock();
        if (m_placement.folderGone)
            logWarning(QStringLiteral("The folder %1 was deleted before the finished output %2 got its name: "
                                      "nothing of it is left")
                           .arg(QFileInfo(m_final).absolutePath(), finalName));
        else
            logWarning(QStringLiteral("The finished output %1 is gone from its folder %2 (%3): nothing of it is left")
                           .arg(finalName, folder, reason(error)));
    };
    if (synced == ENOENT) return lost(synced);
    if (synced != 0) {
        // Not on the disk as written: no name is given to it, and the item fails.
        const QString file = m_name.isEmpty() ? m_partial : QDir(folder).filePath(QFile::decodeName(m_name));
        const int removal = removeLocked();
        releaseNameLocked();
        lock.unlock();
        logWarning(QStringLiteral("Cannot write the finished output %1 to the disk (%2): %3")
                       .arg(file, reason(synced),
                            removal == 0 ? QStringLiteral("it is removed")
                                         : QStringLiteral("it cannot be removed either (%1)").arg(reason(removal))));
        return;
    }

    const bool inFolder = !m_name.isEmpty();
    const Location at = locationLocked();
    QString target = finalName;
    int error = 0;
    {
        ReservedNames& names = reservedNames();
        std::lock_guard<std::mutex> namesLock(names.mutex);
        names.paths.remove(m_final);
        m_nameReleased = true;
        // Every collision means a file appeared under the name just chosen; the next free name
        // is tried, up to a bound that only a folder gone mad reaches.
        for (int attempt = 0; attempt < 100 && !target.isEmpty(); ++attempt) {
            const QByteArray to = QFile::encodeName(target);
            error = renameNoReplace(at.folder, at.name.constData(), m_folder->fd, to.constData());
            if (error == 0) {
                m_name = to;
                break;
            }
            if (error != EEXIST) break;
            const fs::path next = corvane::generate_unique_file_path(toPath(folder), m_title.toStdWString(),
                                                                     m_extension.toStdWString(), &taken);
            target = next.empty() ? QString() : fromPath(next.filename());
        }
    }
    if (error == 0) {
        m_placement.path = QDir(folder).filePath(target);
        const QString placed = m_placement.path;
        lock.unlock();
        // The new name itself survives a power cut only once its folder is written.
        syncFolder(*m_folder, folder);
        if (folder != QFileInfo(m_final).absolutePath())
            logLine(corvane::severity_level::info,
                    QStringLiteral("The folder %1 was moved to %2 while %3 converted: the finished output is %4")
                        .arg(QFileInfo(m_final).absolutePath(), folder, finalName, placed));
        return;
    }
    if (error == ENOENT) return lost(error);
    // The finished conversion is kept, under the name it was written with.
    m_placement.path = inFolder ? QDir(folder).filePath(QFile::decodeName(m_name)) : m_partial;
    m_placement.keptPartial = true;
    const QString kept = m_placement.path;
    lock.unlock();
    syncFolder(*m_folder, folder);
    logWarning(QStringLiteral("Cannot name the finished output %1 (%2): it stays as %3")
                   .arg(QDir(folder).filePath(finalName), reason(error), kept));
}

OutputFile::Placement OutputFile::commit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_discarded || m_committed) return {};
    }
    place();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_discarded || m_committed) return {};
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

bool OutputRequest::hand(Answer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_givenUp) return false;
    m_answer = std::move(answer);
    return true;
}

OutputRequest::Answer OutputRequest::take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_answer, Answer());
}

void OutputRequest::giveUp() {
    Answer dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenUp = true;
    dropped = std::exchange(m_answer, Answer());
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
