#pragma once
// Path and file helpers: safe and unique file names within the path limits, temporary ".part"
// names, standard and resource folders, copies and removals, showing and opening files.
//
// Lengths are counted in UTF-16 units; every produced path keeps within maxPathLength()
// units, and its file name also within the 255 bytes of UTF-8 that Linux file systems take.
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace Base {

class FileSystem : public QObject {
    Q_OBJECT
public:
    enum Location { ResourcesLocation = 0 };
    Q_ENUM(Location)

    explicit FileSystem(QObject* parent = nullptr);

    // Same folder and complete base name, new ending `ext` (with its dot; empty drops it).
    Q_INVOKABLE static QString changeFilePathExt(const QString& filepath, const QString& ext = QString());
    // A new UUID without braces followed by `ext`.
    Q_INVOKABLE static QString generateFileName(const QString& ext = QString());
    Q_INVOKABLE static QString generateFilePath(const QString& directory, const QString& filename,
                                                const QString& ext = QString());
    // A path in `directory` where nothing exists yet ("name.ext", "name (2).ext", ...), or an
    // empty text when 2..9999 are all taken. Choosing and creating are not one step: callers
    // that race with each other serialise them.
    Q_INVOKABLE static QString generateUniqueFilePath(const QString& directory, const QString& filename = QString(),
                                                      const QString& ext = QString());
    Q_INVOKABLE static QString generatePartFilePath(const QString& path);
    Q_INVOKABLE static QString filterInvalidSymbols(const QString& name, bool directory = false);
    // The whole path, its last component cut (marked with "~") to fit the limits.
    Q_INVOKABLE static QString validatePath(const QString& basename, bool isFile = true);
    Q_INVOKABLE static QString validateDirBaseName(const QString& basename);
    Q_INVOKABLE static QString cropBaseName(const QString& baseName, int extraSymbols);
    Q_INVOKABLE static int countExtraSymbols(const QString& path, const QStringList& fileNames);

    Q_INVOKABLE static bool isLengthLimitExists();
    Q_INVOKABLE static int maxPathLength();
    Q_INVOKABLE static int maxSelectablePathLength();
    Q_INVOKABLE static int recommendedMaxPathLength();

    // The (XDG) standard folder; writable ones get the application name appended.
    Q_INVOKABLE static QString location(QStandardPaths::StandardLocation location, bool isWritable = false,
                                        bool makeDirectory = false);
    // <program folder>/Resources[/subDirectory], falling back to the last folder that exists.
    Q_INVOKABLE static QString location(Base::FileSystem::Location location, const QString& subDirectory = QString());

    // Links are copied and removed as links: their targets are never followed.
    Q_INVOKABLE static bool copy(const QString& source, const QString& target, bool overwrite = false,
                                 bool recursive = true);
    Q_INVOKABLE static bool remove(const QString& path, bool contentOnly = false, bool recursive = true);

    // Shows a file selected in the file manager (or a folder opened); nothing for a missing path.
    Q_INVOKABLE static void show(const QString& path);
    // Opens the path with its associated program; nothing for a missing path.
    Q_INVOKABLE static void open(const QString& path);
};

}  // namespace Base
