#include "FileSystem.h"

#include "KrFilePath.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <list>
#include <string>

#include <unistd.h>

namespace Base {
namespace {

const int kMaxPathLength = 259;
// Longest file or folder name, in bytes, that Linux file systems accept.
const int kMaxNameBytes = 255;

boost::filesystem::path toPath(const QString& path) { return boost::filesystem::path(path.toUtf8().toStdString()); }

QString fromPath(const boost::filesystem::path& path) { return QString::fromUtf8(path.string().c_str()); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Anything at all has this name, a dangling link included.
bool taken(const QString& path) { return corvane::path_exists(toPath(path)); }

// Entries of a folder as copy and remove walk them: files, hidden and system entries (links
// among them), sub-folders only when recursive.
QStringList folderEntries(const QString& folder, bool recursive) {
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (recursive) filters |= QDir::Dirs;
    return QDir(folder).entryList(filters, QDir::Unsorted);
}

// A plain folder: a link to a folder is a link, not a folder.
bool isPlainFolder(const QFileInfo& info) { return info.isDir() && !info.isSymLink(); }

QString readLink(const QString& link) {
    const QByteArray native = QFile::encodeName(link);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (n < 0 || n >= buffer.size()) return QString();
    return QFile::decodeName(buffer.left(static_cast<int>(n)));
}

// Re-creates the link `source` at `target`. Absolute targets inside the link's own folder
// become relative, so that a copied tree points into itself.
bool copyLink(const QString& source, const QString& target) {
    QString pointsTo = readLink(source);
    if (pointsTo.isEmpty()) return false;
    pointsTo.remove(QFileInfo(source).absolutePath() + QLatin1Char('/'));
    return ::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(target).constData()) == 0;
}

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

}  // namespace

FileSystem::FileSystem(QObject* parent) : QObject(parent) {}

QString FileSystem::changeFilePathExt(const QString& filepath, const QString& ext) {
    const QFileInfo info(filepath);
    return QDir(info.absolutePath()).absoluteFilePath(info.completeBaseName() + ext);
}

QString FileSystem::generateFileName(const QString& ext) { return newUuid() + ext; }

QString FileSystem::generateFilePath(const QString& directory, const QString& filename, const QString& ext) {
    const QString ending = QString::fromStdWString(corvane::dotted_extension(ext.toStdWString()));
    return validatePath(QDir(directory).absoluteFilePath(filterInvalidSymbols(filename) + ending), true);
}

QString FileSystem::generateUniqueFilePath(const QString& directory, const QString& filename, const QString& ext) {
    QString stem = filterInvalidSymbols(filename);
    // A name made only of removed characters would otherwise give the hidden file ".ext".
    if (stem.isEmpty()) stem = newUuid();
    const auto path = corvane::generate_unique_file_path(toPath(QDir(directory).absolutePath()),
                                                         stem.toStdWString(), ext.toStdWString());
    return fromPath(path);
}

QString FileSystem::generatePartFilePath(const QString& path) {
    const QFileInfo info(path);
    const QString stem = filterInvalidSymbols(info.completeBaseName());
    QString candidate = QDir(info.absolutePath()).absoluteFilePath(stem + QLatin1Char('.') + newUuid() + QStringLiteral(".part"));
    if (candidate.length() > kMaxPathLength) {
        candidate = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                        .absoluteFilePath(stem + QLatin1Char('.') + newUuid() + QStringLiteral(".part"));
    }
    return validatePath(candidate, true);
}

QString FileSystem::filterInvalidSymbols(const QString& name, bool directory) {
    return QString::fromStdWString(corvane::filter_invalid_symbols(name.toStdWString(), directory));
}

QString FileSystem::validatePath(const QString& basename, bool isFile) {
    const QFileInfo info(QDir::cleanPath(basename));
    if (basename.length() <= kMaxPathLength && info.fileName().toUtf8().size() <= kMaxNameBytes) return basename;

    QString stem = isFile ? info.completeBaseName() : info.fileName();
    QString ending;
    if (isFile && !info.suffix().isEmpty()) ending = QLatin1Char('.') + info.suffix();
    // The SDK's rule cuts the stem so that folder/stem~ending has exactly the limit's length
    // and the name fits the file system.
    const auto fitted = corvane::append_extension(toPath(QDir(info.absolutePath()).absoluteFilePath(stem)),
                                                  ending.toStdWString());
    return fromPath(fitted);
}

QString FileSystem::validateDirBaseName(const QString& basename) {
    return QString::fromStdWString(corvane::validate_dir_base_name(basename.toStdWString()));
}

QString FileSystem::cropBaseName(const QString& baseName, int extraSymbols) {
    return QString::fromStdWString(corvane::crop_base_name(baseName.toStdWString(), extraSymbols));
}

int FileSystem::countExtraSymbols(const QString& path, const QStringList& fileNames) {
    std::list<std::wstring> names;
    for (const QString& name : fileNames) names.push_back(name.toStdWString());
    return corvane::count_extra_symbols(toPath(QDir(path).absolutePath()), names);
}

bool FileSystem::isLengthLimitExists() { return true; }
int FileSystem::maxPathLength() { return corvane::max_path_length(); }
int FileSystem::maxSelectablePathLength() { return corvane::max_selectable_path_length(); }
int FileSystem::recommendedMaxPathLength() { return corvane::recommended_max_path_length(); }

QString FileSystem::location(QStandardPaths::StandardLocation location, bool isWritable, bool makeDirectory) {
    QString folder;
    if (isWritable) {
        folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty()) folder = QDir(folder).filePath(QCoreApplication::applicationName());
    } else {
        folder = QStandardPaths::standardLocations(location).value(0);
    }
    if (makeDirectory && !folder.isEmpty() && !QDir().mkpath(folder)) return QString();
    return folder;
}

QString FileSystem::location(Location location, const QString& subDirectory) {
    if (location != ResourcesLocation) return QString();
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cd(QStringLiteral("Resources"));  // a folder that does not exist is skipped
    if (!subDirectory.isEmpty()) dir.cd(subDirectory);
    return dir.absolutePath();
}

bool FileSystem::copy(const QString& source, const QString& target, bool overwrite, bool recursive) {
    if (!taken(source)) return false;
    const QFileInfo sourceInfo(source);

    const QFileInfo targetInfo(target);
    if (!isPlainFolder(sourceInfo)) {
        if (taken(target)) {
            // A link in the way, dangling or not, is an existing target like a file.
            if (!overwrite) return false;
            // Never touch the permissions of what a link points to.
            if (!targetInfo.isSymLink() && !(QFile::permissions(target) & QFileDevice::WriteOwner))
                QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
            if (!QFile::remove(target)) return false;
        }
        if (sourceInfo.isSymLink()) return copyLink(source, target);
        return QFile::copy(source, target);
    }

    // A folder copied into itself would grow for ever.
    const QString from = sourceInfo.canonicalFilePath();
    const QString to = QDir::cleanPath(targetInfo.absoluteFilePath());
    if (isInside(to, from)) return false;
    // The copy and its overwrite removals never go through a link to somewhere else: the
    // link is replaced like a file would be.
    if (targetInfo.isSymLink()) {
        if (!overwrite || !QFile::remove(target)) return false;
    }
    if (!QDir().mkpath(target)) return false;
    if (isInside(QFileInfo(target).canonicalFilePath(), from)) return false;

    const QDir sourceDir(source);
    const QDir targetDir(target);
    for (const QString& entry : folderEntries(source, recursive)) {
        if (!copy(sourceDir.filePath(entry), targetDir.filePath(entry), overwrite, recursive)) return false;
    }
    return true;
}

bool FileSystem::remove(const QString& path, bool contentOnly, bool recursive) {
    if (!taken(path)) return false;
    const QFileInfo info(path);
    // A link (to a folder too) is removed itself: its target is never touched.
    if (!isPlainFolder(info)) return QFile::remove(path);
    if (recursive && !contentOnly) return QDir(path).removeRecursively();

    const QDir dir(path);
    for (const QString& entry : folderEntries(path, recursive)) {
        if (!remove(dir.filePath(entry), false, recursive)) return false;
    }
    if (contentOnly) return true;
    return QDir().rmdir(path);
}

void FileSystem::show(const QString& path) {
    if (!taken(path)) return;
    const QFileInfo info(path);
    if (info.isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }

    // The freedesktop file-manager interface opens the folder with the file selected.
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        (bus.interface()->isServiceRegistered(service).value() ||
         bus.interface()->activatableServiceNames().value().contains(service))) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        const QString file = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
        if (bus.send(call)) return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

void FileSystem::open(const QString& path) {
    if (!taken(path)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace Base
