/*
 * Keeps what all filters share, a name, an optional key and a description, and the state of the
 * on/off kind, whose changes go out through filterChanged.
 */
#include "Filter.h"

namespace Gui {

Filter::Filter(const QString& name, const QString& key, QObject* parent) : QObject(parent), m_name(name) {
    if (!key.isEmpty()) m_key = key;
}

void Filter::setDescription(const QString& title, const QString& text) { m_description = FilterDescription{title, text}; }

SwitchFilter::SwitchFilter(const QString& name, Predicate predicate, const QString& key, QObject* parent)
    : Filter(name, key, parent), m_predicate(std::move(predicate)) {}

void SwitchFilter::setEnabled(bool enabled) {
    // Setting the same state again emits nothing, so a reset of a disabled filter is silent.
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    emit filterChanged();
}

QString SwitchFilter::type() const { return QStringLiteral("switchfilter"); }

void SwitchFilter::reset() { setEnabled(false); }

Filter::StateValues SwitchFilter::stateValues() const {
    // A filter without a key reports no state.
    if (!key()) return {};
    return {qMakePair(key()->toUtf8(), m_enabled ? QByteArray("true") : QByteArray("false"))};
}

}  // namespace Gui
