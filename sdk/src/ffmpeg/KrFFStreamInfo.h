#pragma once
// Stream and container descriptions read from an FFmpeg format context.
#include "KrStreamInfo.h"

#include <cstdint>

struct AVFormatContext;
struct AVStream;

namespace corvane {
namespace media {

// Copies everything out of the stream when made.
class ff_stream_info : public stream_info {
public:
    ff_stream_info(const AVFormatContext* context, const AVStream* stream);
};

// Reads the context each time it is asked; the context must outlive it.
class ff_file_info_general : public file_info_general {
public:
    explicit ff_file_info_general(AVFormatContext* context);
};

// A timestamp from one time base into another, rounded half up.
int64_t rescale_timestamp(int64_t timestamp, AVRational from, AVRational to);

}  // namespace media
}  // namespace corvane
