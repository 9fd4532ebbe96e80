#pragma once
// Preview playback of the converted files as a playlist: owns the program's one audio player
// and lends it to one item at a time, knows the current item, offers play, next and previous
// for the player controls and moves on when a file has played to its end. The playlist is the
// rows the list shows, so items hidden by the search are skipped; only converted items play.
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
    // The next and previous converted item of the shown rows, wrapping around; null for none.
    QSharedPointer<MediaItem> findNext() const;
    QSharedPointer<MediaItem> findPrevious() const;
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
    void onPlayerStateChanged();
    void onPlayerCompleted();

private:
    QSharedPointer<MediaItem> find(bool forward) const;

    QWeakPointer<MediaFilter> m_mediaFilter;
    QWeakPointer<MediaItem> m_currentItem;
    QPointer<Multimedia::AudioPlayer> m_audioPlayer;
    QSharedPointer<Base::ObjectLessor> m_playerLessor;
    Base::Action m_playAction;
    Base::Action m_nextAction;
    Base::Action m_previousAction;
};

}  // namespace ViewModel
