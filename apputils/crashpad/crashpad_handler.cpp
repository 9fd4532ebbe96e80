// The crash handler program, started by the crash client with the database on its command
// line and the upload URL and annotations in a private options file it names.
#include "CrashUploader.h"

#include <boost/log/core/core.hpp>

int main(int argc, char** argv) {
    // The HTTP layer's records name the request target, whose query holds the upload's access
    // key; the handler's own lines redact it and are the only ones it writes.
    boost::log::core::get()->set_logging_enabled(false);
    return crashpad::RunHandler(std::vector<std::string>(argv + 1, argv + argc));
}
