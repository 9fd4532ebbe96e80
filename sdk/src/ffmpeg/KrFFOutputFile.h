#pragma once
// The one way the SDK's muxers open and close their output file: through FFmpeg's file
// protocol only, so that no path (one with a ':' or a URL-like start) selects another; or,
// when the target has an opener, through the descriptor it hands over, without any path.
#include "KrOutputTarget.h"

#include <string>

struct AVFormatContext;

namespace corvane {
namespace media {
namespace details {

// Owner of an output context: closes its file (if one is open) and frees it. Reached only by
// outputs given up midway: a finished one has closed its file already and seen the result.
struct _AVOutputFormatContextDestruct {
    void operator()(AVFormatContext* context) const;
};

// Names the output "file:<path>", allows only the file protocol (also to muxers that reopen
// their output, such as the MP4 family's faststart) and opens it for writing unless the
// format writes no file or it is open already. FFmpeg's result (negative: failure).
// With an opener, the output is the opener's descriptor, written at positions of its own; a
// muxer that reopens its output gets that descriptor again for reading, and nothing else:
// no name is opened. The opener's error is the result then.
int kr_open_output_file(AVFormatContext* context, const output_target& output);

// Writes the header of an output opened above (FFmpeg's result). The muxer sees the name of its
// container while it does, so that it does not warn about a partial file's name; the output
// keeps its real name for everything after.
int kr_write_output_header(AVFormatContext* context);

// Closes an output file opened above, if one is open. A write that only the final flush or
// close sees fails here: FFmpeg's result (negative: failure).
int kr_close_output_file(AVFormatContext* context);

// Whether FFmpeg's result of writing an output says that the folder or its disk refused the
// data (full, over quota, read-only, forbidden, failing), rather than anything about the media.
bool kr_output_refused(int result);
// The log line for such a result: the output's folder and the reason.
std::string kr_output_refusal(const std::string& output, int result);

}  // namespace details
}  // namespace media
}  // namespace corvane
