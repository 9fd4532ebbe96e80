// The list's memory of finished conversions: a notice when the last running conversion has
// completed, and the converted items written to one XML file whose path the settings keep, so
// that the next start shows them again, playable, in the same order. The file is read and
// written away from the GUI thread: a long list must neither hold the window back at start nor
// stall it at each completion.
#include "MainViewModel.h"
#include "PlayerViewModel.h"

#include "base/FileSystem.h"
#include "base/NotifyList.h"
#include "notification/UserNotificationCenter.h"

#include <QFutureWatcher>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ViewModel {

namespace {

const QString kStoreKey = QStringLiteral("Convert/convertedItems");

// Completions since the last notice: a period that ends in a failure passes its own on.
int completedSinceNotice = 0;

}  // namespace

void Main::onMediaItemConverterCompleted() {
    const QSharedPointer<MediaItem> item = senderItem();
    if (!item) return;
    saveConvertedItemsInBackground();
    updateConvertProgress(item.data());
    ++completedSinceNotice;
    if (convertCount() != 0) return;

    Notification::ViewModel::UserNotificationData data;
    data.type = Notification::NotificationType::Done;
    data.title = tr("Conversion is completed");
    data.description = completedSinceNotice == 1 ? item->title()
                                                 : tr("%n item(s) were converted", "", completedSinceNotice);
    data.pin = false;
    if (auto* centre = Notification::ViewModel::UserNotificationCenter::instance())
        centre->showNotification(std::move(data), QString(), QPointer<QObject>());
    completedSinceNotice = 0;
    emit alertTriggered();
}

void Main::onMediaItemOutputKept() {
    const QSharedPointer<MediaItem> item = senderItem();
    if (item && item->keptPartial()) saveConvertedItemsInBackground();
}

QString Main::storePath() {
    const QString path = QSettings().value(kStoreKey).toString();
    if (!path.isEmpty()) return path;
    // One new name for the run: saves that overlap must not each make a file of their own.
    if (m_newStorePath.isEmpty()) {
        const QString folder = Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
        // Without a data folder there is no place of ours: never a path relative to wherever
        // the program happens to run.
        if (folder.isEmpty()) return QString();
        m_newStorePath = Base::FileSystem::generateUniqueFilePath(folder, QString(), QStringLiteral(".xml"));
    }
    return m_newStorePath;
}

StoredItems Main::storeSnapshot() const {
    StoredItems snapshot;
    snapshot.reserve(items()->count() + m_restorePending.size() - m_restoreNext);
    for (const Base::NotifyList::Item& object : *items()) {
        const auto* item = qobject_cast<const MediaItem*>(object.data());
        if (item && item->showOutputAvailable()) snapshot.append(item->storedItem());
    }
    // Restored items still on their way join the end of the list.
    for (int i = m_restoreNext; i < m_restorePending.size(); ++i) snapshot.append(m_restorePending[i]);
    return snapshot;
}

void Main::saveConvertedItems() {
    try {
        takeLoadedItems();
        const QString path = storePath();
        if (path.isEmpty()) return;
        m_storeWriter->writeNow(path, storeSnapshot());
    } catch (...) {
        // A save that failed simply did not happen.
    }
}

void Main::saveConvertedItemsInBackground() {
    // Until the file is read, a snapshot would leave out the items it holds.
    if (!m_restoreTaken) {
        m_saveAfterLoad = true;
        return;
    }
    try {
        const QString path = storePath();
        if (path.isEmpty()) return;
        m_storeWriter->post(path, storeSnapshot());
    } catch (...) {
        // A save that failed simply did not happen.
    }
}

void Main::flushConvertedItems() { m_storeWriter->flush(); }

namespace {

StoredItems readStore(const QString& path) {
    StoredItems loaded;
    try {
        ConvertedItemsStore::read(path, &loaded);
    } catch (...) {
        // Nothing restored.
        loaded.clear();
    }
    return loaded;
}

}  // namespace

void Main::loadConvertedItems() {
    if (!m_storeWriter) m_storeWriter = std::make_unique<ConvertedItemsWriter>(kStoreKey);
    const QString path = QSettings().value(kStoreKey).toString();
    if (path.isEmpty()) return;
    m_restoring = true;
    m_restoreTaken = false;
    m_restorePath = path;
    // Read once the event loop runs, after the window is shown: until then the reading would
    // only compete with the start for the processor.
    QTimer::singleShot(0, this, [this] {
        if (m_restoreTaken) return;
        m_restoreLoad = QtConcurrent::run(readStore, m_restorePath);
        auto* watcher = new QFutureWatcher<StoredItems>(this);
        connect(watcher, &QFutureWatcher<StoredItems>::finished, this, [this, watcher] {
            watcher->deleteLater();
            takeLoadedItems();
            appendRestoredBatch();
        });
        watcher->setFuture(m_restoreLoad);
    });
}

void Main::takeLoadedItems() {
    if (m_restoreTaken) return;
    m_restoreTaken = true;
    if (m_restoreLoad.isStarted()) {
        m_restoreLoad.waitForFinished();
        m_restorePending = m_restoreLoad.result();
    } else {
        // Asked for before the event loop ran: read here, and the rows come as they would.
        m_restorePending = readStore(m_restorePath);
        QTimer::singleShot(0, this, &Main::appendRestoredBatch);
    }
    m_restoreNext = 0;
    m_restoreLoad = QFuture<StoredItems>();
    if (m_saveAfterLoad) {
        m_saveAfterLoad = false;
        QTimer::singleShot(0, this, &Main::saveConvertedItemsInBackground);
    }
}

StoredItems Main::dropPendingRestore() {
    if (!m_restoring) return StoredItems();
    takeLoadedItems();
    const StoredItems dropped = m_restorePending.mid(m_restoreNext);
    m_restoreNext = m_restorePending.size();
    return dropped;
}

void Main::appendRestoredBatch() {
    // Small enough that the window keeps drawing and answering between two batches.
    constexpr int kBatch = 100;
    const int end = std::min(m_restorePending.size(), m_restoreNext + kBatch);
    Base::NotifyList::Items batch;
    batch.reserve(end - m_restoreNext);
    for (; m_restoreNext < end; ++m_restoreNext) {
        const QSharedPointer<MediaItem> item = MediaItem::createRestored(m_thumbnailProvider, m_player->playerLessor());
        item->restore(m_restorePending[m_restoreNext]);
        batch.append(item);
    }
    // In the saved order: the top item stays on top.
    if (!batch.isEmpty()) items()->append(batch);
    if (m_restoreNext < m_restorePending.size()) {
        QTimer::singleShot(0, this, &Main::appendRestoredBatch);
        return;
    }
    m_restorePending.clear();
    m_restoreNext = 0;
    if (!m_restoring) return;
    m_restoring = false;
    emit convertedItemsRestored();
}

}  // namespace ViewModel
