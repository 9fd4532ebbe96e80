#include "KrLogError.h"

#include "KrTrivialLog.h"

namespace corvane {
namespace media {

void log_error(const boost::format& message) { log_warning(message); }

}  // namespace media
}  // namespace corvane
