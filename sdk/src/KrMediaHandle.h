#pragma once
// An opened media file as it travels through the SDK: a handle sharing the file's splitter,
// and the record behind the file information object.
#include "KrInterface.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

namespace corvane {
namespace media {

class media_splitter;
class file_info_general;

class media_handle : public interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual boost::shared_ptr<media_splitter> get_splitter() const = 0;
        virtual boost::shared_ptr<media_splitter> splitter() const = 0;
    };

    explicit media_handle(Impl* impl) : impl_(impl) {}
    media_handle(const media_handle&) = delete;
    media_handle& operator=(const media_handle&) = delete;
    virtual ~media_handle() { delete impl_; }

    // The shared splitter (empty only when the handle was made from an empty pointer).
    boost::shared_ptr<media_splitter> splitter() const { return impl_->splitter(); }

    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

class media_handle_impl : public media_handle::Impl {
public:
    explicit media_handle_impl(boost::shared_ptr<media_splitter> splitter) : splitter_(std::move(splitter)) {}
    boost::shared_ptr<media_splitter> get_splitter() const override { return splitter_; }
    boost::shared_ptr<media_splitter> splitter() const override { return splitter_; }

private:
    const boost::shared_ptr<media_splitter> splitter_;
};

class media_handle_ : public media_handle {
public:
    explicit media_handle_(const boost::shared_ptr<media_splitter>& splitter)
        : media_handle(new media_handle_impl(splitter)) {}
};

boost::shared_ptr<media_handle> create_media_handle(const boost::shared_ptr<media_splitter>& splitter);

// What the file information object knows of a file: a weak reference to its handle (it never
// keeps the file open) and the stream counts found when it was made.
class media_file_info_impl {
public:
    // Counts video and audio streams; errors of the splitter propagate.
    explicit media_file_info_impl(boost::shared_ptr<media_handle> handle);
    media_file_info_impl(const media_file_info_impl&) = delete;
    media_file_info_impl& operator=(const media_file_info_impl&) = delete;

    // The container description; empty once the handle is gone or has no splitter.
    boost::shared_ptr<file_info_general> general() const;
    // Empty once every owner has released the handle.
    boost::shared_ptr<media_handle> handle() const { return handle_.lock(); }
    int32_t video_stream_count() const { return video_streams_; }
    int32_t audio_stream_count() const { return audio_streams_; }

private:
    boost::weak_ptr<media_handle> handle_;
    int32_t video_streams_ = 0;
    int32_t audio_streams_ = 0;
};

}  // namespace media
}  // namespace corvane
