#include "InstallCopy.h"

#include "FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <vector>

namespace SoftwareUpdate {
namespace {

// What one copy changed, undone in reverse order on failure, or settled on success.
class CopyJournal {
public:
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
        return Base::FileSystem::copy(from, to, false, false);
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

    bool settled = false;
    std::vector<QString> createdDirectories;
    std::vector<QString> created;
    std::vector<std::pair<QString, QString>> replaced;
};

}  // namespace

bool copyOver(const QString& source, const QString& target) {
    const QDir from(source);
    const QDir to(target);
    if (!from.exists() || !to.exists()) return false;
    CopyJournal journal;
    QDirIterator it(from.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString destination = to.absoluteFilePath(from.relativeFilePath(path));
        const bool ok = info.isDir() && !info.isSymLink() ? journal.makeDirectory(destination)
                                                           : journal.copyFile(path, destination);
        if (!ok) return false;
    }
    journal.commit();
    return true;
}

}  // namespace SoftwareUpdate
