#pragma once
// Follows a window to whatever screen it is on and publishes that screen's device pixel ratio,
// so QML can re-pick pixel-exact resources when the window changes screens.
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace Base {
namespace Qml {

class Screen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)
public:
    Screen();

    QWindow* window() const;
    void setWindow(QWindow* window);
    double devicePixelRatio() const;

signals:
    void windowChanged();
    void devicePixelRatioChanged();

protected slots:
    void resetScreen();
    void updateProperties();

private:
    QPointer<QWindow> m_window;
    QPointer<QScreen> m_screen;
};

}  // namespace Qml
}  // namespace Base
