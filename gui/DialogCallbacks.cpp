#include "DialogCallbacks.h"

#include "Dialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickView>
#include <QWindowStateChangeEvent>

#include <climits>

namespace Mvvm {
namespace Qml {
namespace {

bool hasMethod(const QObject* object, const char* signature) {
    return object && object->metaObject()->indexOfMethod(signature) >= 0;
}

bool isCloseShortcut(const QKeyEvent* key) {
    // Qt's close sequence is Ctrl+W here; Ctrl+F4 is kept as on the desktop the program comes from.
    return key->matches(QKeySequence::Close) ||
           (key->key() == Qt::Key_F4 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

}  // namespace

DialogCallbacks::DialogCallbacks(QQuickView* view) : QObject(view), m_view(view) {
    if (QQuickItem* item = view->rootObject()) {
        const QMetaObject* meta = item->metaObject();
        const int title = meta->indexOfProperty("dialogTitle");
        if (title >= 0 && meta->property(title).hasNotifySignal())
            connect(item, meta->property(title).notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("onTitleChanged()")));
        const int fullScreen = meta->indexOfProperty("dialogFullScreen");
        if (fullScreen >= 0 && meta->property(fullScreen).hasNotifySignal())
            connect(item, meta->property(fullScreen).notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("onViewFullScreenChanged()")));
        const int asking = meta->indexOfProperty("dialogAskingToClose");
        if (asking >= 0 && meta->property(asking).hasNotifySignal())
            connect(item, meta->property(asking).notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("onAskingToCloseChanged()")));
        if (meta->indexOfSignal("dialogCloseRequested()") >= 0)
            connect(item, SIGNAL(dialogCloseRequested()), view, SLOT(close()));
        connect(item, &QQuickItem::widthChanged, this, &DialogCallbacks::onWidthChanged);
        connect(item, &QQuickItem::heightChanged, this, &DialogCallbacks::onHeightChanged);
    }
    view->installEventFilter(this);
}

QQuickItem* DialogCallbacks::root() const { return m_view ? m_view->rootObject() : nullptr; }

void DialogCallbacks::call(const char* signature) {
    QQuickItem* item = root();
    if (!hasMethod(item, signature)) return;
    const QMetaMethod method = item->metaObject()->method(item->metaObject()->indexOfMethod(signature));
    method.invoke(item, Qt::DirectConnection);
}

void DialogCallbacks::onTitleChanged() {
    QQuickItem* item = root();
    if (!item) return;
    const QVariant title = item->property("dialogTitle");
    if (title.isValid()) m_view->setTitle(title.toString());
}

void DialogCallbacks::onViewFullScreenChanged() {
    QQuickItem* item = root();
    if (!item) return;
    const QVariant fullScreen = item->property("dialogFullScreen");
    if (!fullScreen.isValid()) return;
    if (fullScreen.toBool())
        m_view->showFullScreen();
    else
        m_view->showNormal();
}

void DialogCallbacks::onWidthChanged() { followRootSize(true); }
void DialogCallbacks::onHeightChanged() { followRootSize(false); }

void DialogCallbacks::onAskingToCloseChanged() {
    QQuickItem* item = root();
    if (!item) return;
    if (item->property("dialogAskingToClose").toBool())
        m_aside.stepAside(m_view);
    else
        m_aside.comeBack();
}

void DialogCallbacks::followRootSize(bool width) {
    QQuickItem* item = root();
    if (!item) return;
    const QVariant size = item->property(width ? "width" : "height");
    if (!size.isValid()) return;
    const int value = qRound(size.toReal());
    const QVariant resizable = item->property("dialogResizable");
    auto apply = [&] {
        if (width)
            m_view->setWidth(value);
        else
            m_view->setHeight(value);
    };
    if (!resizable.isValid() || resizable.toBool()) {
        apply();
    } else {
        m_view->setMinimumSize(QSize());
        m_view->setMaximumSize(QSize(INT_MAX, INT_MAX));
        apply();
        m_view->setMinimumSize(m_view->size());
        m_view->setMaximumSize(m_view->size());
    }
    m_view->update();
}

bool DialogCallbacks::eventFilter(QObject* watched, QEvent* event) {
    // While the view is being destroyed its events still come here, when it is no longer a
    // QQuickView: the checked cast (not the guarded pointer's plain one) tells.
    QPointer<QQuickView> view = qobject_cast<QQuickView*>(watched);
    if (!view || view != m_view) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_offeringKey || !isCloseShortcut(key)) break;
        // A panel or pop-up open inside the window closes on these keys itself: the focused
        // items have the key first, and the window closes only when none of them took it.
        key->ignore();
        m_offeringKey = true;
        QCoreApplication::sendEvent(view, key);
        m_offeringKey = false;
        if (view && !key->isAccepted()) view->close();
        key->accept();
        return true;
    }
    case QEvent::Show:
        if (WindowsAside::isAside(view)) break;
        m_shown = true;
        call("dialogShowed()");
        break;
    case QEvent::Hide: {
        // Qt also reports hiding a window that was never shown (a main window built hidden,
        // to be raised later): that is no close, and the view must stay.
        if (!m_shown || WindowsAside::isAside(view)) break;
        call("dialogClosed()");
        if (!view) break;
        const bool keep =
            Dialog::dialogTypeOf(view) == Dialog::MainWindow && !QGuiApplication::quitOnLastWindowClosed();
        if (!keep) view->deleteLater();
        break;
    }
    case QEvent::Close: {
        QQuickItem* item = root();
        const bool mayAsk = QGuiApplication::quitOnLastWindowClosed() || !QGuiApplication::focusWindow();
        if (mayAsk && hasMethod(item, "dialogCanClose()") && Dialog::closeConfirmationEnabled()) {
            QVariant canClose = true;
            QMetaObject::invokeMethod(item, "dialogCanClose", Qt::DirectConnection, Q_RETURN_ARG(QVariant, canClose));
            if (!canClose.toBool()) {
                // Asked from outside (a panel's Close on a minimised window, a close under another
                // program's window): the question inside is seen only with its window.
                WindowsAside::bringForward(view);
                event->ignore();
                return true;
            }
        }
        if (view && Dialog::dialogTypeOf(view) == Dialog::MainWindow) Dialog::rememberMainWindow(view);
        break;
    }
    case QEvent::WindowStateChange: {
        const Qt::WindowState state = view->windowState();
        const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if (state == Qt::WindowMinimized)
            call("dialogMinimized()");
        else if (state == Qt::WindowMaximized)
            call("dialogMaximized()");
        else if (old & (Qt::WindowMinimized | Qt::WindowMaximized))
            call("dialogRestored()");
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace Qml
}  // namespace Mvvm
