#pragma once
// Copying the new version's folder over the installed one as one step: every file that is
// replaced is kept aside first, so that a copy failing midway puts the installed folder back
// as it was (replaced files restored, added files and folders removed).
#include <QString>

namespace SoftwareUpdate {

// Copies the tree of `source` (hidden files included, links as links) into `target`,
// replacing files of the same name; files only the target has stay. False, with the target
// as before, when any entry cannot be copied.
bool copyOver(const QString& source, const QString& target);

}  // namespace SoftwareUpdate
