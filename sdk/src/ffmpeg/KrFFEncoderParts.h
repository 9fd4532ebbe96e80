#pragma once
// What the encoders share: the form of their FFmpeg errors, their codec contexts and their
// packet queue. Their frames, packets and contexts have the SDK's one owner per FFmpeg type.
#include "KrCommonPacket.h"
#include "KrErrors.h"
#include "ffmpeg/KrFFDecoderInfo.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFMediaSplitter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <boost/shared_ptr.hpp>

#include <deque>

namespace corvane {
namespace media {
namespace details {

// An encoder error for a failed FFmpeg call: the call's name and the negated code attached.
template <class Error>
Error ff_encoder_error(const char* text, const char* api, int code) {
    Error e(text);
    e << boost::errinfo_api_function(api) << boost::errinfo_errno(-code);
    return e;
}

// A context for the codec, owned from the start so that any later failure frees it;
// Error "could't allocate codec context" when there is none.
template <class Error>
boost::shared_ptr<AVCodecContext> allocate_codec_context(const AVCodec* codec) {
    boost::shared_ptr<AVCodecContext> context(avcodec_alloc_context3(codec), _AVCodecContextDestroy());
    if (!context.get()) {
        Error e("could't allocate codec context");
        e << boost::errinfo_api_function("avcodec_alloc_context3");
        KR_THROW(e);
    }
    return context;
}

typedef std::deque<boost::shared_ptr<media_packet>> packet_queue_t;

// Removes and returns the oldest packet; empty when there is none.
inline boost::shared_ptr<media_packet> take_oldest(packet_queue_t& queue) {
    if (queue.empty()) return {};
    boost::shared_ptr<media_packet> packet = queue.front();
    queue.pop_front();
    return packet;
}

}  // namespace details
}  // namespace media
}  // namespace corvane
