#pragma once
// The converted-items file away from the GUI thread: the items as plain values (what a row of
// the list shows of a converted file), read from the file and written to it, and the one writer
// that saves snapshots of the list in the background.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

#include <condition_variable>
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

// The items of the file in file order, those whose output file is gone left out; false (and no
// items) when the file cannot be opened or is not well-formed XML.
bool read(const QString& path, StoredItems* items);
// Writes the file whole or not at all (UTF-8, no declaration, 4 spaces per level); true when
// the new file is in place.
bool write(const QString& path, const StoredItems& items);
// The "thumbnail" attribute's text for an item; empty when it has no picture.
QString thumbnailText(const StoredItem& item);

}  // namespace ConvertedItemsStore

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
