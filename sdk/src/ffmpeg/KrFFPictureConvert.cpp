/*
 * Scales pictures and converts their pixel format with libswscale, towards a target size and
 * format fixed at construction. make_scaler() builds the scaler or returns an empty pointer, which
 * the constructor and convert() turn into picture_convert::error. convert() compares each source
 * with the geometry the current scaler was built for, replaces the scaler when they differ, and
 * scales into one frame kept by the object. Since a call changes both scaler and frame, calls on
 * one object must not overlap.
 */
#include "ffmpeg/KrFFPictureConvert.h"

#include "KrErrors.h"
#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFVideoData.h"

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace corvane {
namespace media {

namespace {

struct sws_context_free {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

boost::shared_ptr<SwsContext> make_scaler(int src_width, int src_height, kr_pixel_format_t src_format,
                                          int dst_width, int dst_height, kr_pixel_format_t dst_format,
                                          int flags) {
    // libswscale aborts the process on a format without a descriptor (a stream whose format
    // the demuxer could not tell), rather than failing: such a format is refused here.
    const auto source = static_cast<AVPixelFormat>(src_format);
    const auto target = static_cast<AVPixelFormat>(dst_format);
    // Input and output are asked separately because libswscale can read some formats that it
    // cannot write. The descriptor test stands first in each pair, so a format without one never
    // reaches libswscale.
    if (!av_pix_fmt_desc_get(source) || !sws_isSupportedInput(source) || !av_pix_fmt_desc_get(target) ||
        !sws_isSupportedOutput(target))
        return boost::shared_ptr<SwsContext>();
    // sws_getContext may return null as well: the shared pointer then tests false like the empty
    // one above, and sws_freeContext does nothing with null.
    return boost::shared_ptr<SwsContext>(
        sws_getContext(src_width, src_height, static_cast<AVPixelFormat>(src_format), dst_width, dst_height,
                       static_cast<AVPixelFormat>(dst_format), flags, nullptr, nullptr, nullptr),
        sws_context_free());
}

// Names sws_getContext as the failed call also when make_scaler() refused a format before reaching
// it.
[[noreturn]] void throw_scaler_refused() {
    picture_convert::error e;
    e << boost::errinfo_api_function("sws_getContext");
    KR_THROW(e);
}

}  // namespace

class swscale_picture_convert_impl : public picture_convert::Impl {
public:
    swscale_picture_convert_impl(int src_width, int src_height, kr_pixel_format_t src_format, int dst_width,
                                 int dst_height, kr_pixel_format_t dst_format, int flags)
        : dst_width_(dst_width),
          dst_height_(dst_height),
          dst_format_(dst_format),
          src_width_(src_width),
          src_height_(src_height),
          src_format_(src_format),
          flags_(flags) {
        context_ = make_scaler(src_width, src_height, src_format, dst_width, dst_height, dst_format, flags);
        picture_ = kr_create_picture(dst_format, dst_width, dst_height);
        if (!context_) throw_scaler_refused();
    }

    ~swscale_picture_convert_impl() override {
        picture_.reset();
        context_.reset();
    }

    boost::shared_ptr<video_data> convert(boost::shared_ptr<video_data> source) override {
        // An absent or empty picture is no error: the result is an empty pointer, and scaler and
        // frame stay as they were.
        if (!source || !source->data() || source->width() <= 0 || source->height() <= 0)
            return boost::shared_ptr<video_data>();
        // Streams may change size or format midway: scale every picture by its own geometry.
        if (source->width() != src_width_ || source->height() != src_height_ ||
            source->pixel_format() != src_format_) {
            // Built into a local and stored only on success. With a scaler for 1920x1080, a
            // refused picture throws and leaves the old scaler with its matching src_ values, so
            // the next 1920x1080 picture still converts. The target never changes: after a switch
            // to 1280x720 the results keep their size.
            auto context = make_scaler(source->width(), source->height(), source->pixel_format(), dst_width_,
                                       dst_height_, dst_format_, flags_);
            if (!context) throw_scaler_refused();
            context_ = std::move(context);
            src_width_ = source->width();
            src_height_ = source->height();
            src_format_ = source->pixel_format();
        }
        // sws_scale takes arrays of plane pointers and line sizes; four entries cover the most
        // planes a picture format has.
        const uint8_t* planes[4];
        int line_sizes[4];
        for (int i = 0; i < 4; ++i) {
            planes[i] = source->plane(i);
            line_sizes[i] = source->line_size(i);
        }
        // The slice from row 0 over src_height_ rows is the whole picture: src_height_ equals the
        // source's height here, either by the comparison or by the update above.
        sws_scale(context_.get(), planes, line_sizes, 0, src_height_, picture_->data, picture_->linesize);
        return boost::make_shared<ff_video_data>(picture_, dst_width_, dst_height_, dst_format_);
    }

private:
    const int dst_width_;
    const int dst_height_;
    const kr_pixel_format_t dst_format_;
    // The geometry context_ was built for; these three change only together with it, or the
    // comparison in convert() would keep a scaler that does not fit the picture.
    int src_width_;
    int src_height_;
    kr_pixel_format_t src_format_;
    // Kept so that a rebuilt scaler uses the same flags as the first.
    const int flags_;
    boost::shared_ptr<SwsContext> context_;
    // Allocated once in the target's size and format; each conversion writes into this same frame.
    boost::shared_ptr<AVFrame> picture_;
};

swscale_picture_convert::swscale_picture_convert(int src_width, int src_height, kr_pixel_format_t src_format,
                                                 int dst_width, int dst_height, kr_pixel_format_t dst_format,
                                                 int flags)
    : picture_convert(new swscale_picture_convert_impl(src_width, src_height, src_format, dst_width, dst_height,
                                                       dst_format, flags)) {}

boost::shared_ptr<picture_convert> create_picture_convert(int src_width, int src_height, kr_pixel_format_t src_format,
                                                          int dst_width, int dst_height, kr_pixel_format_t dst_format,
                                                          int flags) {
    return boost::make_shared<swscale_picture_convert>(src_width, src_height, src_format, dst_width, dst_height,
                                                       dst_format, flags);
}

}  // namespace media
}  // namespace corvane
