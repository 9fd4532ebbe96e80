// The list's memory of finished conversions: a notice when the last running conversion has
// completed, and the converted items written to one XML file whose path the settings keep, so
// that the next start shows them again, playable, in the same order. The file is read and
// written away from the GUI thread: a long list must neither hold the window back at start nor
// stall it at each completion.
#include "MainViewModel.h"
#include "FileChores.h"
#include "PlayerViewModel.h"

#include "KrJobRegistry.h"

#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/NotifyList.h"
#include "notification/UserNotificationCenter.h"

#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <utility>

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
    snapshot.reserve(items()->count() + m_restorePending.size() - m_restoreNext + m_restoreItems.size() -
                     m_restoreLooked);
    for (const Base::NotifyList::Item& object : *items()) {
        const auto* item = qobject_cast<const MediaItem*>(object.data());
        if (item && item->showOutputAvailable()) snapshot.append(item->storedItem());
    }
    // Restored items still on their way join the end of the list, and so do the items not yet
    // looked for, as they were stored.
    for (int i = m_restoreNext; i < m_restorePending.size(); ++i) snapshot.append(m_restorePending[i]);
    for (int i = m_restoreLooked; i < m_restoreItems.size(); ++i) snapshot.append(m_restoreItems[i]);
    return snapshot;
}

void Main::saveConvertedItems() {
    try {
        // Unread, the file's items would be left out of the list that replaces it.
        if (!restoreReadForSave()) {
            Base::Log::warning(QStringLiteral("The converted items of the last run were not read in time: "
                                              "the list is not saved, the file stays as it was"));
            return;
        }
        const QString path = storePath();
        if (path.isEmpty()) return;
        m_storeWriter->writeNow(path, storeSnapshot());
    } catch (...) {
        // A save that failed simply did not happen.
    }
}

void Main::saveConvertedItemsInBackground() {
    followRestore();
    // Until the file is read, a snapshot would leave out the items it holds.
    if (m_restoring && !m_restoreRead && !m_restoreOver) {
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

void Main::loadConvertedItems() {
    if (!m_storeWriter) m_storeWriter = std::make_unique<ConvertedItemsWriter>(kStoreKey);
    const QString path = QSettings().value(kStoreKey).toString();
    if (path.isEmpty()) return;
    m_restoring = true;
    m_restorePath = path;
    // Read once the event loop runs, after the window is shown: until then the reading would
    // only compete with the start for the processor.
    QTimer::singleShot(0, this, &Main::startRestore);
}

void Main::startRestore() {
    if (m_restoreStarted || m_restoreOver) return;
    m_restoreStarted = true;
    FileChores::prepareAnswers();
    const QPointer<Main> self(this);
    m_restore = StoredItemsRestore::start(m_restorePath, [self] {
        FileChores::answer([self] {
            if (self) self->followRestore();
        });
    });
    if (m_restore) return;
    // No thread to look for the outputs in: no row comes, and the file's items stay as they are.
    StoredItems stored;
    try {
        ConvertedItemsStore::read(m_restorePath, &stored);
    } catch (...) {
        stored.clear();
    }
    Base::Log::warning(QStringLiteral("No thread to restore the converted items of the last run in: "
                                      "they are kept, not shown"));
    m_restoreItems = stored;
    m_restoreRead = true;
    m_restoreOver = true;
    scheduleRestoredBatch();
}

void Main::followRestore() {
    if (!m_restore) return;
    const StoredItemsRestore::Progress progress = m_restore->take(m_restoreLooked);
    if (!progress.read) return;
    if (!m_restoreRead) {
        m_restoreRead = true;
        m_restoreItems = progress.items;
        if (m_saveAfterLoad) {
            m_saveAfterLoad = false;
            QTimer::singleShot(0, this, &Main::saveConvertedItemsInBackground);
        }
    }
    for (const bool found : progress.found) {
        if (found) m_restorePending.append(m_restoreItems[m_restoreLooked]);
        ++m_restoreLooked;
    }
    if (m_restoreLooked == m_restoreItems.size()) {
        m_restore.reset();
        m_restoreOver = true;
    }
    scheduleRestoredBatch();
}

bool Main::restoreReadForSave() {
    if (!m_restoring || m_restoreOver) return true;
    if (!m_restoreRead) {
        startRestore();
        // The file is the program's own, in its data folder: its read comes back, unless that
        // folder itself hangs.
        if (m_restore) m_restore->waitRead(corvane::end_wait);
    }
    followRestore();
    return m_restoreRead;
}

StoredItems Main::dropPendingRestore() {
    if (!m_restoring) return StoredItems();
    restoreReadForSave();
    StoredItems dropped = m_restorePending.mid(m_restoreNext);
    dropped += m_restoreItems.mid(m_restoreLooked);
    if (m_restore) m_restore->giveUp();
    m_restore.reset();
    m_restoreOver = true;
    m_restoreItems.clear();
    m_restoreLooked = 0;
    m_restorePending.clear();
    m_restoreNext = 0;
    // The restore ends with the next batch, an empty one.
    scheduleRestoredBatch();
    return dropped;
}

void Main::scheduleRestoredBatch() {
    if (std::exchange(m_batchScheduled, true)) return;
    QTimer::singleShot(0, this, &Main::appendRestoredBatch);
}

void Main::appendRestoredBatch() {
    m_batchScheduled = false;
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
        scheduleRestoredBatch();
        return;
    }
    m_restorePending.clear();
    m_restoreNext = 0;
    if (!m_restoring || !m_restoreOver) return;
    m_restoring = false;
    emit convertedItemsRestored();
}

}  // namespace ViewModel
