#pragma once
// An item that shows its text as the platform tool tip once the pointer has rested on it for a
// second. The tool tip hides itself when the pointer moves away.
#include <QQuickItem>
#include <QString>
#include <QTimer>

namespace Gui {
namespace Qml {

class TooltipArea : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool containsMouse READ containsMouse NOTIFY containsMouseChanged)
public:
    explicit TooltipArea(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool containsMouse() const { return m_containsMouse; }
    // Shows a text at the cursor at once.
    void showText(const QString& text);

signals:
    void textChanged();
    // On every enter and leave, also when the value stays.
    void containsMouseChanged();

public slots:
    void timeout();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    QTimer m_timer;
    QString m_text;
    bool m_containsMouse = false;
};

}  // namespace Qml
}  // namespace Gui
