#include "WindowsAside.h"

#include "ApplicationEnd.h"
#include "Dialog.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

#include <utility>

namespace Mvvm {
namespace Qml {
namespace {

const char kAside[] = "windowAside";

}  // namespace

void WindowsAside::stepAside(QWindow* asking) {
    if (!asking) return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window == asking || !window->isVisible() || window->modality() != Qt::NonModal) continue;
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) continue;
        if (Dialog::dialogTypeOf(window) == Dialog::MainWindow) continue;
        // A widget's window hides its widget with it, so the widget's owner sees it hidden.
        window->setProperty(kAside, true);
        window->hide();
        m_hidden.append(window);
    }
    asking->raise();
    asking->requestActivate();
}

void WindowsAside::comeBack() {
    const QList<QPointer<QWindow>> hidden = std::exchange(m_hidden, {});
    if (hidden.isEmpty() || Gui::ApplicationEnd::refuses(QStringLiteral("the windows that stepped aside"))) return;
    for (const QPointer<QWindow>& window : hidden) {
        if (!window) continue;
        window->show();
        window->setProperty(kAside, QVariant());
    }
}

bool WindowsAside::isAside(const QObject* window) { return window && window->property(kAside).toBool(); }

}  // namespace Qml
}  // namespace Mvvm
