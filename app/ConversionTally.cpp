/*
 * Averages percentages over running and finished items; the caller keeps each item's counted share
 * and hands it back to step() or withdraw().
 */
#include "ConversionTally.h"

#include <QtGlobal>

namespace ViewModel {

double ConversionTally::progress() const {
    if (m_convertCount == 0) return -1.0;
    // Items counted at 50 and 30 beside one finished at 100 give 180 / 3 = 60.
    return qBound(0.0, m_progressSum / (m_convertCount + m_doneCount), 100.0);
}

void ConversionTally::stopped() {
    if (m_convertCount > 0) --m_convertCount;
}

void ConversionTally::finished() {
    stopped();
    ++m_doneCount;
}

int ConversionTally::step(bool converting, int completeness, int counted) {
    // Only this call resets the totals, so it must come before the next started().
    if (m_convertCount == 0) {
        m_progressSum = 0.0;
        m_doneCount = 0;
        return counted;
    }
    if (converting && completeness > counted) {
        m_progressSum += completeness - counted;
        return completeness;
    }
    return counted;
}

void ConversionTally::withdraw(int counted) { m_progressSum = qMax(0.0, m_progressSum - counted); }

}  // namespace ViewModel
