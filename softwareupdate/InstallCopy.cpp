#include "InstallCopy.h"

#include "FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SoftwareUpdate {
namespace {

// The copy looks at its stop between two pieces: a large file cannot hold it for long.
constexpr std::size_t kPiece = 1 << 20;

template <typename Call>
ssize_t retried(Call call) {
    ssize_t n;
    do {
        n = call();
    } while (n < 0 && errno == EINTR);
    return n;
}

// Moves what `in` gives to `out` piece by piece; false on an error, or when stopped.
bool pour(int in, int out, const CopyWatch& watch) {
    std::vector<char> piece(kPiece);
    for (;;) {
        if (watch.stop()) return false;
        const ssize_t got = retried([&] { return ::read(in, piece.data(), piece.size()); });
        if (got == 0) return true;
        if (got < 0) return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = retried([&] { return ::write(out, piece.data() + put, static_cast<std::size_t>(got - put)); });
            if (n <= 0) return false;
            put += n;
        }
        watch.progressed();
    }
}

// Copies the content of `from` into the new file `to`, with the permissions of `from`.
bool copyContent(const QString& from, const QString& to, const CopyWatch& watch) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat status = {};
    int out = -1;
    if (::fstat(in, &status) == 0)
        out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool copied = out >= 0 && pour(in, out, watch) && ::fchmod(out, status.st_mode & 0777) == 0;
    // A write may fail only at the close.
    if (out >= 0 && ::close(out) != 0) copied = false;
    ::close(in);
    return copied;
}

// The steps below give 0 when done, or the error that stopped them.
int renamed(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// A name is free when its entry was removed or there was none.
template <typename Remove>
int removed(Remove remove, const QString& path) {
    return remove(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
}

// What one copy changed, undone on failure or stop, or settled on success.
class CopyJournal {
public:
    explicit CopyJournal(const CopyWatch& watch) : watch(watch) {}
    ~CopyJournal() {
        if (!settled) rollBack();
    }

    bool makeDirectory(const QString& path) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) return true;
        if (info.exists() || info.isSymLink()) return false;
        if (!QDir().mkdir(path)) return false;
        createdDirectories.push_back(path);
        watch.progressed();
        return true;
    }

    bool copyFile(const QString& from, const QString& to) {
        const QFileInfo existing(to);
        if (existing.isDir() && !existing.isSymLink()) return false;
        QString aside;
        if (existing.exists() || existing.isSymLink()) {
            aside = QStringLiteral("%1/.%2.%3.old")
                        .arg(existing.absolutePath(), existing.fileName(),
                             QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (renamed(to, aside) != 0) return false;
        }
        // Recorded first: a half-written file is put back or removed as well.
        files.push_back({to, aside});
        const bool copied = QFileInfo(from).isSymLink() ? Base::FileSystem::copy(from, to, false, false)
                                                        : copyContent(from, to, watch);
        if (copied) watch.progressed();
        return copied;
    }

    void commit() {
        settled = true;
        for (const File& file : files) {
            if (file.aside.isEmpty()) continue;
            if (const int error = removed(::unlink, file.aside))
                left(file.aside, QStringLiteral("the replaced file's kept copy stays"), error);
            watch.progressed();
        }
    }

private:
    struct File {
        QString path;
        QString aside;  // where the file it replaced is kept; empty for an added file
    };

    // The originals first, each renamed over its new file in one step, so that no name of the
    // installed folder is ever missing, however the end cuts this; then what the copy added.
    void rollBack() {
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            if (it->aside.isEmpty()) continue;
            if (const int error = renamed(it->aside, it->path))
                left(it->path, QStringLiteral("not put back, the installed file is kept as ") + it->aside, error);
            watch.progressed();
        }
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            if (!it->aside.isEmpty()) continue;
            if (const int error = removed(::unlink, it->path))
                left(it->path, QStringLiteral("the added file stays"), error);
            watch.progressed();
        }
        for (auto it = createdDirectories.rbegin(); it != createdDirectories.rend(); ++it) {
            if (const int error = removed(::rmdir, *it))
                left(*it, QStringLiteral("the added folder stays"), error);
            watch.progressed();
        }
    }

    // Tells what a step that failed with `error` left at `path`.
    void left(const QString& path, const QString& what, int error) {
        watch.unsettled(path, what + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
                                  QLatin1Char(')'));
    }

    const CopyWatch& watch;
    bool settled = false;
    std::vector<QString> createdDirectories;
    std::vector<File> files;
};

}  // namespace

bool copyOver(const QString& source, const QString& target, const CopyWatch& given) {
    const QDir from(source);
    const QDir to(target);
    if (!from.exists() || !to.exists()) return false;
    CopyWatch watch = given;
    if (!watch.stop) watch.stop = [] { return false; };
    if (!watch.progressed) watch.progressed = [] {};
    if (!watch.unsettled) watch.unsettled = [](const QString&, const QString&) {};
    CopyJournal journal(watch);
    QDirIterator it(from.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString destination = to.absoluteFilePath(from.relativeFilePath(path));
        if (watch.stop()) return false;
        const bool ok = info.isDir() && !info.isSymLink() ? journal.makeDirectory(destination)
                                                           : journal.copyFile(path, destination);
        if (!ok) return false;
    }
    // The last look: from here on the new version is in place.
    if (watch.stop()) return false;
    journal.commit();
    return true;
}

}  // namespace SoftwareUpdate
