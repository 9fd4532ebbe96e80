#pragma once
// Compressed media packets: over an FFmpeg AVPacket shared with its producer, as an owning
// copy, or filled field by field through a setter.
#include "KrErrors.h"
#include "KrInterface.h"
#include "KrOwnBuffer.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane {
namespace media {

class media_packet : public interface_base {
public:
    class Impl;

    explicit media_packet(Impl* impl);
    virtual ~media_packet();
    media_packet(const media_packet&) = delete;
    media_packet& operator=(const media_packet&) = delete;

    std::int64_t pts() const;
    std::int64_t dts() const;
    const std::uint8_t* data() const;
    int size() const;
    int stream_index() const;
    int flags() const;
    int duration() const;
    std::int64_t pos() const;
    int media_type() const;
    bool is_valid() const;
    boost::shared_ptr<media_packet> clone() const;
    AVRational time_base() const;
    AVRational frame_rate() const;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class media_packet::Impl : public impl_base {
public:
    virtual std::int64_t pts() const = 0;
    virtual std::int64_t dts() const = 0;
    virtual const std::uint8_t* data() const = 0;
    virtual int size() const = 0;
    virtual int stream_index() const = 0;
    virtual int flags() const = 0;
    virtual int duration() const = 0;  // 32 bits wide
    virtual std::int64_t pos() const = 0;
    virtual int media_type() const = 0;
    virtual bool is_valid() const = 0;
    // A deep copy whose payload is followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes.
    virtual boost::shared_ptr<media_packet> clone() const;
    virtual AVRational time_base() const = 0;
    virtual AVRational frame_rate() const = 0;
};

// Over an FFmpeg packet shared with its producer; the payload is not copied.
class ff_media_packet_impl : public media_packet::Impl {
public:
    ff_media_packet_impl(boost::shared_ptr<AVPacket> packet, int media_type, AVRational time_base,
                         AVRational frame_rate);

    std::int64_t pts() const override { return packet_->pts; }
    std::int64_t dts() const override { return packet_->dts; }
    const std::uint8_t* data() const override { return packet_->data; }
    int size() const override { return packet_->size; }
    int stream_index() const override { return packet_->stream_index; }
    int flags() const override { return packet_->flags; }
    int duration() const override { return static_cast<int>(static_cast<std::uint32_t>(packet_->duration)); }
    std::int64_t pos() const override { return packet_->pos; }
    int media_type() const override { return media_type_; }
    bool is_valid() const override { return is_valid_; }
    AVRational time_base() const override { return time_base_; }
    AVRational frame_rate() const override { return frame_rate_; }
    const boost::shared_ptr<AVPacket>& packet() const { return packet_; }

private:
    boost::shared_ptr<AVPacket> packet_;
    bool is_valid_ = true;
    int media_type_;
    AVRational time_base_;
    AVRational frame_rate_;
};

class ff_media_packet : public media_packet {
public:
    explicit ff_media_packet(boost::shared_ptr<AVPacket> packet);
    ff_media_packet(boost::shared_ptr<AVPacket> packet, int media_type);
    ff_media_packet(boost::shared_ptr<AVPacket> packet, int media_type, AVRational time_base);
    ff_media_packet(boost::shared_ptr<AVPacket> packet, int media_type, AVRational time_base,
                    AVRational frame_rate);
};

// An owning copy of another packet (an Impl or a handle).
template <class Source>
class common_media_packet_impl : public media_packet::Impl {
public:
    explicit common_media_packet_impl(const Source* source);
    ~common_media_packet_impl() override;

    std::int64_t pts() const override { return pts_; }
    std::int64_t dts() const override { return dts_; }
    const std::uint8_t* data() const override { return data_; }
    int size() const override { return size_; }
    int stream_index() const override { return stream_index_; }
    int flags() const override { return flags_; }
    int duration() const override { return duration_; }
    std::int64_t pos() const override { return pos_; }
    int media_type() const override { return media_type_; }
    bool is_valid() const override { return is_valid_; }
    AVRational time_base() const override { return time_base_; }
    AVRational frame_rate() const override { return frame_rate_; }

private:
    std::int64_t pts_ = 0;
    std::int64_t dts_ = 0;
    std::uint8_t* data_ = nullptr;
    int size_ = 0;
    int stream_index_ = 0;
    int flags_ = 0;
    int duration_ = 0;
    std::int64_t pos_ = 0;
    int media_type_ = -1;
    bool is_valid_ = false;
    AVRational time_base_{0, 1};
    AVRational frame_rate_{0, 1};
};

class common_media_packet : public media_packet {
public:
    explicit common_media_packet(const media_packet::Impl* source);
    explicit common_media_packet(const media_packet* source);
};

// Setter interface through which a producer fills a writable packet.
class media_packet_properties {
public:
    virtual void set_data(std::uint8_t* data, std::size_t size, kr_own_buffer_t ownership) = 0;
    virtual void set_buffer(boost::shared_ptr<std::uint8_t> buffer, std::size_t size) = 0;
    virtual void set_pts(std::int64_t pts) = 0;
    virtual void set_dts(std::int64_t dts) = 0;
    virtual void set_stream_index(int index) = 0;
    virtual void set_flags(int flags) = 0;
    virtual void set_duration(int duration) = 0;
    virtual void set_pos(std::int64_t pos) = 0;
    virtual void set_media_type(int media_type) = 0;
    virtual void set_time_base(AVRational time_base) = 0;
    virtual void set_frame_rate(AVRational frame_rate) = 0;

protected:
    ~media_packet_properties() = default;
};

// A packet filled field by field; its owner sets allocate and release before the setter
// is used.
class common_media_packet2_impl : public media_packet::Impl {
public:
    using allocate_function = std::function<std::uint8_t*(std::size_t)>;
    using release_function = std::function<void(std::uint8_t**)>;

    class setter final : public media_packet_properties {
    public:
        explicit setter(common_media_packet2_impl* packet) : packet_(packet) {}
        void set_data(std::uint8_t* data, std::size_t size, kr_own_buffer_t ownership) override;
        void set_buffer(boost::shared_ptr<std::uint8_t> buffer, std::size_t size) override;
        void set_pts(std::int64_t pts) override { packet_->pts_ = pts; }
        void set_dts(std::int64_t dts) override { packet_->dts_ = dts; }
        void set_stream_index(int index) override { packet_->stream_index_ = index; }
        void set_flags(int flags) override { packet_->flags_ = flags; }
        void set_duration(int duration) override { packet_->duration_ = duration; }
        void set_pos(std::int64_t pos) override { packet_->pos_ = pos; }
        void set_media_type(int media_type) override { packet_->media_type_ = media_type; }
        void set_time_base(AVRational time_base) override { packet_->time_base_ = time_base; }
        void set_frame_rate(AVRational frame_rate) override { packet_->frame_rate_ = frame_rate; }
        virtual ~setter() = default;

    private:
        common_media_packet2_impl* packet_;
    };

    common_media_packet2_impl();

    std::int64_t pts() const override { return pts_; }
    std::int64_t dts() const override { return dts_; }
    const std::uint8_t* data() const override { return data_.get(); }
    int size() const override { return size_; }
    int stream_index() const override { return stream_index_; }
    int flags() const override { return flags_; }
    int duration() const override { return duration_; }
    std::int64_t pos() const override { return pos_; }
    int media_type() const override { return media_type_; }
    bool is_valid() const override { return is_valid_; }
    AVRational time_base() const override { return time_base_; }
    AVRational frame_rate() const override { return frame_rate_; }

    // pts, dts, stream index, duration and pos to 0, media type -1, time base 0/1.
    void reset();

    allocate_function allocate;
    release_function release;

private:
    std::int64_t pts_ = 0;
    std::int64_t dts_ = 0;
    boost::shared_ptr<std::uint8_t> data_;
    int size_ = 0;
    int stream_index_ = 0;
    int flags_ = 0;
    int duration_ = 0;
    std::int64_t pos_ = 0;
    int media_type_ = -1;
    bool is_valid_ = false;
    AVRational time_base_{0, 1};
    AVRational frame_rate_{0, 1};
};

namespace details {
// C-heap blocks of size bytes followed by extra zero bytes; released with kr_free.
void kr_alloc(unsigned char** destination, std::size_t size, std::size_t extra);
// A padded copy of source; null (and no allocation) for a null source or a size of 0.
void kr_alloc_copy(unsigned char** destination, const void* source, std::size_t size, std::size_t extra);
void kr_free(unsigned char** buffer);

// The shared contract of the padded allocators over any heap: size bytes (left as the heap
// gives them) followed by extra zero bytes; errors::invalid_pointer for a null destination,
// errors::bad_alloc when the heap refuses. The copying form allocates nothing for a null
// source or a size of 0 and stores null.
void padded_alloc(unsigned char** destination, std::size_t size, std::size_t extra, void* (*allocate)(std::size_t));
void padded_alloc_copy(unsigned char** destination, const void* source, std::size_t size, std::size_t extra,
                       void* (*allocate)(std::size_t));
}  // namespace details

}  // namespace media
}  // namespace corvane
