#pragma once
// The output of one conversion. The conversion writes into a partial file beside the target
// (the target's name, a random part and ".part"), while the target's name stays reserved in
// this process, so that no other item chooses it; a file under the final name always is a
// finished conversion. Only commit() puts the file under that name, and never over a file that
// appeared there meanwhile: the next free name is taken instead. A conversion that does not
// finish leaves nothing: its partial file goes when it fails, is cancelled or is given up, and
// at the latest when the last owner lets go of this object. A finished one is never lost:
// when no final name can be given, it stays under its partial name.
#include <QSharedPointer>
#include <QString>

#include <mutex>

namespace ViewModel {

class OutputFile {
public:
    // Chooses the final name in `folder` from `title` and `extension` (with its dot): the first
    // of "title.ext", "title (2).ext", ... that neither exists nor is reserved; reserves it and
    // creates the empty partial file. Null when no name is left or no file can be made.
    static QSharedPointer<OutputFile> reserve(const QString& folder, const QString& title, const QString& extension);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    QString partialPath() const;
    // The reserved final name; commit() may end elsewhere.
    QString reservedPath() const { return m_final; }

    // Told by the conversion's thread when it has ended. A conversion that did not finish (or
    // that was given up meanwhile) takes its partial file with it; a finished file is written
    // through to the disk here, off the GUI thread, before anyone hears that it is finished.
    void conversionEnded(bool finished);

    struct Placement {
        QString path;              // where the finished file is; empty when it was given up
        bool keptPartial = false;  // no final name could be given: `path` is the partial file
    };
    // Puts the finished file under its final name, or the next free one, and makes the new
    // name durable. A finished file that could not be written to the disk is removed and
    // given up instead (an empty path).
    Placement commit();
    // Gives the output up: removes the partial file now and frees the name.
    void discard();

    // Whether a name is reserved by an output that is not yet committed or given up.
    static bool isReserved(const QString& path);

private:
    OutputFile(QString finalPath, QString partialPath, QString title, QString extension);
    void makeDurableLocked();
    void removePartialLocked();
    void releaseNameLocked();

    const QString m_final;
    const QString m_title;      // what the name was made from, for another choice
    const QString m_extension;
    QString m_partial;  // moves into the target folder when it was written elsewhere
    mutable std::mutex m_mutex;
    bool m_durable = false;
    int m_syncError = 0;  // what writing the finished file to the disk answered
    bool m_committed = false;
    bool m_discarded = false;
    bool m_nameReleased = false;
};

}  // namespace ViewModel
