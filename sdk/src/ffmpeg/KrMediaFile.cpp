#include "ffmpeg/KrMediaFile.h"

#include "KrCommonPacket.h"
#include "KrDecoder.h"
#include "KrDecoderInfo.h"
#include "KrErrors.h"
#include "KrLogFile.h"
#include "KrMediaSplitter.h"
#include "KrPictureConvert.h"
#include "KrPullSource.h"
#include "ffmpeg/KrFFInit.h"

#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace corvane {
namespace media {

namespace {

const ffmpeg_initialiser ffmpeg_setup;

constexpr int kBicubic = 4;
// Pictures that fail to decode before one does: a damaged one is passed over, a stream that
// keeps failing gives no picture.
constexpr int kMaxDamagedPictures = 50;

// Calls a request's callback. Whatever the callback throws stays here: it is logged, and the
// callback is not called a second time.
template <class Callback, class Payload>
void deliver(const Callback& callback, media_file::OpenResult result, Payload payload, const char* tag) {
    try {
        callback(result, std::move(payload));
    } catch (const errors::kr_error&) {
        error_log << std::string("[ERROR][") + tag + "] internal exception\n";
    } catch (...) {
        error_log << std::string("[ERROR][") + tag + "] unexpected exception\n";
    }
}

// The state of one open thread: everything it needs, by value.
struct open_request {
    std::string path;
    media_file::open_callback callback;

    void operator()() {
        // Taken out of the thread object so that nothing of the caller's outlives this call.
        const std::string file = std::move(path);
        media_file::open_callback done = std::move(callback);
        if (!done) return;
        boost::shared_ptr<media_handle> handle;
        try {
            handle = open_media_handle(file);
        } catch (...) {
            handle.reset();
        }
        const auto result = handle ? media_file::OpenSuccess : media_file::OpenError;
        deliver(done, result, std::move(handle), "media_file::open");
        done = media_file::open_callback();
    }
};

struct thumbnail_request {
    boost::shared_ptr<media_handle> handle;
    media_file::thumbnail_callback callback;
    int stream_index;
    kr_pixel_format_t pixel_format;
    int width;
    int height;

    void operator()() {
        do_get_thumbnail(std::move(handle), stream_index, pixel_format, width, height, std::move(callback));
    }
};

void log_thumbnail_error(const char* what) {
    error_log << std::string("[ERROR][media_file::receive_thumbnail] ") + what + "\n";
}

// Files longer than a second are sought to their middle, where a picture tells more than the
// (often black) first one. The demuxer seeks to the first key frame at or after the middle;
// when there is none it fails, after having read on to the end of the file, so the file is
// then read from its start instead.
void seek_to_middle(media_splitter& splitter) {
    const auto general = splitter.file_info();
    if (!general) return;
    const int64_t duration = general->duration();
    const int64_t start = general->start_time();
    const AVRational time_base = general->time_base();
    if (time_base.den <= 0 || static_cast<double>(time_base.num) / time_base.den * duration <= 1.0 || start < 0 ||
        duration < 0)
        return;
    // Both are non-negative, so their sum fits the unsigned range.
    const auto middle = static_cast<int64_t>((static_cast<uint64_t>(duration) + static_cast<uint64_t>(start)) / 2);
    try {
        splitter.seek(middle);
    } catch (const errors::kr_error&) {
        try {
            splitter.seek(start);
        } catch (const errors::kr_error&) {
        }
    }
}

// The first picture of the stream from the demuxer's position; empty (with the reason logged)
// when there is none.
boost::shared_ptr<video_data> first_picture(media_splitter& splitter, video_decoder& decoder, int index) {
    int damaged = 0;
    for (;;) {
        boost::shared_ptr<video_data> picture;
        const auto packet = splitter.read_packet();
        if (packet) {
            if (packet->stream_index() != index) continue;
            try {
                picture = decoder.decode(packet);
            } catch (const decoder::decode_error&) {
                if (++damaged < kMaxDamagedPictures) continue;
                log_thumbnail_error("no decodable picture");
                return boost::shared_ptr<video_data>();
            }
            if (!picture) continue;
        } else {
            if (!splitter.is_eof()) continue;
            // A codec that reorders pictures still holds the last ones: a file (or the part
            // after the seek) shorter than that delay has its picture there.
            picture = decoder.decode(boost::shared_ptr<media_packet>());
            if (!picture) {
                log_thumbnail_error("unexpected end of file");
                return picture;
            }
        }
        if (picture->width() == 0 || picture->height() == 0) {
            log_thumbnail_error("invalid video data size");
            return boost::shared_ptr<video_data>();
        }
        if (!picture->data()) {
            if (splitter.is_eof()) {
                log_thumbnail_error("internal error");
                return boost::shared_ptr<video_data>();
            }
            continue;
        }
        return picture;
    }
}

}  // namespace

boost::shared_ptr<media_handle> open_media_handle(const std::string& path) {
    return create_media_handle(create_media_splitter(path.c_str()));
}

boost::shared_ptr<media_handle> open_media_handle(boost::shared_ptr<InputStream> stream, std::string name) {
    return create_media_handle(create_media_splitter(std::move(stream), std::move(name)));
}

void media_file::open(const std::string& path, open_callback callback) {
    boost::thread(open_request{path, std::move(callback)}).detach();
}

boost::shared_ptr<media_file_info> media_file::info(boost::shared_ptr<media_handle> handle) {
    return boost::shared_ptr<media_file_info>(new media_file_info_(std::move(handle)));
}

void media_file::thumbnail(boost::shared_ptr<media_handle> handle, thumbnail_callback callback, int stream_index,
                           kr_pixel_format_t pixel_format, int width, int height) {
    boost::thread(thumbnail_request{std::move(handle), std::move(callback), stream_index, pixel_format, width, height})
        .detach();
}

void do_get_thumbnail(boost::shared_ptr<media_handle> handle, int stream_index, kr_pixel_format_t pixel_format,
                      int width, int height, media_file::thumbnail_callback callback) {
    boost::shared_ptr<video_data> picture;
    if (!handle || !handle->splitter()) {
        error_log << "[ERROR][do_get_thumbnail] invalid media handle\n";
    } else {
        try {
            picture = media_file::receive_thumbnail(handle, stream_index, pixel_format, width, height);
        } catch (const errors::kr_error&) {
            error_log << "[ERROR][do_get_thumbnail] internal exception\n";
        } catch (...) {
            error_log << "[ERROR][do_get_thumbnail] unexpected exception\n";
        }
    }
    // The file closes here when the caller has already let it go.
    handle.reset();
    if (callback) {
        const auto result = picture ? media_file::OpenSuccess : media_file::OpenError;
        deliver(callback, result, std::move(picture), "do_get_thumbnail");
    }
    callback = media_file::thumbnail_callback();
}

boost::shared_ptr<video_data> media_file::receive_thumbnail(boost::shared_ptr<media_handle> handle, int stream_index,
                                                            kr_pixel_format_t pixel_format, int width, int height) {
    const auto splitter = handle ? handle->splitter() : boost::shared_ptr<media_splitter>();
    if (!splitter) KR_THROW(errors::invalid_pointer());

    const int index = kr_find_stream(*splitter, 0, stream_index);
    if (index < 0) {
        log_thumbnail_error("could't find video stream");
        return boost::shared_ptr<video_data>();
    }
    const auto info = boost::dynamic_pointer_cast<video_decoder_info>(
        splitter->get_stream_info(static_cast<unsigned>(index))->decoder_info());
    const auto decoder = info ? create_video_decoder(info.get()) : boost::shared_ptr<video_decoder>();
    if (!decoder) {
        log_thumbnail_error("internal error");
        return boost::shared_ptr<video_data>();
    }

    seek_to_middle(*splitter);
    const auto picture = first_picture(*splitter, *decoder, index);
    if (!picture) return picture;

    const int source_width = picture->width();
    const int source_height = picture->height();
    int target_width = source_width;
    int target_height = source_height;
    // A size given alone keeps the aspect; truncated, never rounded to even values. Integer
    // arithmetic keeps the given side exact (160 stays 160, not 159.99...).
    if (width != 0 && height != 0) {
        if (width > 0 && height > 0) {
            target_width = width;
            target_height = height;
        }
    } else if (width != 0) {
        if (width > 0) {
            target_width = width;
            target_height = static_cast<int>(static_cast<int64_t>(source_height) * width / source_width);
        }
    } else if (height != 0) {
        if (height > 0) {
            target_height = height;
            target_width = static_cast<int>(static_cast<int64_t>(source_width) * height / source_height);
        }
    } else if (pixel_format == kr_pix_fmt_none) {
        return picture;
    }

    // libswscale aborts the process on a format it does not know, rather than failing.
    if (!av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixel_format))) KR_THROW(errors::invalid_argument());
    const auto converter = create_picture_convert(source_width, source_height, picture->pixel_format(), target_width,
                                                  target_height, pixel_format, kBicubic);
    const auto converted = converter->convert(picture);
    if (!converted) log_thumbnail_error("invalid converted frame");
    return converted;
}

}  // namespace media
}  // namespace corvane
