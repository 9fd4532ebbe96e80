#pragma once
// The output of one conversion. The conversion writes into a partial file beside the target
// (the target's name, a random part and ".part"), while the target's name stays reserved in
// this process, so that no other item chooses it; a file under the final name always is a
// finished conversion. Only a finished conversion puts the file under that name, and never
// over a file that appeared there meanwhile: the next free name is taken instead. A conversion
// that does not finish leaves nothing: its partial file goes when it fails, is cancelled or is
// given up, and at the latest when the last owner lets go of this object. A finished one is
// never lost: when no final name can be given, it stays under its partial name.
//
// The output holds its folder open from the moment the partial file is made, and every step
// after that (the conversion's opening of the file, the sync, the rename, the removal) goes
// through that folder, wherever it has been moved meanwhile. A folder deleted meanwhile took
// the file's name with it: nothing is left. The partial file is only ever opened as the very
// file that the reservation made: never through a link, never waiting on a FIFO, never a file
// that someone else who may write the folder put in its place.
//
// Every call here that names a file may sleep on a hung mount: the window's thread makes none of
// them. A reservation is made on the chores thread (FileChores.h) and handed to its item through
// an OutputRequest; an output is deleted there too, whoever lets go of it last.
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <sys/types.h>

namespace ViewModel {

// An output folder held open (OutputReservation.cpp).
struct OutputFolder;

class OutputFile {
public:
    // Chooses the final name in `folder` from `title` and `extension` (with its dot): the first
    // of "title.ext", "title (2).ext", ... that neither exists nor is reserved; reserves it and
    // creates the empty partial file. Null when no name is left or no file can be made.
    static QSharedPointer<OutputFile> reserve(const QString& folder, const QString& title, const QString& extension);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the conversion writes: the path the partial file had when it was made, for the log
    // and messages. The conversion opens the file with openPartial(), never by this path.
    QString partialPath() const;
    // The partial file for the conversion, emptied: a descriptor for reading and writing that
    // the caller owns, or a negative errno (ELOOP: a link is in its place, EPERM: another file,
    // ENOENT: it is gone, with its folder or not). Each refusal is logged.
    int openPartial();
    // Whether the output's folder has been deleted (it may have been moved: that is no loss).
    bool folderDeleted() const;
    // Whether the folder had been deleted when the conversion ended without finishing, as seen
    // then on the conversion's thread: asks nothing of the folder now.
    bool endedInDeletedFolder() const;
    // The reserved final name; the finished file may end elsewhere.
    QString reservedPath() const { return m_final; }

    struct Placement {
        QString path;              // where the finished file is; empty when there is none
        bool keptPartial = false;  // no final name could be given: `path` is the partial file
        bool folderGone = false;   // with no path: the folder was deleted before the file was named
    };

    // Told by the conversion's thread when it has ended, so that the GUI thread never waits for
    // the disk. A conversion that did not finish (or that was given up meanwhile) takes its
    // partial file with it. A finished file is written through to the disk, put under its final
    // name (or the next free one) and the new name made durable; a finished file that could not
    // be written to the disk is removed instead, and so is what a deleted folder left. Neither
    // disk sync holds a lock that discard() or a new reservation takes.
    void conversionEnded(bool finished);
    // Hands the finished file over to its item: what conversionEnded did with it (which it does
    // here when it has not yet). From here on, giving the output up no longer removes the file.
    Placement commit();
    // Gives the output up: removes its file now (even one already placed but not handed over)
    // and frees the name. Never waits for the disk.
    void discard();

    // Whether a name is reserved by an output that is not yet committed or given up.
    static bool isReserved(const QString& path);

private:
    // The file now, for the calls relative to a folder: in its folder, or in the temporary one.
    struct Location {
        int folder = -1;
        QByteArray name;
    };

    OutputFile(QString finalPath, QString partialPath, QString title, QString extension,
               std::shared_ptr<OutputFolder> folder, QByteArray name, dev_t device, ino_t inode);
    void place();
    int openReserved(const Location& at, int access) const;
    int syncToDisk(const Location& at) const;
    QByteArray copyIntoFolder(const Location& from) const;
    QString folderPath() const;
    int removeLocked();
    Location locationLocked() const;
    void releaseNameLocked();

    const QString m_final;
    const QString m_title;      // what the name was made from, for another choice
    const QString m_extension;
    const QString m_partial;    // the path the conversion was given
    // The partial file that the reservation made, by identity.
    const dev_t m_device;
    const ino_t m_inode;
    // The folder of the final name, open; its path may have changed since.
    const std::shared_ptr<OutputFolder> m_folder;
    // One placement at a time; held across the disk's syncs, which m_mutex never is.
    std::mutex m_placing;
    mutable std::mutex m_mutex;
    // The file's name in m_folder now: the partial name, then the final one. Empty while the
    // file lies in the temporary folder (at m_partial).
    QByteArray m_name;
    Placement m_placement;
    bool m_placed = false;
    bool m_ended = false;    // the conversion writes no more
    bool m_removed = false;  // removed once the conversion had ended: the name is not ours now
    bool m_committed = false;
    bool m_discarded = false;
    bool m_nameReleased = false;
    bool m_endedInDeletedFolder = false;
};

// A reservation on its way from the chores thread to its item. An item that gives it up (its row
// removed meanwhile, or the program ending) leaves the output wherever it then is, and its
// deletion removes the partial file: on the chores thread when the answer has not come yet.
class OutputRequest {
public:
    struct Answer {
        // Null when no output could be made.
        QSharedPointer<OutputFile> output;
        // No output because the folder itself could not be made.
        bool folderFailed = false;
    };
    // The chore's answer; false when the request has been given up: the answer is dropped here,
    // on the calling thread.
    bool hand(Answer answer);
    // The answer handed over, once.
    Answer take();
    // No answer is wanted any more: one already handed goes now.
    void giveUp();

private:
    std::mutex m_mutex;
    bool m_givenUp = false;
    Answer m_answer;
};

}  // namespace ViewModel
