/*
 * Keeps the converter's item list and turns each change of it, and each signal of an item, into
 * counts, one overall progress and enabled actions. addItem puts a new item into m_items; the
 * list's change signal leads to onMediaListChanged, which connects the item, and from then on its
 * state and progress signals reach the slots that feed m_tally. Removal takes the same road back:
 * the conversion stops, its share of the progress is withdrawn and the item is disconnected.
 * Finished files are deleted on the chores thread, posted only after their rows have left the
 * list. The show commands look up an address and open it in the desktop's browser.
 */
#include "MainViewModel.h"

#include "FileChores.h"
#include "PlayerViewModel.h"

#include "KrLogText.h"

#include "apputils/ApplicationLinks.h"
#include "base/ImageProvider.h"
#include "base/Log.h"
#include "base/NotifyList.h"
#include "base/NotifyListModel.h"
#include "feedback/Advertisement.h"
#include "feedback/LaunchStatistics.h"
#include "feedback/Links.h"
#include "feedback/MessageCenter.h"
#include "feedback/SupportMail.h"
#include "gui/About.h"
#include "notification/UserNotificationCenter.h"
#include "softwareupdate/Manager.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ViewModel {

namespace {

// An empty link (nothing configured) opens nothing.
void openLink(const QString& link) {
    if (link.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

// The address of the page a show command opens; empty when it is not configured.
QString pageAddress(const QString& command) {
    Feedback::Links* links = Feedback::Links::instance();
    if (!links) return QString();
    static const QHash<QString, QString (Feedback::Links::*)()> shared = {
        {QStringLiteral("showSite"), &Feedback::Links::siteUrl},
        {QStringLiteral("showHelpCenter"), &Feedback::Links::helpCenterUrl},
        {QStringLiteral("showFeedback"), &Feedback::Links::feedbackUrl},
        {QStringLiteral("showFacebook"), &Feedback::Links::facebookUrl},
        {QStringLiteral("showTwitter"), &Feedback::Links::twitterUrl},
        {QStringLiteral("showReddit"), &Feedback::Links::redditUrl},
        {QStringLiteral("showYoutube"), &Feedback::Links::youtubeUrl},
    };
    // A command that is not in the table yields a null member pointer, so the lookup falls through
    // to the family links and, for an unknown command, to the empty string.
    if (const auto getter = shared.value(command)) return (links->*getter)();
    Pelorin::ApplicationLinks* family = Pelorin::ApplicationLinks::instance();
    if (!family) return QString();
    if (command == QLatin1String("showVideoTutorial")) return family->videoTutorialUrl();
    if (command == QLatin1String("showInstagram")) return family->instagram();
    return QString();
}

// The files go on the chores thread, after the removals of the partial files that the rows
// leaving the list asked for; one that cannot be deleted is logged. A finished file only has a
// path: the others are skipped.
void deleteFilesLater(QStringList paths) {
    // Null and empty strings compare equal, so both go: of "", "/v/a.mp4" and "" only the middle
    // one stays. With none left, no chore is posted.
    paths.removeAll(QString());
    if (paths.isEmpty()) return;
    const auto failed = [](const QString& path, int error) {
        Base::Log::warning(QStringLiteral("Cannot delete the file %1 (%2)")
                               .arg(QString::fromStdString(corvane::log_escaped(path.toStdString())),
                                    QString::fromLocal8Bit(std::strerror(error))));
    };
    // The list and the logger are captured by value because the chore runs after this function has
    // returned.
    const bool posted = FileChores::post(QStringLiteral("deleting %1").arg(paths.join(QStringLiteral(", "))), [paths, failed] {
        for (const QString& path : paths) {
            // Gone already is as good as deleted.
            if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) failed(path, errno);
        }
    });
    if (posted) return;
    // Nothing was tried here: the files stay, and each is logged with EAGAIN. Deleting them on the
    // calling thread instead could hold up the window on a hung mount.
    for (const QString& path : paths) failed(path, EAGAIN);
}

// Drops from the desktop come as "file:" URLs (percent-encoded once), the file dialog gives
// plain paths, which stay exactly as they are.
QString localPathOf(const QString& path) {
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isValid() && url.isLocalFile()) return url.toLocalFile();
    return path;
}

}  // namespace

// The members are built in the order the header declares them, and this order matters: the model
// needs the list, and the player needs the filter. The update manager is copied into the base, not
// moved, because the settings take it afterwards.
Main::Main(QSharedPointer<SoftwareUpdate::Manager> updateManager,
           std::unique_ptr<Feedback::MessageCenter> messageCenter, QObject* parent)
    : AppUtils::Qml::MainViewModel(updateManager, std::move(messageCenter), Gui::About(), parent),
      m_thumbnailProvider(new Base::Qml::ImageProvider),
      m_settings(QSharedPointer<Settings>::create(updateManager)),
      m_items(std::make_unique<Base::NotifyList>()),
      m_itemsModel(std::make_unique<Base::NotifyListModel>(m_items.get(), QStringList())),
      m_mediaFilter(QSharedPointer<MediaFilter>::create()),
      m_player(QSharedPointer<Player>::create(m_mediaFilter)) {
    Feedback::scheduleShowOnRunPage();

    m_mediaFilter->setSourceModel(m_itemsModel.get());
    m_mediaFilter->invalidate();
    m_mediaFilter->rowCount();

    // The list is still empty here; onMediaListChanged and updateItemActions set the three actions
    // from now on.
    m_clearItemsAction.setEnabled(false);
    m_pauseItemsAction.setEnabled(false);
    m_resumeItemsAction.setEnabled(false);
    // The action never deletes files: only the confirmed command does.
    connect(&m_clearItemsAction, &Base::Action::triggered, this, [this] { clearItems(false); });
    connect(&m_pauseItemsAction, &Base::Action::triggered, this, &Main::pauseItems);
    connect(&m_resumeItemsAction, &Base::Action::triggered, this, &Main::resumeItems);

    // The constructor's parameter has the accessor's name and has already been moved from, hence
    // the qualified call.
    if (Feedback::MessageCenter* centre = AppUtils::Qml::MainViewModel::messageCenter()) centre->start();

    // Connected before the load, so that restored items joining the list pass through
    // onMediaListChanged like added ones.
    connect(m_items.get(), &Base::NotifyList::listChanged, this, &Main::onMediaListChanged);
    loadConvertedItems();
}

Main::~Main() {
    saveConvertedItems();
    // A look held on a hung mount is the last one the restore makes.
    if (m_restore) m_restore->giveUp();
    // Cleared here and not left to the members' destruction, so that onMediaListChanged can still
    // use the tally, the player and the actions. It must follow the save, which needs the items.
    m_items->clear();
}

QQuickImageProvider* Main::thumbnailProvider() const { return m_thumbnailProvider.data(); }

QQuickImageProvider* Main::bannerProvider() const { return m_adReceiver.bannerProvider(); }

QObject* Main::playerViewModel() const { return m_player.data(); }

int Main::itemsCount() const { return m_items->count(); }

// The count alone is not enough, since pausing an item takes it out of the count: with a single
// paused item convertCount is 0, and the loop finds it.
bool Main::hasUnfinishedConversions() const {
    if (convertCount() > 0) return true;
    for (const Base::NotifyList::Item& object : *m_items) {
        const auto* item = qobject_cast<const MediaItem*>(object.data());
        if (item && item->state() == MediaItem::PauseState) return true;
    }
    return false;
}

// The restore is dropped even when no file is to be deleted, or later batches would fill the
// cleared list again. The paths are gathered while the items are still in the list.
void Main::clearItems(bool deleteFiles) {
    // Only finished files have an output path; unfinished ones go when the items leave.
    // Restored items still on their way belong to the list that is cleared.
    const StoredItems pending = dropPendingRestore();
    QStringList files;
    if (deleteFiles) {
        for (const Base::NotifyList::Item& object : m_items->items()) {
            if (auto* item = qobject_cast<MediaItem*>(object.data())) files << item->outputPath();
        }
        for (const StoredItem& item : pending) files << item.outputPath;
    }
    m_items->clear();
    deleteFilesLater(files);
}

// Items still opening are passed over: only those in ConvertState are paused.
void Main::pauseItems() {
    for (const Base::NotifyList::Item& object : m_items->items()) {
        auto* item = qobject_cast<MediaItem*>(object.data());
        if (item && item->state() == MediaItem::ConvertState) item->pauseConverter();
    }
}

void Main::resumeItems() {
    // The files that have converted something go first: a resumed file takes a free worker at
    // once, and one that has not begun must not take it from a file half converted.
    Base::NotifyList::Items notBegun;
    // With paused items at 0, 40 and 0, the one at 40 is resumed in this pass and the other two
    // afterwards, in list order.
    for (const Base::NotifyList::Item& object : m_items->items()) {
        auto* item = qobject_cast<MediaItem*>(object.data());
        if (!item || item->state() != MediaItem::PauseState) continue;
        if (item->converterCompleteness() > 0)
            item->resumeConverter();
        else
            notBegun.append(object);
    }
    for (const Base::NotifyList::Item& object : notBegun) {
        auto* item = qobject_cast<MediaItem*>(object.data());
        // The cast needs no null check, as only items that passed it above were put aside. The
        // state is read again because the resumes made since then may have changed it.
        if (item->state() == MediaItem::PauseState) item->resumeConverter();
    }
}

bool Main::addItem(const QString& path, bool lastInGroup) {
    // The service decides by itself whether to fetch; also for a file refused below.
    if (lastInGroup) {
        // Asked once per group: of ten files dropped together only the last one gets here.
        if (Feedback::Advertisement* advertisement = Feedback::Advertisement::instance())
            advertisement->retreive(QString());
    }
    const QString localPath = localPathOf(path);
    // Licensing: the lower-case ending only, as the product always did.
    if (QFileInfo(localPath).suffix() == QLatin1String("vob")) return false;

    const QSharedPointer<MediaItem> item =
        MediaItem::create(localPath, m_settings, m_thumbnailProvider, m_player->playerLessor());
    // The newest item goes on top. This runs onMediaListChanged, so the item is connected before
    // it is counted.
    m_items->prepend(item);
    // Counted from its opening on. That is why onMediaItemStateChanged counts a move to
    // ConvertState only when it comes from PauseState, and why an item removed while opening is
    // counted out.
    changeConvertCount(&ConversionTally::started);
    updateItemActions();
    return true;
}

bool Main::pageAvailable(const QString& command) const {
    if (command == QLatin1String("showSupport")) {
        // A mail to support, or the feedback site when no mail can be written.
        Feedback::Links* links = Feedback::Links::instance();
        return links && (!links->supportMailUrl().isEmpty() || !links->feedbackUrl().isEmpty());
    }
    // An unknown command has no address and so counts as unavailable.
    return !pageAddress(command).isEmpty();
}

void Main::showSite() { openLink(pageAddress(QStringLiteral("showSite"))); }

void Main::showHelpCenter() { openLink(pageAddress(QStringLiteral("showHelpCenter"))); }

void Main::showVideoTutorial() { openLink(pageAddress(QStringLiteral("showVideoTutorial"))); }

void Main::showFeedback() { openLink(pageAddress(QStringLiteral("showFeedback"))); }

void Main::showSupport() {
    // The same test as the window's, so the command does nothing when there is neither a support
    // mail nor a feedback address.
    if (pageAvailable(QStringLiteral("showSupport"))) Feedback::sendFeedback(QString());
}

void Main::showFacebook() { openLink(pageAddress(QStringLiteral("showFacebook"))); }

void Main::showTwitter() { openLink(pageAddress(QStringLiteral("showTwitter"))); }

void Main::showReddit() { openLink(pageAddress(QStringLiteral("showReddit"))); }

void Main::showYoutube() { openLink(pageAddress(QStringLiteral("showYoutube"))); }

void Main::showInstagram() { openLink(pageAddress(QStringLiteral("showInstagram"))); }

// One converting item is enough to enable pausing and one paused item to enable resuming, so both
// can be enabled at once; the scan ends as soon as both are known.
void Main::updateItemActions() {
    bool converting = false;
    bool paused = false;
    for (const Base::NotifyList::Item& object : *m_items) {
        const auto* item = qobject_cast<const MediaItem*>(object.data());
        if (!item) continue;
        converting = converting || item->state() == MediaItem::ConvertState;
        paused = paused || item->state() == MediaItem::PauseState;
        if (converting && paused) break;
    }
    m_pauseItemsAction.setEnabled(converting);
    m_resumeItemsAction.setEnabled(paused);
}

void Main::updateConvertProgress(MediaItem* item) {
    // The tally is given what the item had counted so far and returns the new figure. It is kept
    // on the item, because the next step and withdrawProgress must hand exactly that figure back.
    item->setCountedCompleteness(m_tally.step(item->state() == MediaItem::ConvertState,
                                              item->converterCompleteness(), item->countedCompleteness()));
    emit convertProgressChanged();
}

void Main::withdrawProgress(MediaItem* item) {
    m_tally.withdraw(item->countedCompleteness());
    // Set to zero so that nothing is taken back twice: an item paused at a counted 40 withdraws
    // 40, and its later removal from the list withdraws 0. No signal is sent here; the callers
    // follow up with updateConvertProgress.
    item->setCountedCompleteness(0);
}

// Changes of the count go through here so that the signal always follows them.
void Main::changeConvertCount(void (ConversionTally::*change)()) {
    (m_tally.*change)();
    emit convertCountChanged();
}

// The slots for state, completeness and deletion are not told which item sent the signal; they
// find it through senderItem.
void Main::connectItem(MediaItem* item) {
    connect(item, &MediaItem::stateChanged, this, &Main::onMediaItemStateChanged);
    connect(item, &MediaItem::converterCompletenessChanged, this, &Main::onMediaItemConverterCompletenessChanged);
    connect(item, &MediaItem::converterCompleted, this, &Main::onMediaItemConverterCompleted);
    connect(item, &MediaItem::errorChanged, this, &Main::onMediaItemOutputKept);
    connect(item, &MediaItem::deleteRequested, this, &Main::deleteItemRequested);
    m_player->connectItem(item);
}

void Main::disconnectItem(MediaItem* item) {
    // Drops every connection from the item to this object, so a signal added in connectItem needs
    // no counterpart here.
    disconnect(item, nullptr, this, nullptr);
    m_player->disconnectItem(item);
}

void Main::onMediaListChanged(const Base::ListChangedSignalArgs& args) {
    switch (args.action()) {
    case Base::ListChangedSignalArgs::Add:
        // Adding only connects; counting a new conversion is left to addItem.
        for (const Base::NotifyList::Item& object : args.newItems()) {
            if (auto* item = qobject_cast<MediaItem*>(object.data())) connectItem(item);
        }
        break;
    case Base::ListChangedSignalArgs::Remove:
    case Base::ListChangedSignalArgs::Reset:
        for (const Base::NotifyList::Item& object : args.oldItems()) {
            auto* item = qobject_cast<MediaItem*>(object.data());
            if (!item) continue;
            // A conversion leaves with its item, and its partial file with it, whoever else
            // still holds the item.
            item->stopConversion();
            // Read after the stop, while the item is still connected: had the stop paused or
            // failed it, onMediaItemStateChanged would have counted it out already. Only an item
            // still opening or converting is left to count out here, and a paused one left the
            // count when it was paused.
            const MediaItem::State state = item->state();
            if (state == MediaItem::OpenState || state == MediaItem::ConvertState)
                changeConvertCount(&ConversionTally::stopped);
            // Only a finished conversion keeps what it added.
            if (!item->showOutputAvailable()) withdrawProgress(item);
            // Also tells the window of the progress withdrawn just before.
            updateConvertProgress(item);
            disconnectItem(item);
            // The preview must not stay on an item that has left the list.
            if (item == m_player->currentItem()) m_player->setCurrentItem(m_player->findNext());
        }
        break;
    default:
        break;
    }
    // Done for every kind of change, also those without a case above, since all of it is worked
    // out afresh from the list.
    updateItemActions();
    m_player->updateActions();
    m_clearItemsAction.setEnabled(!m_items->isEmpty());
    emit itemsCountChanged();
}

void Main::onMediaItemStateChanged(MediaItem::State oldState) {
    const QSharedPointer<MediaItem> item = senderItem();
    if (!item) return;
    switch (item->state()) {
    case MediaItem::ConvertState:
        if (oldState == MediaItem::PauseState) changeConvertCount(&ConversionTally::started);
        break;
    case MediaItem::PauseState:
    case MediaItem::ErrorState:
        changeConvertCount(&ConversionTally::stopped);
        // Resuming starts again from a counted 0, so the item's completeness is then counted anew.
        withdrawProgress(item.data());
        break;
    case MediaItem::DoneState:
        // Playback that stopped is no conversion ending.
        if (oldState != MediaItem::PlayerPlayState && oldState != MediaItem::PlayerPauseState)
            changeConvertCount(&ConversionTally::finished);
        break;
    default:
        break;
    }
    updateItemActions();
    updateConvertProgress(item.data());
}

void Main::onMediaItemConverterCompletenessChanged() {
    if (const QSharedPointer<MediaItem> item = senderItem()) updateConvertProgress(item.data());
}

void Main::deleteItemRequested(bool deleteFile) {
    const QSharedPointer<MediaItem> item = senderItem();
    if (!item) return;
    const int index = m_items->indexOf(item.data(), 0);
    // An item that has already left the list, as after a second request, is ignored.
    if (index < 0) return;
    // The path is taken before the row goes and the file deleted after it, as in clearItems.
    const QString output = deleteFile ? item->outputPath() : QString();
    m_items->removeAt(index);
    if (!output.isEmpty()) deleteFilesLater({output});
}

void Main::onMessageReceived(const Feedback::Message& message) {
    // Without a notification centre the message is dropped.
    if (auto* centre = Notification::ViewModel::UserNotificationCenter::instance()) centre->showMessage(message);
}

QSharedPointer<MediaItem> Main::senderItem() const {
    // sender() is null when a slot is called directly and not by a signal, and the result is then
    // null too. The shared pointer keeps the item alive even if the slot removes it from the list.
    auto* item = qobject_cast<MediaItem*>(sender());
    return item ? item->sharedFromThis() : QSharedPointer<MediaItem>();
}

}  // namespace ViewModel
