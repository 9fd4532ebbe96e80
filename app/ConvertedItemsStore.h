#pragma once
// The converted-items file away from the GUI thread: the items as plain values (what a row of
// the list shows of a converted file), read from the file and written to it, the restore that
// reads it and looks for the files it names, and the one writer that saves snapshots of the list
// in the background.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ViewModel {

// One remembered item. Its picture is either still encoded as the file keeps it (a QDataStream
// holding a QPixmap: the integer 1, then the image file) or, for an item converted in this run,
// an image that the writer encodes.
struct StoredItem {
    QString title;
    QString outputPath;
    QString quality;
    qint64 duration = 0;
    // Converted, but kept under its partial name (outputPath): restored with that error.
    bool keptPartial = false;
    bool hasThumbnail = false;
    QByteArray thumbnail;
    QImage thumbnailImage;
};

using StoredItems = QVector<StoredItem>;

namespace ConvertedItemsStore {

// The items of the file in file order, as stored: whether their files are there is not looked
// at. False (and no items) when the file cannot be opened or is not well-formed XML.
bool read(const QString& path, StoredItems* items);
// Writes the file whole or not at all (UTF-8, no declaration, 4 spaces per level); true when
// the new file is in place.
bool write(const QString& path, const StoredItems& items);
// The "thumbnail" attribute's text for an item; empty when it has no picture.
QString thumbnailText(const StoredItem& item);

}  // namespace ConvertedItemsStore

// The converted items of the last run on their way into the list. A thread of its own reads the
// file (in the program's data folder), then looks for the output of each item, in file order. A
// look at a file on a hung mount may not come back for good: the thread counts as a read given
// up (ReaderThread.h), so the end never waits for it, and what it has read and found so far can
// be taken at any moment.
class StoredItemsRestore {
public:
    // Starts the thread for the file at `path`; `progressed` runs on that thread whenever there
    // is something new to take and nothing was left untaken. Null when no thread can be made.
    static std::shared_ptr<StoredItemsRestore> start(const QString& path, std::function<void()> progressed);

    struct Progress {
        bool read = false;
        // Every item of the file, as stored (once read).
        StoredItems items;
        // From the item asked for on, in order: whether its output is there. The items after
        // these have not been looked at yet.
        QVector<bool> found;
    };
    // What is known now, the looks from item `from` on; never waits for the thread.
    Progress take(int from);
    // Waits until the file has been read, `limit` at most; false when it has not.
    bool waitRead(std::chrono::milliseconds limit);
    // No look is wanted any more: the thread ends after the one it is in.
    void giveUp();

private:
    void run(const QString& path, const std::function<void()>& progressed);
    // Records under the lock; true when the taker is to be told.
    bool recordRead(StoredItems items);
    bool recordFound(bool found);
    bool givenUp();

    std::mutex m_mutex;
    std::condition_variable m_readDone;
    bool m_read = false;
    bool m_givenUp = false;
    bool m_told = false;  // something new is on its way to the taker
    StoredItems m_items;
    QVector<bool> m_found;
};

// Saves snapshots of the list one at a time on a thread of its own. A snapshot that arrives
// while another is written waits, and a newer one replaces it: the last snapshot wins. After a
// successful write the file's path goes under the settings key.
class ConvertedItemsWriter {
public:
    explicit ConvertedItemsWriter(QString settingsKey);
    // Writes what is still waiting, then ends the thread.
    ~ConvertedItemsWriter();
    ConvertedItemsWriter(const ConvertedItemsWriter&) = delete;
    ConvertedItemsWriter& operator=(const ConvertedItemsWriter&) = delete;

    void post(const QString& path, StoredItems items);
    // Writes on the calling thread once the background write in progress has ended; a snapshot
    // still waiting is older and is dropped. True when the file was written.
    bool writeNow(const QString& path, const StoredItems& items);
    // Waits until nothing waits and nothing is being written.
    void flush();

private:
    struct Snapshot {
        QString path;
        StoredItems items;
    };
    void run();
    bool save(const Snapshot& snapshot);

    const QString m_settingsKey;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Snapshot> m_pending;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace ViewModel
