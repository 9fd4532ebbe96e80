#pragma once
// Claims the name of a new output file by creating it empty, so that the next item choosing
// a name sees it taken. A file that appears under the chosen name in the meantime (another
// program) is never opened: one more name is chosen, and only once.
#include <QString>

#include <functional>

namespace ViewModel {

// `choose` answers a path where nothing exists yet, or an empty text when there is none.
// Returns the created file's path; empty when no name was left or the file cannot be created
// there. Serialised process-wide.
QString reserveOutputFile(const std::function<QString()>& choose);

}  // namespace ViewModel
