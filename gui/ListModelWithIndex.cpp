#include "ListModelWithIndex.h"

namespace Gui {

ListModelWithIndex::ListModelWithIndex(const QVariantList& values) : QObject(nullptr), m_values(values) {}

void ListModelWithIndex::setIndex(int index) {
    if (index == m_index || index < -1 || index >= m_values.count()) return;
    const int previous = m_index;
    m_index = index;
    emit indexChanged(previous);
    emit valueChanged();
}

QVariant ListModelWithIndex::value() const {
    if (m_index < 0 || m_index >= m_values.count()) return QVariant();
    return m_values.at(m_index);
}

QStringList ListModelWithIndex::list() const {
    QStringList texts;
    texts.reserve(m_values.count());
    for (const QVariant& value : m_values) texts.append(value.toString());
    return texts;
}

void ListModelWithIndex::setVariantList(const QVariantList& values) {
    if (m_values.isSharedWith(values) || m_values == values) return;
    m_values = values;
    emit listChanged();
    emit variantListChanged();
    setIndex(m_values.isEmpty() ? -1 : 0);
}

}  // namespace Gui
