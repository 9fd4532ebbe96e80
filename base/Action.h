#pragma once
// Command object that view models expose to QML for buttons and menu entries.
#include <QObject>

#include <functional>

namespace Base {

class Action : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
public:
    using Handler = std::function<void()>;

    explicit Action(QObject* parent = nullptr);
    explicit Action(Handler handler, QObject* parent = nullptr);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();
    void triggered();

public slots:
    // When enabled: runs the handler, then emits triggered.
    void trigger();

private:
    bool enabled_ = true;
    Handler handler_;
};

}  // namespace Base
