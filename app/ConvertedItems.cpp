// The list's memory of finished conversions: a notice when the last running conversion has
// completed, and the converted items written to one XML file whose path the settings keep, so
// that the next start shows them again, playable, in the same order.
#include "MainViewModel.h"
#include "PlayerViewModel.h"

#include "base/FileSystem.h"
#include "base/NotifyList.h"
#include "notification/UserNotificationCenter.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace ViewModel {

namespace {

const QString kStoreKey = QStringLiteral("Convert/convertedItems");

// Completions since the last notice: a period that ends in a failure passes its own on.
int completedSinceNotice = 0;

}  // namespace

void Main::onMediaItemConverterCompleted() {
    const QSharedPointer<MediaItem> item = senderItem();
    if (!item) return;
    saveConvertedItems();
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

void Main::saveConvertedItems() {
    try {
        QSettings settings;
        QString path = settings.value(kStoreKey).toString();
        if (path.isEmpty()) {
            const QString folder =
                Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
            // Without a data folder there is no place of ours: never a path relative to wherever
            // the program happens to run.
            if (folder.isEmpty()) return;
            path = Base::FileSystem::generateUniqueFilePath(folder, QString(), QStringLiteral(".xml"));
            if (path.isEmpty()) return;
        }

        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("Items"));
        document.appendChild(root);
        for (const Base::NotifyList::Item& object : *items()) {
            const auto* item = qobject_cast<const MediaItem*>(object.data());
            if (!item || !item->showOutputAvailable()) continue;
            QDomElement element;
            if (item->write(document, element)) root.appendChild(element);
        }

        // Written beside and put in place whole: a failure leaves the previous list intact.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        const QByteArray bytes = document.toByteArray(4);
        if (file.write(bytes) != bytes.size()) return;
        if (!file.commit()) return;
        settings.setValue(kStoreKey, path);
    } catch (...) {
        // A save that failed simply did not happen.
    }
}

void Main::loadConvertedItems() {
    try {
        const QString path = QSettings().value(kStoreKey).toString();
        if (path.isEmpty()) return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        QDomDocument document;
        if (!document.setContent(&file)) return;

        // In the saved order: the top item stays on top.
        Base::NotifyList::Items restored;
        for (QDomElement element = document.documentElement().firstChildElement(); !element.isNull();
             element = element.nextSiblingElement()) {
            const QSharedPointer<MediaItem> item =
                MediaItem::createRestored(m_thumbnailProvider, m_player->playerLessor());
            if (item->read(element)) restored.append(item);
        }
        if (!restored.isEmpty()) items()->append(restored);
    } catch (...) {
        // Nothing restored.
    }
}

}  // namespace ViewModel
