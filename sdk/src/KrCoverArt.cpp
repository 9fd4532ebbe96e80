#include "KrCoverArt.h"

#include "KrPictureConvert.h"
#include "KrVideoEncoderCreate.h"
#include "ffmpeg/KrMediaFile.h"

#include <boost/lexical_cast.hpp>

namespace corvane {
namespace media {
namespace {

const int kCoverWidth = 320;
const int kBicubic = 4;

boost::shared_ptr<video_data> scale_given(const boost::shared_ptr<video_data>& given) {
    try {
        const int w = given->width();
        const int h = given->height();
        if (w <= 0 || h <= 0) return {};
        // w / (w / 320) is 320 itself; computed in floating point it can come out as 319, which
        // the encoder (set to 320) would refuse.
        const int target_height = static_cast<int>(static_cast<double>(h) * kCoverWidth / w);
        auto convert = create_picture_convert(w, h, given->pixel_format(), kCoverWidth, target_height,
                                              kr_pix_fmt_yuvj420p, kBicubic);
        return convert->convert(given);
    } catch (...) {
        return {};
    }
}

}  // namespace

boost::shared_ptr<media_settings> cover_settings(int height) {
    auto settings = media_settings::create();
    settings->set("video-codec", "mjpeg");
    settings->set("video-pixfmt", "PIX_FMT_YUVJ420P");
    settings->set<int>("width", kCoverWidth);
    settings->set<int>("height", height);
    settings->set("video-frame-rate", boost::lexical_cast<std::string>(1.0));
    return settings;
}

cover_art prepare_cover(const std::string& input, const boost::shared_ptr<video_data>& given) {
    cover_art cover;
    if (given) cover.picture = scale_given(given);
    if (!cover.picture) {
        const auto handle = open_media_handle(input);
        cover.picture = media_file::receive_thumbnail(handle, -1, kr_pix_fmt_yuvj420p, kCoverWidth, 0);
    }
    if (!cover.picture) return cover;
    cover.encoder = create_video_encoder("corvane/ffmpeg", cover_settings(cover.picture->height()));
    return cover;
}

void write_cover(const cover_art& cover, media_muxer& muxer) {
    if (!cover.encoder || !cover.picture) return;
    try {
        cover.encoder->send_video(cover.picture);
        while (const auto packet = cover.encoder->receive_packet()) muxer.write_packet(packet, 1);
    } catch (...) {
        // A cover that does not make it leaves the audio as it is.
    }
}

}  // namespace media
}  // namespace corvane
