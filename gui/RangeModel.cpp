#include "RangeModel.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace Gui {

namespace {

double twoDecimals(double value) { return QString::number(value, 'f', 2).toDouble(); }

}  // namespace

RangeModel::RangeModel(double min, double max, bool maxDefined, bool doublePermitted, QObject* parent)
    : QObject(parent), m_min(min), m_max(max), m_maxDefined(maxDefined), m_leftValue(min), m_rightValue(max),
      m_doublePermitted(doublePermitted) {}

bool RangeModel::near(double x, double y) const { return std::abs(x - y) < (m_doublePermitted ? 0.001 : 0.1); }

double RangeModel::leftValue() const { return m_doublePermitted ? twoDecimals(m_leftValue) : std::floor(m_leftValue); }

double RangeModel::rightValue() const { return m_doublePermitted ? twoDecimals(m_rightValue) : std::ceil(m_rightValue); }

void RangeModel::setLeftValue(double value) {
    if (near(value, m_leftValue)) return;
    m_leftValue = std::max(value, m_min);
    emit leftValueChanged();
    emit setChanged();
}

void RangeModel::setRightValue(double value) {
    if (near(value, m_rightValue)) return;
    m_rightValue = std::min(value, m_max);
    emit rightValueChanged();
    emit setChanged();
}

void RangeModel::setValues(double left, double right) {
    left = std::max(left, m_min);
    if (!near(left, m_leftValue)) {
        m_leftValue = left;
        emit leftValueChanged();
        emit setChanged();
    }
    right = std::min(right, m_max);
    if (!near(right, m_rightValue)) {
        m_rightValue = right;
        emit rightValueChanged();
        emit setChanged();
    }
}

bool RangeModel::set() const { return !(near(m_rightValue, m_max) && near(m_leftValue, m_min)); }

void RangeModel::reset() {
    m_leftValue = m_min;
    m_rightValue = m_max;
    emit leftValueChanged();
    emit rightValueChanged();
    emit setChanged();
}

RangeModel::Bounds RangeModel::bounds() const {
    Bounds result;
    if (m_leftValue > m_min + 0.5) result.first = m_leftValue;
    if (m_rightValue < m_max - 0.5) result.second = m_rightValue;
    return result;
}

}  // namespace Gui
