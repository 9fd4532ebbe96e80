#pragma once
// Preview playback of the converted files as a playlist: owns the program's one audio player
// and lends it to one item at a time, knows the current item, offers play, next and previous
// for the player controls and moves on when a file has played to its end. The playlist is the
// rows the list shows, so items hidden by the search are skipped; only converted items play.
// Next and previous go on from the row last asked to play, not from the one playing: a row
// whose file is still opening (a hung mount, a quiet FIFO) may never play, and must not hold
// them on itself.
#include "AudioPlayer.h"

#include "base/Action.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Base {
class ObjectLessor;
}

namespace ViewModel {

class MediaFilter;
class MediaItem;

class Player : public QObject {
    Q_OBJECT
    Q_PROPERTY(Multimedia::AudioPlayer* player READ player CONSTANT)
    Q_PROPERTY(ViewModel::MediaItem* currentItem READ currentItem NOTIFY currentItemChanged)
    Q_PROPERTY(Base::Action* playAction READ playAction CONSTANT)
    Q_PROPERTY(Base::Action* nextAction READ nextAction CONSTANT)
    Q_PROPERTY(Base::Action* previousAction READ previousAction CONSTANT)
public:
    // Keeps only a weak reference to the filter.
    explicit Player(const QSharedPointer<MediaFilter>& mediaFilter, QObject* parent = nullptr);
    ~Player() override;

    // Null once the player is gone.
    Multimedia::AudioPlayer* player() const { return m_audioPlayer.data(); }
    MediaItem* currentItem() const;
    Base::Action* playAction() { return &m_playAction; }
    Base::Action* nextAction() { return &m_nextAction; }
    Base::Action* previousAction() { return &m_previousAction; }

    // Shared with every item; the player lives as long as the last holder of the lessor.
    QSharedPointer<Base::ObjectLessor> playerLessor() const { return m_playerLessor; }
    // The list's items are followed from the moment they enter it until they leave it.
    void connectItem(MediaItem* item);
    void disconnectItem(MediaItem* item);
    // The next and previous converted item of the shown rows after the row last asked to play
    // (or the current one), wrapping around; null for none.
    QSharedPointer<MediaItem> findNext() const;
    QSharedPointer<MediaItem> findPrevious() const;
    // Next and previous go on from this item, until another is asked to play.
    void setCurrentItem(const QSharedPointer<MediaItem>& item);

public slots:
    void play();
    void next();
    void previous();
    void updateActions();

signals:
    void currentItemChanged();

private slots:
    void onMediaItemStateChanged();
    void onMediaItemPlayRequested();
    void onPlayerStateChanged();
    void onPlayerCompleted();

private:
    // The row next and previous go on from: the one asked last, else the current one.
    QSharedPointer<MediaItem> lastAsked() const;
    QSharedPointer<MediaItem> find(bool forward, const QSharedPointer<MediaItem>& from) const;

    QWeakPointer<MediaFilter> m_mediaFilter;
    QWeakPointer<MediaItem> m_currentItem;
    // Asked to play (its file perhaps still opening) or made current since; none once it has
    // left the list.
    QWeakPointer<MediaItem> m_askedItem;
    QPointer<Multimedia::AudioPlayer> m_audioPlayer;
    QSharedPointer<Base::ObjectLessor> m_playerLessor;
    Base::Action m_playAction;
    Base::Action m_nextAction;
    Base::Action m_previousAction;
};

}  // namespace ViewModel
