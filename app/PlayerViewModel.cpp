/*
 * Turns requests and state changes of single items into a playlist position, and that position
 * into the three actions. An item's request to play moves only the asked row; its change to the
 * playing state makes it current as well. Searches for a neighbour start at the asked row, or at
 * the current one when none is asked, and read the filter's rows afresh each time. Items and
 * filter are held weakly, so each use takes a strong reference first and copes with null.
 */
#include "PlayerViewModel.h"

#include "AudioPlayer.h"
#include "MediaFilter.h"
#include "MediaItem.h"

#include "base/ObjectLessor.h"

namespace ViewModel {

namespace {
// A file kept under its partial name can be shown, but the row tells its error: it is not played.
bool qualifies(const MediaItem* item) { return item && (item->playAvailable() || item->pauseAvailable()); }
}  // namespace

Player::Player(const QSharedPointer<MediaFilter>& mediaFilter, QObject* parent)
    : QObject(parent), m_mediaFilter(mediaFilter) {
    // The lessor owns the player: it goes with the last item or view model that holds the lessor.
    auto* audioPlayer = new Multimedia::AudioPlayer;
    m_audioPlayer = audioPlayer;
    m_playerLessor = QSharedPointer<Base::ObjectLessor>::create(m_audioPlayer.data());
    if (m_audioPlayer) m_audioPlayer->setParent(m_playerLessor.data());

    for (Base::Action* action : {&m_playAction, &m_nextAction, &m_previousAction}) action->setEnabled(false);
    if (m_audioPlayer) {
        connect(m_audioPlayer.data(), &Multimedia::Player::stateChanged, this, &Player::onPlayerStateChanged);
        connect(m_audioPlayer.data(), &Multimedia::AudioPlayer::completed, this, &Player::onPlayerCompleted);
    }
    connect(&m_playAction, &Base::Action::triggered, this, &Player::play);
    connect(&m_nextAction, &Base::Action::triggered, this, &Player::next);
    connect(&m_previousAction, &Base::Action::triggered, this, &Player::previous);
}

Player::~Player() = default;

MediaItem* Player::currentItem() const { return m_currentItem.toStrongRef().data(); }

void Player::connectItem(MediaItem* item) {
    if (!item) return;
    connect(item, &MediaItem::stateChanged, this, &Player::onMediaItemStateChanged);
    connect(item, &MediaItem::playRequested, this, &Player::onMediaItemPlayRequested);
}

void Player::disconnectItem(MediaItem* item) {
    if (!item) return;
    // Cuts every signal from the item to this object at once, whichever slots were connected.
    disconnect(item, nullptr, this, nullptr);
    // A row removed while its file opens: the next is found from the current one again.
    if (item == m_askedItem.toStrongRef().data()) m_askedItem.clear();
}

QSharedPointer<MediaItem> Player::findNext() const { return find(true, lastAsked()); }

QSharedPointer<MediaItem> Player::findPrevious() const { return find(false, lastAsked()); }

QSharedPointer<MediaItem> Player::lastAsked() const {
    const QSharedPointer<MediaItem> asked = m_askedItem.toStrongRef();
    return asked ? asked : m_currentItem.toStrongRef();
}

// Until `from` has been met, rows are only compared with it, not tested for playing. With playable
// rows A, B, C and `from` = B, forward passes A and B and returns C; backward it returns A.
QSharedPointer<MediaItem> Player::find(bool forward, const QSharedPointer<MediaItem>& from) const {
    const QSharedPointer<MediaFilter> filter = m_mediaFilter.toStrongRef();
    if (!filter) return {};
    const int rows = filter->rowCount();
    auto walk = [&](bool passed) -> MediaItem* {
        for (int i = 0; i < rows; ++i) {
            MediaItem* item = filter->itemAt(forward ? i : rows - 1 - i);
            if (!passed) {
                passed = item == from.data();
                continue;
            }
            if (qualifies(item)) return item;
        }
        return nullptr;
    };
    // Without `from` the first row counts already. A `from` that the search hides is never met, so
    // this walk finds nothing and the second starts at the end row: from C forward, or from a
    // hidden row, the result is A.
    MediaItem* found = walk(!from);
    // After the last comes the first again, which may be `from` itself.
    if (!found && from && rows > 0) found = walk(true);
    return found ? found->sharedFromThis() : QSharedPointer<MediaItem>();
}

void Player::setCurrentItem(const QSharedPointer<MediaItem>& item) {
    // Compared before the assignment below: an item that is already current may still replace
    // another asked row, which changes what next and previous find.
    const bool asked = item != m_askedItem.toStrongRef();
    m_askedItem = item;
    if (item == m_currentItem.toStrongRef()) {
        if (asked) updateActions();
        return;
    }
    m_currentItem = item;
    emit currentItemChanged();
    updateActions();
}

void Player::play() {
    if (const QSharedPointer<MediaItem> current = m_currentItem.toStrongRef()) {
        current->togglePlay();
        return;
    }
    // With nothing current, playing starts at the first playable shown row, not after the asked
    // one.
    if (const QSharedPointer<MediaItem> first = find(true, {})) first->play();
}

void Player::next() {
    if (const QSharedPointer<MediaItem> item = findNext()) item->play();
}

void Player::previous() {
    if (const QSharedPointer<MediaItem> item = findPrevious()) item->play();
}

void Player::updateActions() {
    const bool hasCurrent = !m_currentItem.toStrongRef().isNull();
    // A row asked to play that has not begun yet can be passed over too.
    const bool hasAsked = !lastAsked().isNull();
    // The search wraps, so this is true exactly when some shown row is playable, even if that is
    // only the asked row itself. That is why it also decides whether play has something to start.
    const bool hasNext = !findNext().isNull();
    const bool hasPrevious = !findPrevious().isNull();
    m_nextAction.setEnabled(hasAsked && hasNext);
    m_previousAction.setEnabled(hasAsked && hasPrevious);
    m_playAction.setEnabled(hasCurrent || hasNext);
}

void Player::onMediaItemStateChanged() {
    auto* item = qobject_cast<MediaItem*>(sender());
    if (!item || item->state() != MediaItem::PlayerPlayState) return;
    // The current item resuming keeps the asked row as it is.
    if (item == m_currentItem.toStrongRef().data()) return;
    setCurrentItem(item->sharedFromThis());
}

void Player::onMediaItemPlayRequested() {
    auto* item = qobject_cast<MediaItem*>(sender());
    if (!item || item == m_askedItem.toStrongRef().data()) return;
    m_askedItem = item->sharedFromThis();
    updateActions();
}

void Player::onPlayerStateChanged() { updateActions(); }

// Wrapping makes the list repeat: a sole playable row is asked to play again.
void Player::onPlayerCompleted() { next(); }

}  // namespace ViewModel
