/*
 * Stores a comparator with its labels; the description is a constant property, so it has to be set
 * before a view reads it.
 */
#include "Sorter.h"

namespace Gui {

Sorter::Sorter(const QString& name, Comparator comparator, std::optional<int> key, QObject* parent)
    : QObject(parent), m_name(name), m_comparator(std::move(comparator)), m_key(key) {}

void Sorter::setDescription(const QString& title, const QString& text) { m_description = SorterDescription{title, text}; }

void Sorter::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    emit sorterChanged();
}

}  // namespace Gui
