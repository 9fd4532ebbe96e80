#pragma once
// The converter's main window: owns the list of items and what the window shows of it (the
// filtered rows, the preferences, the preview player, the thumbnails, the advertisement
// banner). Files are added here (VOB files refused), counted while they convert, paused,
// resumed, cleared and deleted with their output; one overall progress goes to the task-bar
// button; feed messages become notices. The completion notice and the converted items
// remembered between runs are in ConvertedItems.cpp.
#include "ConversionTally.h"
#include "ConvertedItemsStore.h"
#include "MediaFilter.h"
#include "MediaItem.h"
#include "SettingsViewModel.h"

#include "apputils/AdReceiver.h"
#include "apputils/MainViewModel.h"
#include "base/Action.h"
#include "gui/ImageProviderMetaType.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Base {
class ListChangedSignalArgs;
class NotifyList;
class NotifyListModel;
}  // namespace Base

namespace ViewModel {

class Player;

class Main : public AppUtils::Qml::MainViewModel {
    Q_OBJECT
    Q_PROPERTY(QQuickImageProvider* thumbnailProvider READ thumbnailProvider CONSTANT)
    Q_PROPERTY(QQuickImageProvider* bannerProvider READ bannerProvider CONSTANT)
    Q_PROPERTY(QObject* playerViewModel READ playerViewModel CONSTANT)
    Q_PROPERTY(ViewModel::Settings* settingsViewModel READ settingsViewModel CONSTANT)
    Q_PROPERTY(ViewModel::MediaFilter* mediaItems READ mediaItems CONSTANT)
    Q_PROPERTY(AppUtils::Qml::AdReceiver* adReceiver READ adReceiver CONSTANT)
    Q_PROPERTY(int itemsCount READ itemsCount NOTIFY itemsCountChanged)
    Q_PROPERTY(int convertCount READ convertCount NOTIFY convertCountChanged)
    Q_PROPERTY(double convertProgress READ convertProgress NOTIFY convertProgressChanged)
    // True while the converted items of the last run are still on their way into the list: until
    // then an empty list is not known to be empty.
    Q_PROPERTY(bool restoring READ restoring NOTIFY convertedItemsRestored)
    Q_PROPERTY(Base::Action* clearItemsAction READ clearItemsAction CONSTANT)
    Q_PROPERTY(Base::Action* pauseItemsAction READ pauseItemsAction CONSTANT)
    Q_PROPERTY(Base::Action* resumeItemsAction READ resumeItemsAction CONSTANT)
public:
    // Takes the message centre over and starts it; restores the converted items of the last run.
    Main(QSharedPointer<SoftwareUpdate::Manager> updateManager, std::unique_ptr<Feedback::MessageCenter> messageCenter,
         QObject* parent = nullptr);
    // Remembers the converted items, then empties the list.
    ~Main() override;

    QQuickImageProvider* thumbnailProvider() const;
    QQuickImageProvider* bannerProvider() const;
    QObject* playerViewModel() const;
    Settings* settingsViewModel() const { return m_settings.data(); }
    MediaFilter* mediaItems() const { return m_mediaFilter.data(); }
    AppUtils::Qml::AdReceiver* adReceiver() { return &m_adReceiver; }
    // All items, also those the search hides.
    int itemsCount() const;
    int convertCount() const { return m_tally.convertCount(); }
    // Something is still to finish: opening, converting, waiting for its turn or paused. What
    // is unfinished is lost at quit (partial files are removed), so the window asks first.
    Q_INVOKABLE bool hasUnfinishedConversions() const;
    // Whether the page that a show command ("showHelpCenter" ... "showInstagram") opens has an
    // address: without the services configuration it has none, and the command opens nothing.
    Q_INVOKABLE bool pageAvailable(const QString& command) const;
    double convertProgress() const { return m_tally.progress(); }
    Base::Action* clearItemsAction() { return &m_clearItemsAction; }
    Base::Action* pauseItemsAction() { return &m_pauseItemsAction; }
    Base::Action* resumeItemsAction() { return &m_resumeItemsAction; }

    // The items, top first.
    Base::NotifyList* items() const { return m_items.get(); }

    // The converted-items file (ConvertedItems.cpp). Loading reads the file and looks for the
    // outputs it names on another thread, once the event loop runs (after the window shows); the
    // items found join the end of the list in the saved order, a batch at a time. A save keeps the
    // items not yet looked at as they were stored. saveConvertedItems writes at once, on the
    // calling thread; saveConvertedItemsInBackground hands a snapshot of the list to the store's
    // writer. Neither waits for a look at an output; a save before the file has been read waits
    // for the read (saveConvertedItems a bounded time, then it saves nothing).
    void loadConvertedItems();
    void saveConvertedItems();
    void saveConvertedItemsInBackground();
    // Waits until the background saves asked for so far are written.
    void flushConvertedItems();
    // True until every restored item is in the list.
    bool restoring() const { return m_restoring; }
    void updateItemActions();
    void updateConvertProgress(MediaItem* item);

public slots:
    void clearItems(bool deleteFiles = false);
    void pauseItems();
    void resumeItems();
    // Takes a plain path or a "file:" URL as the window hands it; false when the file is refused.
    bool addItem(const QString& path, bool lastInGroup = true);
    void showSite();
    void showHelpCenter();
    void showVideoTutorial();
    void showFeedback();
    void showSupport();
    void showFacebook();
    void showTwitter();
    void showReddit();
    void showYoutube();
    void showInstagram();

signals:
    // Every restored item is in the list.
    void convertedItemsRestored();
    void itemsCountChanged();
    void convertCountChanged();
    void convertProgressChanged();

private slots:
    void onMediaListChanged(const Base::ListChangedSignalArgs& args);
    void onMediaItemStateChanged(ViewModel::MediaItem::State oldState);
    void onMediaItemConverterCompletenessChanged();
    void onMediaItemConverterCompleted();
    // A finished file kept under its partial name is remembered as a converted one.
    void onMediaItemOutputKept();
    void deleteItemRequested(bool deleteFile = false);

protected slots:
    void onMessageReceived(const Feedback::Message& message) override;

private:
    // The sending item, held for the length of the slot; null when it is not an item.
    QSharedPointer<MediaItem> senderItem() const;
    void connectItem(MediaItem* item);
    void disconnectItem(MediaItem* item);
    // Takes back what an item that stops without finishing had added to the progress.
    void withdrawProgress(MediaItem* item);
    void changeConvertCount(void (ConversionTally::*change)());
    // The converted-items file (ConvertedItems.cpp).
    void startRestore();
    // Takes what the restore has read and found so far; never waits.
    void followRestore();
    // Whether the file has been read, for a save: the read is started, and waited for a bounded
    // time, when it has not been.
    bool restoreReadForSave();
    void scheduleRestoredBatch();
    void appendRestoredBatch();
    // The restored items not yet in the list, found or not yet looked at, which will not come
    // any more.
    StoredItems dropPendingRestore();
    StoredItems storeSnapshot() const;
    QString storePath();

    AppUtils::Qml::AdReceiver m_adReceiver;
    QSharedPointer<Base::Qml::ImageProvider> m_thumbnailProvider;
    QSharedPointer<Settings> m_settings;
    std::unique_ptr<Base::NotifyList> m_items;
    std::unique_ptr<Base::NotifyListModel> m_itemsModel;
    QSharedPointer<MediaFilter> m_mediaFilter;
    ConversionTally m_tally;
    QSharedPointer<Player> m_player;
    Base::Action m_clearItemsAction;
    Base::Action m_pauseItemsAction;
    Base::Action m_resumeItemsAction;
    // The restore: its thread while it is wanted; the file's items once read, of which the first
    // m_restoreLooked have been looked for (the rest is saved as stored); those found and not yet
    // in the list, from m_restoreNext on.
    std::shared_ptr<StoredItemsRestore> m_restore;
    QString m_restorePath;
    bool m_restoring = false;
    bool m_restoreStarted = false;
    bool m_restoreRead = false;
    bool m_restoreOver = false;  // nothing more comes from the file
    bool m_batchScheduled = false;
    bool m_saveAfterLoad = false;
    StoredItems m_restoreItems;
    int m_restoreLooked = 0;
    StoredItems m_restorePending;
    int m_restoreNext = 0;
    QString m_newStorePath;
    std::unique_ptr<ConvertedItemsWriter> m_storeWriter;
};

}  // namespace ViewModel
