#pragma once
// The libswscale picture converter behind picture_convert.
#include "KrPictureConvert.h"

namespace corvane {
namespace media {

class swscale_picture_convert : public picture_convert {
public:
    swscale_picture_convert(int src_width, int src_height, kr_pixel_format_t src_format, int dst_width,
                            int dst_height, kr_pixel_format_t dst_format, int flags);
};

}  // namespace media
}  // namespace corvane
