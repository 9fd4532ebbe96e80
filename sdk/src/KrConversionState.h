#pragma once
// Codes of a conversion's state callback (code, value).
#include <boost/function.hpp>

namespace corvane {
namespace media {

enum ConversionState {
    Progress = 0,   // fraction of the input's duration converted (may slightly exceed 1)
    Finished = 1,   // 1.0
    Cancelled = 2,  // 0.0
    Paused = 3,     // 0.0
    Resumed = 4,    // 1.0
    Failed = 5,     // 0.0; the reason is in the log
    // 0.0; the output's folder or disk refused the data (full, over quota, read-only,
    // forbidden, failing); the folder and the reason are in the log
    OutputFailed = 6,
};

// One of the states a conversion ends with; exactly one of them is sent, last.
inline bool is_final_state(int code) {
    return code == Finished || code == Cancelled || code == Failed || code == OutputFailed;
}

typedef boost::function<void(int, double)> conversion_callback;

}  // namespace media
}  // namespace corvane
