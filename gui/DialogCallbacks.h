#pragma once
// Keeps one window of the window service in step with its QML root item: calls the root's
// "dialogShowed()", "dialogClosed()", "dialogMinimized()", "dialogMaximized()" and
// "dialogRestored()" on the window's events, asks "dialogCanClose()" before it closes, puts the
// program's other windows aside while the root's "dialogAskingToClose" holds, closes
// it on "dialogCloseRequested" and on a close shortcut that nothing inside it took, follows
// the title, full-screen flag and size of the root, remembers the main window's rectangle and
// deletes the view once it is hidden. Every member of the root is optional.
#include "WindowsAside.h"

#include <QObject>
#include <QPointer>

class QQuickView;
class QQuickItem;

namespace Mvvm {
namespace Qml {

class DialogCallbacks : public QObject {
    Q_OBJECT
public:
    // Becomes a child and event filter of the view.
    explicit DialogCallbacks(QQuickView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
    void onTitleChanged();
    void onViewFullScreenChanged();
    void onWidthChanged();
    void onHeightChanged();
    void onAskingToCloseChanged();

private:
    QQuickItem* root() const;
    // Calls a function of the root that takes no arguments, when the root declares it.
    void call(const char* signature);
    void followRootSize(bool width);

    QPointer<QQuickView> m_view;
    WindowsAside m_aside;
    bool m_shown = false;
    // Set while a close key is offered to the window's items before the window acts on it.
    bool m_offeringKey = false;
};

}  // namespace Qml
}  // namespace Mvvm
