#pragma once
// What the pull sources (the playback source and the audio track) share: the queue of
// packets read from the file but not yet decoded, and the steps that turn a file's streams
// and times into milliseconds and back.
#include "KrAudioConvert.h"
#include "KrDecoder.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>

extern "C" {
#include <libavutil/rational.h>
}

namespace corvane {
namespace media {

class media_packet;
class media_splitter;
class stream_info;

// A FIFO of packets shared between threads. push waits while the queue is full, pop while it
// is empty; the sources make theirs without a practical limit.
class packet_queue {
public:
    explicit packet_queue(std::size_t capacity = static_cast<std::size_t>(-1));
    packet_queue(const packet_queue&) = delete;
    packet_queue& operator=(const packet_queue&) = delete;

    void push(boost::shared_ptr<media_packet> packet);
    boost::shared_ptr<media_packet> pop();
    // The front packet, or an empty pointer at once when the queue is empty.
    boost::shared_ptr<media_packet> try_pop();
    // Drops every packet (released after the lock is given up).
    void clear();
    bool empty() const;
    std::size_t size() const;

private:
    std::deque<boost::shared_ptr<media_packet>> items_;
    mutable boost::mutex mutex_;
    boost::condition_variable not_full_;
    boost::condition_variable not_empty_;
    const std::size_t capacity_;
};

// Index of a stream of the codec type (0 video, 1 audio): ordinal -1 or 0 the first such
// stream, n the (n+1)-th; -1 when there is none or the ordinal is below -1.
int kr_find_stream(media_splitter& splitter, int codec_type, int ordinal = -1);

// A stream's length in ms; 0 when the container does not know it.
double kr_stream_duration_ms(const stream_info& stream);

// Milliseconds in units of a time base, truncated; the base's numerator must not be 0.
int64_t kr_ms_to_timestamp(double ms, AVRational time_base);

// One chunk of about ms milliseconds from a decoded audio stream. Packets from next_packet are
// decoded into convert until it holds the samples asked for (or the stream ends); the chunk is
// stamped at position, which then moves on by the chunk's duration. Empty when nothing is left
// or ms asks for no sample.
boost::shared_ptr<media_data_timed<audio_data>> kr_read_audio_chunk(
    double ms, audio_decoder& decoder, audio_convert& convert,
    const boost::function<boost::shared_ptr<media_packet>()>& next_packet, double& position);

}  // namespace media
}  // namespace corvane
