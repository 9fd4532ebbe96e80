#pragma once
// What every player shows the interface: a play state and the two commands. QML compares a
// player's state with Player.PlayState whatever kind of player it is.
#include <QObject>

namespace Multimedia {

class Player : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
public:
    enum State { StopState = 0, PlayState = 1, PauseState = 2 };
    Q_ENUM(State)

    explicit Player(QObject* parent = nullptr);

    State state() const { return m_state; }

public slots:
    virtual void play() = 0;
    virtual void pause() = 0;

signals:
    void stateChanged(Multimedia::Player::State state);

protected:
    // Emits stateChanged only for a different state.
    void setState(State state);

private:
    State m_state = StopState;
};

}  // namespace Multimedia
