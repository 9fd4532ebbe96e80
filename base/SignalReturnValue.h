#pragma once
// Named values that QML signal handlers can hand back to the code that emitted the signal.
#include <QObject>
#include <QVariantMap>

namespace Base {
namespace Qml {

class SignalReturnValue : public QObject {
    Q_OBJECT
public:
    explicit SignalReturnValue(QObject* parent = nullptr);

    Q_INVOKABLE void set(const QString& key, const QVariant& value);
    // The stored value, or an invalid QVariant (undefined in QML) for an unknown key.
    Q_INVOKABLE QVariant get(const QString& key);
    Q_INVOKABLE void reset();

private:
    QVariantMap m_values;
};

}  // namespace Qml
}  // namespace Base
