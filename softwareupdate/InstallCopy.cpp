#include "InstallCopy.h"

#include "FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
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
bool pour(int in, int out, const std::function<bool()>& stopped) {
    std::vector<char> piece(kPiece);
    for (;;) {
        if (stopped()) return false;
        const ssize_t got = retried([&] { return ::read(in, piece.data(), piece.size()); });
        if (got == 0) return true;
        if (got < 0) return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = retried([&] { return ::write(out, piece.data() + put, static_cast<std::size_t>(got - put)); });
            if (n <= 0) return false;
            put += n;
        }
    }
}

// Copies the content of `from` into the new file `to`, with the permissions of `from`.
bool copyContent(const QString& from, const QString& to, const std::function<bool()>& stopped) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat status = {};
    int out = -1;
    if (::fstat(in, &status) == 0)
        out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool copied = out >= 0 && pour(in, out, stopped) && ::fchmod(out, status.st_mode & 0777) == 0;
    // A write may fail only at the close.
    if (out >= 0 && ::close(out) != 0) copied = false;
    ::close(in);
    return copied;
}

// What one copy changed, undone in reverse order on failure or stop, or settled on success.
class CopyJournal {
public:
    explicit CopyJournal(const std::function<bool()>& stopped) : stopped(stopped) {}
    ~CopyJournal() {
        if (!settled) rollBack();
    }

    bool makeDirectory(const QString& path) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) return true;
        if (info.exists() || info.isSymLink()) return false;
        if (!QDir().mkdir(path)) return false;
        createdDirectories.push_back(path);
        return true;
    }

    bool copyFile(const QString& from, const QString& to) {
        const QFileInfo existing(to);
        if (existing.isDir() && !existing.isSymLink()) return false;
        if (existing.exists() || existing.isSymLink()) {
            const QString aside = QStringLiteral("%1/.%2.%3.old")
                                      .arg(existing.absolutePath(), existing.fileName(),
                                           QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (!QFile::rename(to, aside)) return false;
            replaced.push_back({to, aside});
        }
        // Recorded first: a half-written file is removed as well.
        created.push_back(to);
        if (QFileInfo(from).isSymLink()) return Base::FileSystem::copy(from, to, false, false);
        return copyContent(from, to, stopped);
    }

    void commit() {
        settled = true;
        for (const auto& entry : replaced) QFile::remove(entry.second);
    }

private:
    void rollBack() {
        for (auto it = created.rbegin(); it != created.rend(); ++it) QFile::remove(*it);
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) QFile::rename(it->second, it->first);
        for (auto it = createdDirectories.rbegin(); it != createdDirectories.rend(); ++it) QDir().rmdir(*it);
    }

    const std::function<bool()>& stopped;
    bool settled = false;
    std::vector<QString> createdDirectories;
    std::vector<QString> created;
    std::vector<std::pair<QString, QString>> replaced;
};

}  // namespace

bool copyOver(const QString& source, const QString& target, const std::function<bool()>& stop) {
    const QDir from(source);
    const QDir to(target);
    if (!from.exists() || !to.exists()) return false;
    const std::function<bool()> stopped = stop ? stop : [] { return false; };
    CopyJournal journal(stopped);
    QDirIterator it(from.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString destination = to.absoluteFilePath(from.relativeFilePath(path));
        if (stopped()) return false;
        const bool ok = info.isDir() && !info.isSymLink() ? journal.makeDirectory(destination)
                                                           : journal.copyFile(path, destination);
        if (!ok) return false;
    }
    // The last look: from here on the new version is in place.
    if (stopped()) return false;
    journal.commit();
    return true;
}

}  // namespace SoftwareUpdate
