#pragma once
// Decoder handles: audio and video decoders made from a stream's codec description.
#include "KrDecoderInfo.h"
#include "KrErrors.h"
#include "KrInterface.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {
namespace media {

class media_packet;
class audio_data;
class video_data;

// Decoded data with its start time and duration, both in milliseconds.
template <class T>
struct media_data_timed {
    media_data_timed() = default;
    media_data_timed(boost::shared_ptr<T> d, double dur, double t) : data(std::move(d)), duration(dur), time(t) {}

    boost::shared_ptr<T> data;
    double duration = 0;
    double time = 0;
};

class decoder : public interface_base {
public:
    // No decoder for the codec, or it does not open.
    struct create_error : virtual errors::error {};
    // The codec refused a packet.
    struct decode_error : virtual errors::error {};

    class Impl : public impl_base {
    public:
        // Drops every frame buffered inside the codec.
        virtual void reset() = 0;
    };

    explicit decoder(Impl* impl) : impl_(impl) {}
    decoder(const decoder&) = delete;
    decoder& operator=(const decoder&) = delete;
    virtual ~decoder() { delete impl_; }

    void reset() { impl_->reset(); }
    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// The short and the long name of the codec that decodes an audio stream.
class audio_decoder_additional_info : public interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual std::string name() const = 0;
        virtual std::string long_name() const = 0;
    };

    explicit audio_decoder_additional_info(Impl* impl) : impl_(impl) {}
    audio_decoder_additional_info(const audio_decoder_additional_info&) = delete;
    audio_decoder_additional_info& operator=(const audio_decoder_additional_info&) = delete;
    virtual ~audio_decoder_additional_info() { delete impl_; }

    std::string name() const { return impl_->name(); }
    std::string long_name() const { return impl_->long_name(); }

private:
    Impl* impl_;
};

class audio_decoder : public decoder {
public:
    class Impl : public decoder::Impl {
    public:
        // Everything the packet produced, as one block (never an empty pointer).
        virtual boost::shared_ptr<audio_data> decode(boost::shared_ptr<media_packet> packet) = 0;
        virtual boost::shared_ptr<media_data_timed<audio_data>> decode_timed(boost::shared_ptr<media_packet> packet) = 0;
        virtual boost::shared_ptr<audio_decoder_info> decoder_info() = 0;
        virtual boost::shared_ptr<audio_decoder_additional_info> additional_info() = 0;
        virtual void flush() = 0;
    };

    explicit audio_decoder(Impl* impl) : decoder(impl), audio_impl_(impl) {}

    boost::shared_ptr<audio_data> decode(boost::shared_ptr<media_packet> packet) {
        return audio_impl_->decode(std::move(packet));
    }
    boost::shared_ptr<media_data_timed<audio_data>> decode_timed(boost::shared_ptr<media_packet> packet) {
        return audio_impl_->decode_timed(std::move(packet));
    }
    boost::shared_ptr<audio_decoder_info> decoder_info() { return audio_impl_->decoder_info(); }
    boost::shared_ptr<audio_decoder_additional_info> additional_info() { return audio_impl_->additional_info(); }
    void flush() { audio_impl_->flush(); }

private:
    Impl* audio_impl_;
};

// The short and the long name of the codec that decodes a video stream.
class video_decoder_additional_info : public interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual std::string name() const = 0;
        virtual std::string long_name() const = 0;
    };

    explicit video_decoder_additional_info(Impl* impl) : impl_(impl) {}
    video_decoder_additional_info(const video_decoder_additional_info&) = delete;
    video_decoder_additional_info& operator=(const video_decoder_additional_info&) = delete;
    virtual ~video_decoder_additional_info() { delete impl_; }

    std::string name() const { return impl_->name(); }
    std::string long_name() const { return impl_->long_name(); }

private:
    Impl* impl_;
};

class video_decoder : public decoder {
public:
    class Impl : public decoder::Impl {
    public:
        // One owned picture, or an empty pointer when the packet completed none.
        virtual boost::shared_ptr<video_data> decode(boost::shared_ptr<media_packet> packet) = 0;
        virtual boost::shared_ptr<media_data_timed<video_data>> decode_timed(boost::shared_ptr<media_packet> packet) = 0;
        virtual boost::shared_ptr<video_decoder_info> decoder_info() = 0;
        virtual boost::shared_ptr<video_decoder_additional_info> additional_info() = 0;
    };

    explicit video_decoder(Impl* impl) : decoder(impl), video_impl_(impl) {}

    boost::shared_ptr<video_data> decode(boost::shared_ptr<media_packet> packet) {
        return video_impl_->decode(std::move(packet));
    }
    boost::shared_ptr<media_data_timed<video_data>> decode_timed(boost::shared_ptr<media_packet> packet) {
        return video_impl_->decode_timed(std::move(packet));
    }
    boost::shared_ptr<video_decoder_info> decoder_info() { return video_impl_->decoder_info(); }
    boost::shared_ptr<video_decoder_additional_info> additional_info() { return video_impl_->additional_info(); }

private:
    Impl* video_impl_;
};

// An FFmpeg audio decoder for the description; empty when its decoder kind is not 0.
boost::shared_ptr<audio_decoder> create_audio_decoder(const audio_decoder_info* info);

// An FFmpeg video decoder for the description; empty when its decoder kind is not 0.
boost::shared_ptr<video_decoder> create_video_decoder(const decoder_info* info);

}  // namespace media
}  // namespace corvane
