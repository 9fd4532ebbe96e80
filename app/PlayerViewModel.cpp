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
    if (item) connect(item, &MediaItem::stateChanged, this, &Player::onMediaItemStateChanged);
}

void Player::disconnectItem(MediaItem* item) {
    if (item) disconnect(item, nullptr, this, nullptr);
}

QSharedPointer<MediaItem> Player::findNext() const { return find(true); }

QSharedPointer<MediaItem> Player::findPrevious() const { return find(false); }

QSharedPointer<MediaItem> Player::find(bool forward) const {
    const QSharedPointer<MediaFilter> filter = m_mediaFilter.toStrongRef();
    if (!filter) return {};
    const QSharedPointer<MediaItem> current = m_currentItem.toStrongRef();
    const int rows = filter->rowCount();
    auto walk = [&](bool passed) -> MediaItem* {
        for (int i = 0; i < rows; ++i) {
            MediaItem* item = filter->itemAt(forward ? i : rows - 1 - i);
            if (!passed) {
                passed = item == current.data();
                continue;
            }
            if (qualifies(item)) return item;
        }
        return nullptr;
    };
    MediaItem* found = walk(!current);
    // After the last comes the first again, which may be the current item itself.
    if (!found && current && rows > 0) found = walk(true);
    return found ? found->sharedFromThis() : QSharedPointer<MediaItem>();
}

void Player::setCurrentItem(const QSharedPointer<MediaItem>& item) {
    if (item == m_currentItem.toStrongRef()) return;
    m_currentItem = item;
    emit currentItemChanged();
    updateActions();
}

void Player::play() {
    if (const QSharedPointer<MediaItem> current = m_currentItem.toStrongRef()) {
        current->togglePlay();
        return;
    }
    if (const QSharedPointer<MediaItem> first = findNext()) first->play();
}

void Player::next() {
    if (const QSharedPointer<MediaItem> item = findNext()) item->play();
}

void Player::previous() {
    if (const QSharedPointer<MediaItem> item = findPrevious()) item->play();
}

void Player::updateActions() {
    const bool hasCurrent = !m_currentItem.toStrongRef().isNull();
    const bool hasNext = !findNext().isNull();
    const bool hasPrevious = !findPrevious().isNull();
    m_nextAction.setEnabled(hasCurrent && hasNext);
    m_previousAction.setEnabled(hasCurrent && hasPrevious);
    m_playAction.setEnabled(hasCurrent || hasNext);
}

void Player::onMediaItemStateChanged() {
    auto* item = qobject_cast<MediaItem*>(sender());
    if (!item || item->state() != MediaItem::PlayerPlayState) return;
    if (item == m_currentItem.toStrongRef().data()) return;
    setCurrentItem(item->sharedFromThis());
}

void Player::onPlayerStateChanged() { updateActions(); }

void Player::onPlayerCompleted() { next(); }

}  // namespace ViewModel
