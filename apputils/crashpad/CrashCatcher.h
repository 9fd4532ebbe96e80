#pragma once
// Stands in for the crash kit's in-process part: catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT on an alternate stack, writes one report into the database's pending folder and lets
// the signal end the process as it would have. Everything the handler needs is prepared here,
// beforehand: inside the signal it calls only async-signal-safe functions.
#include <map>
#include <string>

namespace crashpad {

// Whether an annotation can travel as one line of a report or of the handler's options: a
// key that is not empty and holds no "=", and neither holds a line break (which would forge
// a line). Others are left out wherever annotations are written.
bool IsWellFormedAnnotation(const std::string& key, const std::string& value);

// Installs (or re-prepares) the catcher for this process. `annotations` go into every report.
// False when the folder name or annotations do not fit the prepared buffers, or a signal
// action cannot be set.
bool InstallCrashCatcher(const std::string& pendingFolder, const std::map<std::string, std::string>& annotations);

}  // namespace crashpad
