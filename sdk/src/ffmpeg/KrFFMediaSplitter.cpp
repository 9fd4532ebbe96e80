/*
 * Reads demultiplexed packets, stream data and file data from an AVFormatContext and hands them
 * out through the media_splitter interface. The three constructors end in set_up(), which probes a
 * context opened here, builds the file info and fills the per-stream tables. read_packet() goes
 * through kr_av_read_frame(), brings the tables up to date and wraps the packet with its stream's
 * type, time base and frame rate. Seeks go through seek_frame(); both paths turn FFmpeg's errors
 * into media_splitter::error.
 */
#include "ffmpeg/KrFFMediaSplitter.h"

#include "KrCommonPacket.h"
#include "KrErrors.h"
#include "ffmpeg/KrFFInit.h"
#include "ffmpeg/KrFFLibraries.h"
#include "ffmpeg/KrFFInput.h"
#include "ffmpeg/KrFFStreamInfo.h"

#include <boost/make_shared.hpp>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace corvane {
namespace media {

namespace {
// A namespace-scope object: its constructor runs with the static initialisation, not with the
// first splitter.
const ffmpeg_initialiser ffmpeg_setup;

// A source that answers "try again" this many times in a row, a millisecond apart, is broken.
constexpr int kMaxReadRetries = 1000;
}  // namespace

namespace details {

// av_packet_free drops the payload's reference too. The pointer it clears is the by-value
// parameter, so no caller's pointer changes.
void _AVPacketDestruct::operator()(AVPacket* packet) const {
    if (packet) av_packet_free(&packet);
}

// The deleter is attached at creation, so a packet is also freed when the read that should fill it
// throws.
boost::shared_ptr<AVPacket> kr_av_create_packet() {
    AVPacket* packet = av_packet_alloc();
    if (!packet) KR_THROW(errors::bad_alloc());
    return boost::shared_ptr<AVPacket>(packet, _AVPacketDestruct());
}

boost::shared_ptr<AVPacket> kr_av_read_frame(AVFormatContext* context, bool& end) {
    if (!context) KR_THROW(errors::invalid_operation());
    end = false;
    auto packet = kr_av_create_packet();
    int r = av_read_frame(context, packet.get());
    // The first read is followed by at most 1000 more: with retries at 999 it still sleeps and
    // reads, at 1000 it throws. The calling thread has then been blocked for at least a second.
    // Any other result ends the loop at once.
    for (int retries = 0; r == AVERROR(EAGAIN); ++retries) {
        if (retries >= kMaxReadRetries) KR_THROW_FF(media_splitter::error(), "av_read_frame", r);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r = av_read_frame(context, packet.get());
    }
    if (r < 0) {
        // Demuxers may report a failed read as the end of the file: the input's own error
        // state tells them apart.
        const int input_error = context->pb ? context->pb->error : 0;
        // Checked before r, so that an end hiding a failed read throws: AVERROR_EOF in r with
        // AVERROR(EIO) in pb->error reports EIO. AVERROR_EOF is negative too and must be excluded,
        // or a plain end would throw here.
        if (input_error < 0 && input_error != AVERROR_EOF)
            KR_THROW_FF(media_splitter::error(), "av_read_frame", input_error);
        // EIO counts as the end only when the I/O context has reached its own end; without an I/O
        // context it is thrown below.
        if (r == AVERROR_EOF || (r == AVERROR(EIO) && context->pb && avio_feof(context->pb))) {
            end = true;
            return boost::shared_ptr<AVPacket>();
        }
        KR_THROW_FF(media_splitter::error(), "av_read_frame", r);
    }
    return packet;
}

namespace {
// The result is never negative: the splitter's seek methods pass it on, kr_av_seek_frame drops it.
int seek_frame(AVFormatContext* context, int stream_index, int64_t timestamp, int flags) {
    if (!context) KR_THROW(errors::invalid_operation());
    const int r = av_seek_frame(context, stream_index, timestamp, flags);
    if (r < 0) KR_THROW_FF(media_splitter::error(), "av_seek_frame", r);
    return r;
}
}  // namespace

void kr_av_seek_frame(AVFormatContext* context, int stream_index, int64_t timestamp, int flags) {
    seek_frame(context, stream_index, timestamp, flags);
}

}  // namespace details

class av_media_splitter_impl : public media_splitter::Impl {
public:
    explicit av_media_splitter_impl(const char* path) {
        set_up(details::kr_av_open_input_file(path, nullptr, nullptr), true);
    }

    // A null context is accepted: file_info() is then empty, and reading, seeking and
    // get_stream_info() throw invalid_operation.
    explicit av_media_splitter_impl(boost::shared_ptr<AVFormatContext> context) {
        set_up(std::move(context), false);
    }

    av_media_splitter_impl(boost::shared_ptr<InputStream> stream, const std::string& name) {
        ffmpeg_require_libraries();
        const AVInputFormat* format = name.empty() ? nullptr : av_find_input_format(name.c_str());
        set_up(details::kr_av_open_input_file(std::move(stream), format, nullptr), true);
    }

    // The file info was built from the context's raw pointer, so it is released before the
    // context.
    ~av_media_splitter_impl() override {
        media_types_.clear();
        time_bases_.clear();
        frame_rates_.clear();
        file_info_.reset();
        context_.reset();
    }

    boost::shared_ptr<media_packet> read_packet() override {
        bool end = false;
        auto packet = details::kr_av_read_frame(context_.get(), end);
        at_end_ = end;
        if (end) return boost::shared_ptr<media_packet>();
        const int index = packet->stream_index;
        // Must follow the read, which may have added a stream: with two rows in the tables and a
        // packet of stream 2, the third row is appended before the lookup below.
        cover_streams();
        // Stays -1 (AVMEDIA_TYPE_UNKNOWN), with rates of 0/1, for a packet whose index has no row.
        int type = -1;
        AVRational time_base{0, 1};
        AVRational frame_rate{0, 1};
        if (index >= 0 && static_cast<size_t>(index) < media_types_.size()) {
            type = media_types_[index];
            time_base = time_bases_[index];
            frame_rate = frame_rates_[index];
        }
        return boost::make_shared<ff_media_packet>(std::move(packet), type, time_base, frame_rate);
    }

    // Stream -1 reads the time in 1/1000000 s; flags 0 asks for nothing special.
    int seek(int64_t timestamp) override { return details::seek_frame(context_.get(), -1, timestamp, 0); }

    // Aims at a key frame at or before the time: for 2500000 (2.5 s) with key frames at 2 s and 4
    // s, the one at 2 s.
    int seek_before(int64_t timestamp) override {
        return details::seek_frame(context_.get(), -1, timestamp, AVSEEK_FLAG_BACKWARD);
    }

    boost::shared_ptr<file_info_general> file_info() override { return file_info_; }

    boost::shared_ptr<stream_info> get_stream_info(unsigned index) override {
        if (!context_) KR_THROW(errors::invalid_operation());
        if (index >= context_->nb_streams) KR_THROW(errors::invalid_argument());
        return boost::make_shared<ff_stream_info>(context_.get(), context_->streams[index]);
    }

    // Tells what the last completed read_packet() found: it turns true when a read meets the end,
    // not when the last packet is handed out.
    bool is_eof() override { return at_end_; }

private:
    // Probing comes first, so the file info and the tables are made from a context whose streams
    // have been examined.
    void set_up(boost::shared_ptr<AVFormatContext> context, bool probe) {
        if (context) {
            if (probe) details::kr_av_find_stream_info(context.get());
            file_info_ = boost::make_shared<ff_file_info_general>(context.get());
        }
        context_ = std::move(context);
        cover_streams();
        at_end_ = false;
    }

    // Extends the per-stream tables over every stream the context now has: demuxers such as
    // MPEG-TS add streams while reading.
    void cover_streams() {
        const size_t streams = context_ ? context_->nb_streams : 0;
        // Starts at the first missing row; rows already there are not refreshed. The three tables
        // grow together, so the size of one stands for all, and a row's position is the stream's
        // index.
        for (size_t i = media_types_.size(); i < streams; ++i) {
            const AVStream* stream = context_->streams[i];
            int type = 0;
            AVRational time_base{0, 1};
            AVRational frame_rate{0, 1};
            if (stream) {
                if (stream->codecpar) type = stream->codecpar->codec_type;
                time_base = stream->time_base;
                frame_rate = stream->r_frame_rate;
            }
            media_types_.push_back(type);
            time_bases_.push_back(time_base);
            frame_rates_.push_back(frame_rate);
        }
    }

    boost::shared_ptr<AVFormatContext> context_;
    boost::shared_ptr<file_info_general> file_info_;
    bool at_end_ = false;
    std::vector<int> media_types_;
    std::vector<AVRational> time_bases_;
    std::vector<AVRational> frame_rates_;
};

ff_media_splitter::ff_media_splitter(const char* path) : media_splitter(new av_media_splitter_impl(path)) {}

ff_media_splitter::ff_media_splitter(boost::shared_ptr<AVFormatContext> context)
    : media_splitter(new av_media_splitter_impl(std::move(context))) {}

ff_media_splitter::ff_media_splitter(boost::shared_ptr<InputStream> stream)
    : media_splitter(new av_media_splitter_impl(std::move(stream), std::string())) {}

ff_media_splitter::ff_media_splitter(boost::shared_ptr<InputStream> stream, std::string name)
    : media_splitter(new av_media_splitter_impl(std::move(stream), name)) {}

ff_media_splitter::~ff_media_splitter() = default;

boost::shared_ptr<media_splitter> create_media_splitter(const char* path) {
    return boost::make_shared<ff_media_splitter>(path);
}

boost::shared_ptr<media_splitter> create_media_splitter(boost::shared_ptr<InputStream> stream, std::string name) {
    return boost::make_shared<ff_media_splitter>(std::move(stream), std::move(name));
}

}  // namespace media
}  // namespace corvane
