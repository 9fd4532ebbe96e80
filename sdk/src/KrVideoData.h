#pragma once
// Pictures: a width, a height, a pixel format and up to eight planes read line by line.
#include "KrFormats.h"
#include "KrInterface.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace corvane {
namespace media {

class video_data : public interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual int32_t width() const = 0;
        virtual int32_t height() const = 0;
        virtual kr_pixel_format_t pixel_format() const = 0;
        virtual uint8_t* data() const = 0;
        // Bytes of the picture packed without padding; negative when FFmpeg rejects the geometry.
        virtual int64_t size() const = 0;
        virtual int64_t plane_count() const = 0;
        // i in 0..7.
        virtual uint8_t* plane(int i) const = 0;
        virtual int32_t line_size(int i) const = 0;
        // A new picture with a copy of the pixels.
        virtual boost::shared_ptr<video_data> clone() const;
    };

    explicit video_data(Impl* impl) : impl_(impl) {}
    video_data(const video_data&) = delete;
    video_data& operator=(const video_data&) = delete;
    virtual ~video_data() { delete impl_; }

    int32_t width() const { return impl_->width(); }
    int32_t height() const { return impl_->height(); }
    kr_pixel_format_t pixel_format() const { return impl_->pixel_format(); }
    uint8_t* data() const { return impl_->data(); }
    int64_t size() const { return impl_->size(); }
    int64_t plane_count() const { return impl_->plane_count(); }
    uint8_t* plane(int i) const { return impl_->plane(i); }
    int32_t line_size(int i) const { return impl_->line_size(i); }
    boost::shared_ptr<video_data> clone() const { return impl_->clone(); }

    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

}  // namespace media
}  // namespace corvane
