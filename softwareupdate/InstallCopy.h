#pragma once
// Copying the new version's folder over the installed one as one step: every file that is
// replaced is kept aside first, so that a copy failing or stopped midway puts the installed
// folder back as it was (replaced files restored, added files and folders removed).
#include <QString>

#include <functional>

namespace SoftwareUpdate {

// What a copy asks and tells while it goes, on the thread that copies. Each may be left empty.
struct CopyWatch {
    // Asked before each entry, between the pieces of a file and before the copy is settled:
    // true stops the copy, which then puts the folder back.
    std::function<bool()> stop;
    // Told at each step: a piece of a file, an entry copied, an entry put back.
    std::function<void()> progressed;
    // Told for each entry that could not be put where it belongs (a step of putting the folder
    // back, or the removal of a replaced file's kept copy once the copy is settled): its path
    // and what is left there, and why.
    std::function<void(const QString& path, const QString& left)> unsettled;
};

// Copies the tree of `source` (hidden files included, links as links) into `target`,
// replacing files of the same name; files only the target has stay. False when any entry
// cannot be copied, or when stopped: the target is then as before, but for what `unsettled`
// was told. While the target is put back each of its names is always there: a replaced file's
// original is renamed over its new one, and only then are added files and folders removed.
bool copyOver(const QString& source, const QString& target, const CopyWatch& watch = {});

}  // namespace SoftwareUpdate
