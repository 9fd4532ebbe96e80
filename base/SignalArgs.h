#pragma once
// Value types carried by every notification of the framework. Each begins with a guarded
// pointer to the emitter, so a receiver reached through a queued connection can tell whether
// the emitter still exists.
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace Base {

class SignalArgs {
public:
    explicit SignalArgs(QObject* sender = nullptr) : sender_(sender) {}

    // Null once the emitter has been destroyed.
    QObject* sender() const { return sender_.data(); }

private:
    QPointer<QObject> sender_;
};

class PropertyChangedSignalArgs : public SignalArgs {
public:
    PropertyChangedSignalArgs(QObject* sender = nullptr, const QString& propertyName = QString(),
                              const QVariant& value = QVariant(),
                              const QVariant& secondValue = QVariant())
        : SignalArgs(sender), propertyName_(propertyName), value_(value), secondValue_(secondValue) {}

    QString propertyName() const { return propertyName_; }
    QVariant value() const { return value_; }
    QVariant secondValue() const { return secondValue_; }

private:
    QString propertyName_;
    QVariant value_;
    QVariant secondValue_;
};

}  // namespace Base

Q_DECLARE_METATYPE(Base::SignalArgs)
Q_DECLARE_METATYPE(Base::PropertyChangedSignalArgs)
