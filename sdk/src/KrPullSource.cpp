/*
 * Moves packets between threads through a bounded queue, finds streams, converts times and
 * assembles audio chunks. The queue guards its items with one mutex and uses two conditions, one
 * for waiting writers and one for waiting readers. The chunk reader pulls packets through a
 * callback, decodes them into the converter and takes samples out of it. Samples left in the
 * converter serve the next call, so the same converter and position must be passed along for one
 * continuous stream.
 */
#include "KrPullSource.h"

#include "KrAudioData.h"
#include "KrCommonPacket.h"
#include "KrDecoderInfo.h"
#include "KrMediaSplitter.h"
#include "KrStreamInfo.h"

#include <boost/make_shared.hpp>
#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace corvane {
namespace media {

packet_queue::packet_queue(std::size_t capacity) : capacity_(capacity) {}

void packet_queue::push(boost::shared_ptr<media_packet> packet) {
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        while (items_.size() >= capacity_) not_full_.wait(lock);
        items_.push_back(std::move(packet));
    }
    // Signalled after the lock is released, so the woken reader does not at once wait for the
    // mutex.
    not_empty_.notify_one();
}

boost::shared_ptr<media_packet> packet_queue::pop() {
    boost::shared_ptr<media_packet> packet;
    {
        // The condition is tested again after each wake, since a wait can end spuriously or
        // another reader may have taken the packet.
        boost::unique_lock<boost::mutex> lock(mutex_);
        while (items_.empty()) not_empty_.wait(lock);
        packet = std::move(items_.front());
        items_.pop_front();
    }
    not_full_.notify_one();
    return packet;
}

boost::shared_ptr<media_packet> packet_queue::try_pop() {
    boost::shared_ptr<media_packet> packet;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        // No slot was freed, so no writer is woken.
        if (items_.empty()) return packet;
        packet = std::move(items_.front());
        items_.pop_front();
    }
    not_full_.notify_one();
    return packet;
}

void packet_queue::clear() {
    // Declared outside the locked block, so packet destructors run without holding up other
    // threads.
    std::deque<boost::shared_ptr<media_packet>> dropped;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        dropped.swap(items_);
    }
    not_full_.notify_one();
}

bool packet_queue::empty() const {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return items_.empty();
}

std::size_t packet_queue::size() const {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return items_.size();
}

int kr_find_stream(media_splitter& splitter, int codec_type, int ordinal) {
    if (ordinal < -1) return -1;
    const auto general = splitter.file_info();
    if (!general) return -1;
    const int count = general->streams_count();
    int met = 0;
    for (int j = 0; j < count; ++j) {
        const auto stream = splitter.get_stream_info(static_cast<unsigned>(j));
        const auto info = stream ? stream->decoder_info() : boost::shared_ptr<decoder_info>();
        // Streams without decoder information are passed over and do not count towards the
        // ordinal.
        if (!info || info->codec_type() != codec_type) continue;
        // Returns the index in the file, not the ordinal. With streams video, audio, audio, asking
        // for type 1 and ordinal 1 skips index 1 and returns 2.
        if (ordinal == -1 || ordinal == met) return j;
        ++met;
    }
    return -1;
}

double kr_stream_duration_ms(const stream_info& stream) {
    const AVRational time_base = stream.time_base();
    const int64_t duration = stream.duration();
    if (time_base.den == 0 || duration <= 0) return 0;
    // A time base of 1/90000 and a duration of 180000 give 2000 ms.
    const double ms = static_cast<double>(time_base.num) / time_base.den * 1000.0 * static_cast<double>(duration);
    return ms > 0 ? ms : 0;
}

int64_t kr_ms_to_timestamp(double ms, AVRational time_base) {
    // 1500 ms in a base of 1/90000 gives 135000.
    const double units = ms / 1000.0 * time_base.den / time_base.num;
    // Out-of-range requests land on the ends of the range rather than wrapping.
    if (!(units > static_cast<double>(std::numeric_limits<int64_t>::min()))) return std::numeric_limits<int64_t>::min();
    // As a double the maximum rounds up to 2^63, which does not fit, so equality must land here
    // too. The negated tests also catch NaN, which the first one turns into the minimum.
    if (!(units < static_cast<double>(std::numeric_limits<int64_t>::max()))) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(units);
}

boost::shared_ptr<media_data_timed<audio_data>> kr_read_audio_chunk(
    double ms, audio_decoder& decoder, audio_convert& convert,
    const boost::function<boost::shared_ptr<media_packet>()>& next_packet, double& position) {
    const int rate = convert.format()->sample_rate();
    // Rounds to the nearest sample: 16 ms at 44100 Hz is 705.6 and becomes 706.
    const double samples = std::trunc(rate * (ms / 1000.0) + 0.5);
    // Requests beyond what one block can count are served as the largest block instead.
    const int wanted = samples >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                       : samples > 0                             ? static_cast<int>(samples)
                                                                 : 0;
    // Leftover samples may already be enough, and then no packet is read. A request for zero
    // samples reads none either.
    while (convert.sample_count() < wanted) {
        const auto packet = next_packet();
        if (!packet) break;
        const auto decoded = decoder.decode_timed(packet);
        // A packet may decode to nothing, in which case the loop goes on to the next one.
        if (decoded && decoded->data && decoded->data->sample_count() > 0) convert.push_back(decoded->data.get());
    }
    // At the end of the stream a shorter remainder is still handed out; only an empty one gives a
    // null result.
    if (std::min(wanted, convert.sample_count()) <= 0) return boost::shared_ptr<media_data_timed<audio_data>>();

    auto chunk = convert.pop(wanted);
    // Taken from the samples delivered rather than from ms, so rounding does not build up in
    // position: 706 samples at 44100 Hz move it by about 16.009 ms, not 16.
    const double duration = chunk->sample_count() * 1000.0 / rate;
    auto timed = boost::make_shared<media_data_timed<audio_data>>(std::move(chunk), duration, position);
    position += duration;
    return timed;
}

}  // namespace media
}  // namespace corvane
