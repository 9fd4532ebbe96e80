#pragma once
// The program's other windows step aside while a window asks the user whether it may close (the
// main window's quit question, drawn inside it). Window managers keep a dialog that is transient
// for the program's group (the update offer) above every window of that group, so the question
// would open under it and the quit would look ignored. The windows that stepped aside come back
// as they were when the question is answered without closing; an end leaves them hidden.
#include <QList>
#include <QPointer>

class QWindow;

namespace Mvvm {
namespace Qml {

class WindowsAside {
public:
    // Hides every other shown top-level window of the program, except modal ones (they hold the
    // asking window themselves, and hiding one would answer it), pop-ups, tool tips and main
    // windows; then raises the asking window and asks for it to be made active, so that the
    // question takes the keys.
    void stepAside(QWindow* asking);
    // Shows again those of them that still exist.
    void comeBack();
    // Hidden by a question, not closed: a view of the window service stays, and its document
    // hears of neither the hiding nor the showing again.
    static bool isAside(const QObject* window);

private:
    QList<QPointer<QWindow>> m_hidden;
};

}  // namespace Qml
}  // namespace Mvvm
