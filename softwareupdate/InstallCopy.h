#pragma once
// Copying the new version's folder over the installed one as one step: every file that is
// replaced is kept aside first, so that a copy failing or stopped midway puts the installed
// folder back as it was (replaced files restored, added files and folders removed).
#include <QString>

#include <functional>

namespace SoftwareUpdate {

// Copies the tree of `source` (hidden files included, links as links) into `target`,
// replacing files of the same name; files only the target has stay. False, with the target
// as before, when any entry cannot be copied, or when `stop` says so: it is asked before each
// entry, between the pieces of a file and before the copy is settled.
bool copyOver(const QString& source, const QString& target, const std::function<bool()>& stop = {});

}  // namespace SoftwareUpdate
