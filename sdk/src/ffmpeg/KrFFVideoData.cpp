/*
 * Backs the SDK's pictures with FFmpeg frames, either by sharing a frame or by copying another
 * picture's pixels into a new one. Cloning runs from video_data::Impl::clone through ff_video_data
 * to the copying constructor, so the result always owns a separate frame. Size and format are kept
 * beside the frame and set only in the constructors.
 */
#include "ffmpeg/KrFFVideoData.h"

#include "KrErrors.h"
#include "ffmpeg/KrFFHelpers.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace corvane {
namespace media {

namespace {
// Alignment 1 gives the tightly packed size, without the row padding that line_size may include:
// yuv420p at 4x2 gives 8 + 2 + 2 = 12 bytes.
int64_t picture_size(kr_pixel_format_t format, int width, int height) {
    return av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1);
}
}  // namespace

ff_video_data_impl::ff_video_data_impl(boost::shared_ptr<AVFrame> frame, int width, int height,
                                       kr_pixel_format_t pixel_format)
    : frame_(std::move(frame)),
      width_(width),
      height_(height),
      pixel_format_(pixel_format),
      plane_count_(4),
      size_(picture_size(pixel_format, width, height)) {}

ff_video_data_impl::ff_video_data_impl(const video_data::Impl* other) {
    // Also catches the null that the video_data constructor below passes on for a null picture.
    if (!other || !other->plane(0)) KR_THROW(errors::invalid_pointer());
    const uint8_t* planes[4];
    int line_sizes[4];
    for (int i = 0; i < 4; ++i) {
        planes[i] = other->plane(i);
        line_sizes[i] = other->line_size(i);
    }
    auto picture = kr_create_picture(other->pixel_format(), other->width(), other->height());
    // Source and new picture may pad their rows differently, so the copy goes row by row, each
    // side stepping by its own line size.
    av_image_copy(picture->data, picture->linesize, planes, line_sizes,
                  static_cast<AVPixelFormat>(other->pixel_format()), other->width(), other->height());
    frame_ = std::move(picture);
    width_ = other->width();
    height_ = other->height();
    pixel_format_ = other->pixel_format();
    plane_count_ = other->plane_count();
    size_ = picture_size(pixel_format_, width_, height_);
}

uint8_t* ff_video_data_impl::plane(int i) const {
    // The bound is the length of the frame's own arrays, not plane_count_; an index outside it
    // gives null here and 0 in line_size.
    if (!frame_ || i < 0 || i >= AV_NUM_DATA_POINTERS) return nullptr;
    return frame_->data[i];
}

int32_t ff_video_data_impl::line_size(int i) const {
    if (!frame_ || i < 0 || i >= AV_NUM_DATA_POINTERS) return 0;
    return frame_->linesize[i];
}

boost::shared_ptr<video_data> video_data::Impl::clone() const {
    return boost::shared_ptr<video_data>(new ff_video_data(this));
}

ff_video_data::ff_video_data(boost::shared_ptr<AVFrame> frame, int width, int height, kr_pixel_format_t pixel_format)
    : video_data(new ff_video_data_impl(std::move(frame), width, height, pixel_format)) {}

ff_video_data::ff_video_data(const video_data::Impl* other) : video_data(new ff_video_data_impl(other)) {}

ff_video_data::ff_video_data(const video_data* other)
    : video_data(new ff_video_data_impl(other ? other->impl() : nullptr)) {}

}  // namespace media
}  // namespace corvane
