#pragma once
// Launch counting: the count kept in the settings, the analytics events of each launch, the
// thanks page after a new version's first run and the store page on some launches.
#include <QString>

namespace Feedback {

// Counts this launch, reports it (when sendAnalytics and a service exists), opens the thanks
// page when openWhatsNew and the stored version is lower than the running one, and records
// the program's folder.
void recordApplicationLaunch(bool openWhatsNew, bool sendAnalytics);
// The count stored when first asked in this process (so including this launch), never negative.
int runCount();
// On launches 2, 4, 10, 15, 20, ... opens the store page one second later.
void scheduleShowOnRunPage();
// The run label of the Run event for n earlier launches.
QString runLabel(int earlierLaunches);

namespace detail {
// The next runCount reads the settings again (tests play several launches in one process).
void forgetRunCount();
}  // namespace detail

}  // namespace Feedback
