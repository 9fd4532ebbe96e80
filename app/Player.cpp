/*
 * Stores a changed state before signalling it, so slots read the new one.
 */
#include "Player.h"

namespace Multimedia {

Player::Player(QObject* parent) : QObject(parent) {}

void Player::setState(State state) {
    if (state == m_state) return;
    m_state = state;
    emit stateChanged(state);
}

}  // namespace Multimedia
