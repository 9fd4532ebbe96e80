#pragma once
// Warnings of the media SDK that go to the application's Boost.Log core.
#include <boost/format.hpp>

namespace corvane {
namespace media {

// Writes the formatted message as one warning record through Boost.Log's global trivial
// logger. Never throws.
void log_error(const boost::format& message);

}  // namespace media
}  // namespace corvane
