#pragma once
// Keeps a property of one QObject in step with a property of another, for widget code where
// QML bindings are not available.
#include "SignalArgs.h"

#include <QObject>
#include <QPointer>

namespace Base {

// Transforms values on their way through a binding; the base passes them unchanged. An
// invalid result means that nothing is written.
class PropertyValueConverter : public QObject {
    Q_OBJECT
public:
    explicit PropertyValueConverter(QObject* parent = nullptr) : QObject(parent) {}

    virtual QVariant convert(QObject* target, const QString& targetProperty, const QVariant& value);
    virtual QVariant convertBack(QObject* source, const QString& sourceProperty,
                                 const QVariant& value);
};

// Blocks an object's signals for its own lifetime and always unblocks them at the end.
class SignalBlocker {
public:
    explicit SignalBlocker(QObject* object);
    virtual ~SignalBlocker();
    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    QPointer<QObject> object_;
};

class PropertyBinding : public QObject {
    Q_OBJECT
public:
    enum Mode { TwoWay = 0, OneWay = 1, OneWayToSource = 2 };
    Q_ENUM(Mode)

    // target and source must not be null; without a converter values pass unchanged.
    PropertyBinding(QObject* target, const QString& targetProperty, QObject* source,
                    const QString& sourceProperty, Mode mode = TwoWay,
                    PropertyValueConverter* converter = nullptr, QObject* parent = nullptr);
    ~PropertyBinding() override;

private slots:
    void propertyChanged();
    void propertyChanged(Base::PropertyChangedSignalArgs args);
    // Unbinds for good; runs when either object is destroyed.
    void reset();

private:
    // Follows the property's NOTIFY signal, or the generic signal of a notifying object.
    void follow(QObject* object, const QMetaProperty& property);
    bool updateTarget();
    bool updateSource();

    QObject* source_ = nullptr;
    QObject* target_ = nullptr;
    QString sourceProperty_;
    QString targetProperty_;
    Mode mode_;
    QPointer<PropertyValueConverter> converter_;
};

}  // namespace Base
