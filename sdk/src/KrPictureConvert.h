#pragma once
// Scales pictures of one geometry into another size and pixel format.
#include "KrErrors.h"
#include "KrFormats.h"
#include "KrInterface.h"

#include <boost/shared_ptr.hpp>

namespace corvane {
namespace media {

class video_data;

class picture_convert : public interface_base {
public:
    // The scaler refused the geometry.
    struct error : virtual errors::error {};

    class Impl : public impl_base {
    public:
        virtual boost::shared_ptr<video_data> convert(boost::shared_ptr<video_data> source) = 0;
    };

    explicit picture_convert(Impl* impl) : impl_(impl) {}
    picture_convert(const picture_convert&) = delete;
    picture_convert& operator=(const picture_convert&) = delete;
    virtual ~picture_convert() { delete impl_; }

    // The converted picture. Every result of one converter shares one destination picture:
    // the next conversion overwrites it (clone() to keep one).
    boost::shared_ptr<video_data> convert(boost::shared_ptr<video_data> source) {
        return impl_->convert(std::move(source));
    }

    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};

// flags are libswscale's scaling flags (4 = bicubic).
boost::shared_ptr<picture_convert> create_picture_convert(int src_width, int src_height, kr_pixel_format_t src_format,
                                                          int dst_width, int dst_height, kr_pixel_format_t dst_format,
                                                          int flags);

}  // namespace media
}  // namespace corvane
