#include "WindowsAside.h"

#include "ApplicationEnd.h"
#include "Dialog.h"
#include "X11Workspace.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace Mvvm {
namespace Qml {
namespace {

const char kAside[] = "windowAside";
// Read by the X11 platform when the window is mapped: the window manager is told that the user
// did not ask for it, and leaves the keyboard where it is.
const char kWithoutActivating[] = "_q_showWithoutActivating";

// The question being asked; one at a time, as only main windows ask.
WindowsAside* asked = nullptr;
QList<QEventLoop*> waiting;

// The widget whose window this is: hidden and shown through it, Qt Widgets keeps its own
// account of the window (its position among it) right.
QWidget* widgetOf(QWindow* window) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window) return widget;
    return nullptr;
}

QWindow* windowOf(QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->windowHandle();
    return qobject_cast<QWindow*>(object);
}

void setVisible(QObject* object, bool visible) {
    if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setVisible(visible);
    else if (auto* window = qobject_cast<QWindow*>(object))
        window->setVisible(visible);
}

// A window that came back refuses the keys until its window manager has mapped it, then takes them
// again when asked: fluxbox gives a window it maps the keys whatever the window says of its user
// time.
class FocusAfterExpose : public QObject {
public:
    explicit FocusAfterExpose(QWindow* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
            deleteLater();
        }
        return false;
    }

private:
    QWindow* m_window;
};

// Shown without being made active: a key still held from the answer (an Escape that cancelled the
// question, repeating) must not reach the windows that come back and dismiss them.
void showWithoutActivating(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const bool attribute = widget && widget->testAttribute(Qt::WA_ShowWithoutActivating);
    if (widget) {
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->winId();
    }
    QPointer<QWindow> window = windowOf(object);
    if (window) {
        window->setProperty(kWithoutActivating, true);
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        new FocusAfterExpose(window);
    }
    setVisible(object, true);
    if (widget) widget->setAttribute(Qt::WA_ShowWithoutActivating, attribute);
    if (window) window->setProperty(kWithoutActivating, QVariant());
}

}  // namespace

WindowsAside::~WindowsAside() { release(); }

void WindowsAside::release() {
    if (asked == this) asked = nullptr;
    for (QEventLoop* loop : std::as_const(waiting)) loop->quit();
}

void WindowsAside::stepAside(QWindow* asking) {
    if (!asking) return;
    asked = this;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window == asking || !window->isVisible() || window->modality() != Qt::NonModal) continue;
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) continue;
        if (Dialog::dialogTypeOf(window) == Dialog::MainWindow) continue;
        QObject* owner = widgetOf(window);
        if (!owner) owner = window;
        window->setProperty(kAside, true);
        m_hidden.append({owner, window->geometry()});
        setVisible(owner, false);
    }
    bringForward(asking);
}

void WindowsAside::comeBack() {
    const QList<Hidden> hidden = std::exchange(m_hidden, {});
    release();
    if (hidden.isEmpty() || Gui::ApplicationEnd::refuses(QStringLiteral("the windows that stepped aside"))) return;
    for (const Hidden& entry : hidden) {
        if (!entry.window) continue;
        if (!entry.geometry.isNull()) {
            // Where it was, its client area as the window manager last placed it: shown again
            // from the position its frame had, a window manager that takes that for the client's
            // (metacity) would lift it by a title bar at each question.
            if (auto* widget = qobject_cast<QWidget*>(entry.window.data()))
                widget->setGeometry(entry.geometry);
            else if (QWindow* window = windowOf(entry.window))
                window->setGeometry(entry.geometry);
        }
        showWithoutActivating(entry.window);
        if (QWindow* window = entry.window ? windowOf(entry.window) : nullptr) window->setProperty(kAside, QVariant());
    }
}

bool WindowsAside::isAside(const QObject* window) { return window && window->property(kAside).toBool(); }

bool WindowsAside::holdAside(QObject* window) {
    if (!asked || !window) return false;
    asked->m_hidden.append({window, QRect()});
    return true;
}

void WindowsAside::waitForAnswer() {
    if (!asked || Gui::ApplicationEnd::begun()) return;
    QEventLoop loop;
    waiting.append(&loop);
    // Ended by the answer, the asking window's end, or the application's quit, which ends every
    // loop.
    loop.exec(QEventLoop::DialogExec);
    waiting.removeOne(&loop);
}

void WindowsAside::bringForward(QWindow* window) {
    if (!window) return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible()) window->show();
    // Asked for from another workspace (a pager's Close): raised there, it would ask unseen. It is
    // marked as asking for attention too, for a window manager that does not move it; the mark
    // goes once the window is active (the window manager's and Qt's own rule).
    if (Gui::moveToCurrentWorkspace(window)) window->alert(0);
    window->raise();
    window->requestActivate();
}

}  // namespace Qml
}  // namespace Mvvm
