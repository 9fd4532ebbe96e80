#pragma once
// The one overall progress of the list's conversions (the task-bar button): the items still to
// finish, the items of this busy period that finished and the percentages counted so far. A
// busy period lasts while something is still to finish. An item that stops without finishing
// (paused, failed, removed) takes back what it added, so the figure never passes 100.
namespace ViewModel {

class ConversionTally {
public:
    int convertCount() const { return m_convertCount; }
    int doneCount() const { return m_doneCount; }
    double progressSum() const { return m_progressSum; }
    // Percent over every item of the busy period; -1 while nothing is to finish.
    double progress() const;

    // One more item to finish (added, or resumed).
    void started() { ++m_convertCount; }
    // One item less to finish, without finishing (paused, failed, removed while running).
    void stopped();
    // One item finished: it stays in the divisor until the busy period ends.
    void finished();

    // The progress step of one item. Ends the busy period when nothing is left to finish;
    // otherwise a converting item adds what it advanced since it was last counted. Returns
    // what is now counted of the item.
    int step(bool converting, int completeness, int counted);
    // An item that stops without finishing takes back what was counted of it; it is then
    // counted as 0.
    void withdraw(int counted);

private:
    int m_convertCount = 0;
    int m_doneCount = 0;
    double m_progressSum = 0.0;
};

}  // namespace ViewModel
