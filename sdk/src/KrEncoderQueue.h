#pragma once
// Encoders as queues: uncompressed blocks go in (send_audio, send_video), compressed packets
// come out in codec order (receive_packet) until an empty handle says none is ready.
#include "KrAudioData.h"
#include "KrCommonPacket.h"
#include "KrDecoder.h"
#include "KrErrors.h"
#include "KrFormats.h"
#include "KrInterface.h"
#include "KrVideoData.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace corvane {
namespace media {

class audio_encoder_queue : public interface_base {
public:
    class Impl;

    // "audio encoder: " followed by the text (up to its first NUL).
    struct error : virtual errors::kr_error {
        explicit error(const std::string& text)
            : kr_error(errors::until_nul("audio encoder: " + text)) {}
    };

    explicit audio_encoder_queue(Impl* impl) : impl_(impl) {}
    virtual ~audio_encoder_queue();
    audio_encoder_queue(const audio_encoder_queue&) = delete;
    audio_encoder_queue& operator=(const audio_encoder_queue&) = delete;

    void open();
    void send_audio(const boost::shared_ptr<media_data_timed<audio_data>>& block);
    void send_audio(const boost::shared_ptr<audio_data>& block);
    // End of input: the codec's delayed packets become ready.
    void flush();
    boost::shared_ptr<media_packet> receive_packet();
    boost::shared_ptr<void> auxiliary();
    void* codec_context();  // AVCodecContext*, owned by the encoder
    boost::shared_ptr<audio_format> format();
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class audio_encoder_queue::Impl : public impl_base {
public:
    virtual void open() = 0;
    // Only the block's data counts; a null pointer or an empty block flushes.
    virtual void send_audio(const boost::shared_ptr<media_data_timed<audio_data>>& block) = 0;
    // A null block flushes.
    virtual void send_audio(const boost::shared_ptr<audio_data>& block) = 0;
    virtual boost::shared_ptr<media_packet> receive_packet() = 0;
    virtual boost::shared_ptr<void> auxiliary() = 0;
    virtual void* codec_context() { return nullptr; }
    // The samples the codec consumes.
    virtual boost::shared_ptr<audio_format> format() = 0;
};

class video_encoder_queue : public interface_base {
public:
    class Impl;

    // "video encoder: " followed by the text (up to its first NUL).
    struct error : virtual errors::error {
        explicit error(const std::string& text)
            : kr_error(errors::until_nul("video encoder: " + text)) {}
    };

    explicit video_encoder_queue(Impl* impl) : impl_(impl) {}
    virtual ~video_encoder_queue();
    video_encoder_queue(const video_encoder_queue&) = delete;
    video_encoder_queue& operator=(const video_encoder_queue&) = delete;

    void open();
    void send_video(const boost::shared_ptr<media_data_timed<video_data>>& picture);
    void send_video(const boost::shared_ptr<video_data>& picture);
    boost::shared_ptr<media_packet> receive_packet();
    void* codec_context();  // AVCodecContext*, or null for encoders without one
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class video_encoder_queue::Impl : public impl_base {
public:
    virtual void open() = 0;
    // Default: nothing for a null pointer, else the picture alone.
    virtual void send_video(const boost::shared_ptr<media_data_timed<video_data>>& picture) {
        if (picture) send_video(picture->data);
    }
    virtual void send_video(const boost::shared_ptr<video_data>& picture) = 0;
    virtual boost::shared_ptr<media_packet> receive_packet() = 0;
    virtual void* codec_context() { return nullptr; }
};

inline audio_encoder_queue::~audio_encoder_queue() = default;
inline void audio_encoder_queue::open() { impl_->open(); }
inline void audio_encoder_queue::send_audio(const boost::shared_ptr<media_data_timed<audio_data>>& block) {
    impl_->send_audio(block);
}
inline void audio_encoder_queue::send_audio(const boost::shared_ptr<audio_data>& block) {
    impl_->send_audio(block);
}
inline void audio_encoder_queue::flush() { impl_->send_audio(boost::shared_ptr<audio_data>()); }
inline boost::shared_ptr<media_packet> audio_encoder_queue::receive_packet() { return impl_->receive_packet(); }
inline boost::shared_ptr<void> audio_encoder_queue::auxiliary() { return impl_->auxiliary(); }
inline void* audio_encoder_queue::codec_context() { return impl_->codec_context(); }
inline boost::shared_ptr<audio_format> audio_encoder_queue::format() { return impl_->format(); }

inline video_encoder_queue::~video_encoder_queue() = default;
inline void video_encoder_queue::open() { impl_->open(); }
inline void video_encoder_queue::send_video(const boost::shared_ptr<media_data_timed<video_data>>& picture) {
    impl_->send_video(picture);
}
inline void video_encoder_queue::send_video(const boost::shared_ptr<video_data>& picture) {
    impl_->send_video(picture);
}
inline boost::shared_ptr<media_packet> video_encoder_queue::receive_packet() { return impl_->receive_packet(); }
inline void* video_encoder_queue::codec_context() { return impl_->codec_context(); }

// Lets creation code make handles with boost::make_shared over a new Impl.
template <class Handle, class HandleImpl, class Settings>
struct encoder_factory {
    class concrete_encoder : public Handle {
    public:
        explicit concrete_encoder(HandleImpl* impl) : Handle(impl) {}
    };
};

}  // namespace media
}  // namespace corvane
