#pragma once
// The program's other windows step aside while a window asks the user whether it may close (the
// main window's quit question, drawn inside it). Window managers keep a dialog that is transient
// for the program's group (the update offer) above every window of that group, so the question
// would open under it and the quit would look ignored. A window that would open while the
// question is asked (an update check answered then) waits aside with them, and a box that holds
// its caller waits for the answer. They come back where they were, without taking the keyboard
// from the asking window, when the question is answered without closing; an end leaves them
// hidden.
#include <QList>
#include <QPointer>
#include <QRect>

class QWindow;

namespace Mvvm {
namespace Qml {

class WindowsAside {
public:
    WindowsAside() = default;
    WindowsAside(const WindowsAside&) = delete;
    WindowsAside& operator=(const WindowsAside&) = delete;
    // A question still asked as its window goes is over: what waits for it is let go.
    ~WindowsAside();

    // Hides every other shown top-level window of the program, except modal ones (they hold the
    // asking window themselves, and hiding one would answer it), pop-ups, tool tips and main
    // windows; then brings the asking window forward, so that the question is seen and takes the
    // keys.
    void stepAside(QWindow* asking);
    // Shows again those of them that still exist, and those that waited to open.
    void comeBack();
    // Hidden by a question, not closed: a view of the window service stays, and its document
    // hears of neither the hiding nor the showing again.
    static bool isAside(const QObject* window);

    // While a question is asked, takes a window (a widget's or a plain one) that is about to be
    // shown: it stays hidden and is shown when the question is cancelled. False when no question
    // is asked: the caller shows it.
    static bool holdAside(QObject* window);
    // Returns once no question is asked: a box that holds its caller opens after the answer. The
    // caller checks for the application's end after it, since a confirmed quit ends the wait.
    static void waitForAnswer();

    // Shows a window in its last normal or maximised state (out of the minimised one), on the
    // current workspace, raises it and asks for it to be made active. A window manager that
    // refuses the raise marks the window as asking for attention; one brought from another
    // workspace is marked so by the program.
    static void bringForward(QWindow* window);

private:
    struct Hidden {
        QPointer<QObject> window;  // a QWidget or a QWindow
        QRect geometry;            // where it was; null for one that waited to open
    };

    void release();

    QList<Hidden> m_hidden;
};

}  // namespace Qml
}  // namespace Mvvm
