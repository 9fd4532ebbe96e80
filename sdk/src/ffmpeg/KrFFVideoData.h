/*
 * Presents an AVFrame through the video_data interface. ff_video_data is a thin shell whose
 * constructors only choose how its ff_video_data_impl is built; the impl holds the frame and
 * answers the queries. The frame is reference counted, so its pixels last as long as some holder
 * keeps it.
 */
#pragma once
// Pictures over an FFmpeg frame.
#include "KrVideoData.h"

#include <boost/shared_ptr.hpp>

struct AVFrame;

namespace corvane {
namespace media {

class ff_video_data_impl : public video_data::Impl {
public:
    // Shares the frame; no pixels are copied.
    ff_video_data_impl(boost::shared_ptr<AVFrame> frame, int width, int height, kr_pixel_format_t pixel_format);
    // A deep copy into a newly allocated picture.
    explicit ff_video_data_impl(const video_data::Impl* other);

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    kr_pixel_format_t pixel_format() const override { return pixel_format_; }
    uint8_t* data() const override { return plane(0); }
    int64_t size() const override { return size_; }
    int64_t plane_count() const override { return plane_count_; }
    // Const, yet the pointer is writable: a write through it is seen by everyone who shares the
    // frame.
    uint8_t* plane(int i) const override;
    int32_t line_size(int i) const override;

private:
    boost::shared_ptr<AVFrame> frame_;
    // The sharing constructor takes these from its caller without comparing them to the frame, so
    // they must describe it.
    int32_t width_ = 0;
    int32_t height_ = 0;
    kr_pixel_format_t pixel_format_ = kr_pix_fmt_none;
    int64_t plane_count_ = 4;
    int64_t size_ = 0;
};

class ff_video_data : public video_data {
public:
    ff_video_data(boost::shared_ptr<AVFrame> frame, int width, int height, kr_pixel_format_t pixel_format);
    explicit ff_video_data(const video_data::Impl* other);
    explicit ff_video_data(const video_data* other);
};

}  // namespace media
}  // namespace corvane
