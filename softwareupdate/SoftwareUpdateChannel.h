#pragma once
// The log channel of the software updater.

namespace SoftwareUpdate {

struct SoftwareUpdateChannel {
    static const char* name() { return "SoftwareUpdate"; }
};

}  // namespace SoftwareUpdate
