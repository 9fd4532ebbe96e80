/*
 * Copies a property between two QObjects when a followed side announces a change. The constructor
 * connects the sides that the mode calls for to the propertyChanged slots and makes the first
 * copy. The slots choose the direction from the sender, and updateTarget and updateSource read,
 * convert and write. Once either object is destroyed, reset() clears both pointers and no more
 * values are copied.
 */
#include "PropertyBinding.h"

#include "BaseMetaTypes.h"

#include <QMetaProperty>

namespace {
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);

// An unknown name gives index -1 and so an invalid QMetaProperty without a notify signal, which
// leaves follow() to try the generic one.
QMetaProperty findProperty(const QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    return meta->property(meta->indexOfProperty(name.toLatin1().constData()));
}
}  // namespace

namespace Base {

QVariant PropertyValueConverter::convert(QObject*, const QString&, const QVariant& value) {
    return value;
}

QVariant PropertyValueConverter::convertBack(QObject*, const QString&, const QVariant& value) {
    return value;
}

SignalBlocker::SignalBlocker(QObject* object) : object_(object) {
    if (object_) object_->blockSignals(true);
}

SignalBlocker::~SignalBlocker() {
    if (object_) object_->blockSignals(false);
}

PropertyBinding::PropertyBinding(QObject* target, const QString& targetProperty, QObject* source,
                                 const QString& sourceProperty, Mode mode,
                                 PropertyValueConverter* converter, QObject* parent)
    : QObject(parent), mode_(mode), converter_(converter) {
    const QMetaProperty sourceMeta = findProperty(source, sourceProperty);
    const QMetaProperty targetMeta = findProperty(target, targetProperty);
    source_ = source;
    target_ = target;
    sourceProperty_ = sourceProperty;
    targetProperty_ = targetProperty;
    // The default converter is a child of the binding. One passed in is only watched, and if it is
    // destroyed first, values pass unconverted.
    if (!converter_) converter_ = new PropertyValueConverter(this);

    // source_ and target_ are raw pointers, so these connections are what clears them when an
    // object dies.
    connect(source_, SIGNAL(destroyed()), this, SLOT(reset()));
    connect(target_, SIGNAL(destroyed()), this, SLOT(reset()));

    if (mode_ == TwoWay || mode_ == OneWay) {
        follow(source_, sourceMeta);
        // In TwoWay mode the source's value wins at the start, and the target is not followed
        // until it has been written.
        updateTarget();
    }
    if (mode_ == TwoWay || mode_ == OneWayToSource) {
        follow(target_, targetMeta);
        if (mode_ == OneWayToSource) updateSource();
    }
}

PropertyBinding::~PropertyBinding() {
    reset();
    converter_.clear();
}

void PropertyBinding::follow(QObject* object, const QMetaProperty& property) {
    if (property.hasNotifySignal()) {
        // Looked up by signature because two slots share this name. The overload without arguments
        // fits any notify signal, as a slot may take fewer arguments than the signal sends.
        const QMetaMethod slot =
            metaObject()->method(metaObject()->indexOfSlot("propertyChanged()"));
        connect(object, property.notifySignal(), this, slot);
    } else if (object->inherits("Base::NotifyObject")) {
        connect(object, SIGNAL(propertyChanged(Base::PropertyChangedSignalArgs)), this,
                SLOT(propertyChanged(Base::PropertyChangedSignalArgs)));
    }
}

void PropertyBinding::propertyChanged() {
    QObject* from = sender();
    if (!from) return;
    if (from == source_)
        updateTarget();
    else if (from == target_)
        updateSource();
}

void PropertyBinding::propertyChanged(Base::PropertyChangedSignalArgs args) {
    QObject* from = args.sender();
    if (!from) return;
    // The generic signal speaks for all properties of its object, so the name has to match as well
    // as the sender.
    if (from == source_ && args.propertyName() == sourceProperty_)
        updateTarget();
    else if (from == target_ && args.propertyName() == targetProperty_)
        updateSource();
}

void PropertyBinding::reset() {
    if (!source_ || !target_) return;
    disconnect(source_, nullptr, this, nullptr);
    disconnect(target_, nullptr, this, nullptr);
    source_ = target_ = nullptr;
    sourceProperty_.clear();
    targetProperty_.clear();
}

bool PropertyBinding::updateTarget() {
    if ((mode_ != TwoWay && mode_ != OneWay) || !target_ || !source_) return false;
    // Writing a quiet target never re-enters the binding, and nobody else hears of it.
    SignalBlocker blocker(target_);
    QVariant value = source_->property(sourceProperty_.toLatin1().constData());
    if (converter_) value = converter_->convert(target_, targetProperty_, value);
    if (!value.isValid()) return false;
    target_->setProperty(targetProperty_.toLatin1().constData(), value);
    return true;
}

bool PropertyBinding::updateSource() {
    if ((mode_ != TwoWay && mode_ != OneWayToSource) || !target_ || !source_) return false;
    QVariant value = target_->property(targetProperty_.toLatin1().constData());
    if (converter_) value = converter_->convertBack(source_, sourceProperty_, value);
    if (!value.isValid()) return false;
    // The source is not muted, so its other listeners hear of the write. In TwoWay mode its
    // notification can lead back to updateTarget(), which writes to a muted target, and the round
    // ends there.
    source_->setProperty(sourceProperty_.toLatin1().constData(), value);
    return true;
}

}  // namespace Base
