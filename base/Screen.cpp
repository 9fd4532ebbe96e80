/*
 * Watches a chain of two objects: the window for a change of screen, and the screen for a change
 * of geometry. setWindow and the window's signal both lead to resetScreen, which moves the screen
 * connections over and announces the ratio, and readers then fetch it through devicePixelRatio().
 */
#include "Screen.h"

#include <QGuiApplication>

namespace Base {
namespace Qml {

Screen::Screen() : QObject(nullptr) {}

QWindow* Screen::window() const { return m_window.data(); }

void Screen::setWindow(QWindow* window) {
    if (window == m_window.data()) return;
    if (m_window) disconnect(m_window.data(), &QWindow::screenChanged, this, &Screen::resetScreen);
    m_window = window;
    if (window) connect(window, &QWindow::screenChanged, this, &Screen::resetScreen);
    emit windowChanged();
    resetScreen();
}

double Screen::devicePixelRatio() const {
    // Without a screen the application's ratio stands in, and without a GUI application 1.0.
    if (m_screen) return m_screen->devicePixelRatio();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return app->devicePixelRatio();
    return 1.0;
}

void Screen::resetScreen() {
    // The old connections go first; otherwise a reset on the same screen would connect it twice
    // and announce each change twice.
    if (m_screen) {
        disconnect(m_screen.data(), &QScreen::geometryChanged, this, &Screen::updateProperties);
        disconnect(m_screen.data(), &QScreen::virtualGeometryChanged, this, &Screen::updateProperties);
    }
    m_screen = nullptr;
    if (m_window) {
        m_screen = m_window->screen();
        if (m_screen) {
            connect(m_screen.data(), &QScreen::geometryChanged, this, &Screen::updateProperties);
            connect(m_screen.data(), &QScreen::virtualGeometryChanged, this, &Screen::updateProperties);
        }
    }
    emit devicePixelRatioChanged();
}

void Screen::updateProperties() { emit devicePixelRatioChanged(); }

}  // namespace Qml
}  // namespace Base
