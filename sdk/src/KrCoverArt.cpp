#include "KrCoverArt.h"

#include "KrPictureConvert.h"
#include "KrLogText.h"
#include "KrTrivialLog.h"
#include "KrVideoEncoderCreate.h"
#include "ffmpeg/KrMediaFile.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>

namespace corvane {
namespace media {
namespace {

const int kCoverWidth = 320;
const int kBicubic = 4;
const int kWarning = 3;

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
    // Printed under the classic locale: lexical_cast prints doubles with the C library's
    // printf, which follows LC_NUMERIC.
    settings->set<double>("video-frame-rate", 1.0);
    return settings;
}

void log_no_cover(const std::string& input) {
    try {
        log_message(kWarning, boost::format("No cover for %1%: %2%") % log_escaped(input) %
                                  log_escaped(boost::current_exception_diagnostic_information(true)));
    } catch (...) {
    }
}

cover_art prepare_cover(const std::string& input, const boost::shared_ptr<video_data>& given) {
    cover_art cover;
    // The cover is an extra: a damaged or odd video (a picture too flat to scale, too tall
    // for MJPEG) must not cost the audio.
    try {
        if (given) cover.picture = scale_given(given);
        if (!cover.picture) {
            const auto handle = open_media_handle(input);
            cover.picture = media_file::receive_thumbnail(handle, -1, kr_pix_fmt_yuvj420p, kCoverWidth, 0);
        }
        if (!cover.picture) return cover;
        cover.encoder = create_video_encoder("corvane/ffmpeg", cover_settings(cover.picture->height()));
        if (!cover.encoder) cover.picture.reset();
    } catch (...) {
        log_no_cover(input);
        return cover_art();
    }
    return cover;
}

bool open_cover(cover_art& cover, const std::string& input) {
    if (!cover.encoder) return false;
    try {
        cover.encoder->open();
        return true;
    } catch (...) {
        log_no_cover(input);
        cover = cover_art();
        return false;
    }
}

void write_cover(const cover_art& cover, media_muxer& muxer) {
    if (!cover.encoder || !cover.picture) return;
    try {
        cover.encoder->send_video(cover.picture);
        while (const auto packet = cover.encoder->receive_packet()) muxer.write_packet(packet, 1);
    } catch (...) {
        // A cover that does not make it leaves the audio as it is.
        log_no_cover("the output");
    }
}

}  // namespace media
}  // namespace corvane
