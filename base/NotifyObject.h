#pragma once
// Base of view-model objects that announce all property changes through one generic signal.
#include "SignalArgs.h"

#include <QObject>

namespace Base {

class NotifyObject : public QObject {
    Q_OBJECT
public:
    explicit NotifyObject(QObject* parent = nullptr);

    // Emits propertyChanged once; does not compare with the former value.
    void notifyPropertyChanged(const QString& name, const QVariant& value = QVariant(),
                               const QVariant& secondValue = QVariant());

signals:
    void propertyChanged(Base::PropertyChangedSignalArgs args);
    // Every view that shows the object should re-read all of it.
    void updateRequested();
};

}  // namespace Base
