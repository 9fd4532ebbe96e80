/*
 * Passes keyed values to one container, which set() fills, get() reads without removing anything
 * and reset() empties.
 */
#include "SignalReturnValue.h"

namespace Base {
namespace Qml {

SignalReturnValue::SignalReturnValue(QObject* parent) : QObject(parent) {}

void SignalReturnValue::set(const QString& key, const QVariant& value) { m_values.insert(key, value); }

QVariant SignalReturnValue::get(const QString& key) { return m_values.value(key); }

void SignalReturnValue::reset() { m_values.clear(); }

}  // namespace Qml
}  // namespace Base
