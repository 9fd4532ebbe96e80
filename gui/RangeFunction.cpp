#include "RangeFunction.h"

#include <cfloat>
#include <cmath>

namespace Gui {
namespace Qml {

bool RangeFunction::unchanged(double stored, double value) { return std::abs(stored - value) < DBL_EPSILON; }

LinearFunc::LinearFunc(double a, double b, QObject* parent) : RangeFunction(parent), m_a(a), m_b(b) {}

void LinearFunc::setA(double a) {
    if (unchanged(m_a, a)) return;
    m_a = a;
    emit aChanged();
}

void LinearFunc::setB(double b) {
    if (unchanged(m_b, b)) return;
    m_b = b;
    emit bChanged();
}

double LinearFunc::map(double x) { return (m_b - m_a) * x / 100 + m_a; }

double LinearFunc::reverse(double y) { return (y - m_a) * 100 / (m_b - m_a); }

SlowGrowthHyperbole::SlowGrowthHyperbole(double a, double b, double c, QObject* parent)
    : RangeFunction(parent), m_a(a), m_b(b), m_c(c) {
    recompute();
}

void SlowGrowthHyperbole::setA(double a) {
    if (unchanged(m_a, a)) return;
    m_a = a;
    emit aChanged();
    recompute();
}

void SlowGrowthHyperbole::setB(double b) {
    if (unchanged(m_b, b)) return;
    m_b = b;
    emit bChanged();
    recompute();
}

void SlowGrowthHyperbole::setC(double c) {
    if (unchanged(m_c, c)) return;
    m_c = c;
    emit cChanged();
    recompute();
}

void SlowGrowthHyperbole::recompute() {
    const double s = std::sqrt(1 / m_c + 25);
    m_k = 10 * (m_b - m_a) / ((s * (m_b - m_a) + 5 * m_a - 5 * m_b) * m_c);
    m_m = (5 * m_a - s * (m_b - m_a) + 5 * m_b) / 10;
}

double SlowGrowthHyperbole::map(double x) { return (m_b - m_a) / ((m_k - x) * m_c) + m_m; }

double SlowGrowthHyperbole::reverse(double y) { return m_k - (m_b - m_a) / ((y - m_m) * m_c); }

}  // namespace Qml
}  // namespace Gui
