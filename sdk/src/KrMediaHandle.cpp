/*
 * Creates media handles around a shared splitter and gathers what a file information object
 * reports. Stream counts are taken once, in the constructor, while the container description is
 * fetched through the weak handle on each call.
 */
#include "KrMediaHandle.h"

#include "KrDecoderInfo.h"
#include "KrMediaSplitter.h"
#include "KrStreamInfo.h"
#include "KrText.h"

namespace corvane {
namespace media {

std::wstring file_info_general::file_name() const { return utf8_to_wide_or_empty(impl_->file_name()); }

boost::shared_ptr<media_handle> create_media_handle(const boost::shared_ptr<media_splitter>& splitter) {
    return boost::shared_ptr<media_handle>(new media_handle_(splitter));
}

// The early returns leave both counts at 0, so a missing handle, splitter or description looks
// like a file without streams.
media_file_info_impl::media_file_info_impl(boost::shared_ptr<media_handle> handle) : handle_(handle) {
    if (!handle) return;
    const auto splitter = handle->splitter();
    if (!splitter) return;
    const auto general = splitter->file_info();
    if (!general) return;
    const int count = general->streams_count();
    for (int i = 0; i < count; ++i) {
        const auto stream = splitter->get_stream_info(static_cast<unsigned>(i));
        const auto info = stream ? stream->decoder_info() : boost::shared_ptr<decoder_info>();
        // A stream without decoder information is skipped and appears in neither count.
        if (!info) continue;
        switch (info->codec_type()) {
        case 0:
            ++video_streams_;
            break;
        case 1:
            ++audio_streams_;
            break;
        default:
            break;
        }
    }
}

boost::shared_ptr<file_info_general> media_file_info_impl::general() const {
    // The locked pointer keeps the handle alive until this call returns, even if its last owner
    // releases it meanwhile.
    const auto handle = handle_.lock();
    if (!handle) return boost::shared_ptr<file_info_general>();
    const auto splitter = handle->splitter();
    return splitter ? splitter->file_info() : boost::shared_ptr<file_info_general>();
}

}  // namespace media
}  // namespace corvane
