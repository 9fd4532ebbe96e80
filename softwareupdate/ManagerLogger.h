#pragma once
// The log source of the update manager, named apart so that the pieces of the manager kept
// in files of their own (the feed reading, the download callbacks) log with its attributes.
#include "Logger.h"
#include "SoftwareUpdateChannel.h"

namespace SoftwareUpdate {

class Manager;
// Lock-free: each thread logs through its own copy.
using ManagerLogger = Base::Logger<SoftwareUpdateChannel, Manager, 0, 1>;

}  // namespace SoftwareUpdate
