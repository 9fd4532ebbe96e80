/*
 * Stores a value and its two limits, and drops a new number that lies within 0.1 of the stored one
 * without a signal.
 */
#include "SliderModel.h"

#include <cmath>

namespace Gui {

namespace {

bool near(double x, double y) { return std::abs(x - y) < 0.1; }

}  // namespace

SliderModel::SliderModel(double min, double max, double value, QObject* parent)
    : QObject(parent), m_min(min), m_max(max), m_value(value) {}

void SliderModel::setMin(double min) {
    if (near(m_min, min)) return;
    m_min = min;
    emit minChanged();
    // With value 2, raising min from 0 to 5 moves the value to 5; a value of 4.95 counts as near
    // and stays.
    if (m_value < m_min && !near(m_value, m_min)) {
        m_value = m_min;
        emit valueChanged();
    }
}

void SliderModel::setMax(double max) {
    if (near(m_max, max)) return;
    m_max = max;
    emit maxChanged();
    if (m_value > m_max && !near(m_value, m_max)) {
        m_value = m_max;
        emit valueChanged();
    }
}

void SliderModel::setValue(double value) {
    if (near(m_value, value)) return;
    m_value = value;
    emit valueChanged();
}

}  // namespace Gui
