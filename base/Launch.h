#pragma once
// Starting another program normally, elevated (through pkexec) or unelevated.
// Programs are started directly with an argument list: no shell ever reads the arguments.
#include <QString>
#include <QStringList>

namespace Base {

enum LaunchPrivilege { NormalPrivilege = 0, ElevatedPrivilege = 1, UnelevatedPrivilege = 2 };

// Whether an elevated start can be offered: true when pkexec is installed.
bool isElevationSupported();

// Starts `file` with `arguments`. Any privilege value other than Elevated/Unelevated means
// Normal. With `wait` the call blocks until the program ends. The result says whether the
// program could be started, not how it ended.
// Elevated needs pkexec (false without it). Unelevated with `wait` is not offered (false);
// without `wait` it starts normally unless this process runs as root (then false).
bool launchProcess(const QString& file, const QStringList& arguments, LaunchPrivilege privilege, bool wait);

// `parameters` is one command-line text, quoted where needed; it is split into arguments
// the way a shell would split words, but never run through a shell.
bool launchProcess(const QString& file, const QString& parameters, LaunchPrivilege privilege, bool wait);

bool launchProgram(const QString& path, const QStringList& arguments, LaunchPrivilege privilege, bool wait);
bool launchProgram(const QString& path, const QString& arguments, LaunchPrivilege privilege, bool wait);
bool launchProgram(const QString& path, LaunchPrivilege privilege, bool wait);

// Runs the shell script at `path` with /bin/sh (the path is passed as a file name, not as
// command text, and after "--", so that a name beginning with "-" is no option).
bool launchShellCommand(const QString& path, LaunchPrivilege privilege, bool wait);

}  // namespace Base
