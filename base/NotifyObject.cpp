/*
 * Packs a property name and up to two values together with the emitting object and sends them
 * through one generic signal.
 */
#include "NotifyObject.h"

#include "BaseMetaTypes.h"

namespace {
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);
}

namespace Base {

NotifyObject::NotifyObject(QObject* parent) : QObject(parent) {}

void NotifyObject::notifyPropertyChanged(const QString& name, const QVariant& value,
                                         const QVariant& secondValue) {
    emit propertyChanged(PropertyChangedSignalArgs(this, name, value, secondValue));
}

}  // namespace Base
