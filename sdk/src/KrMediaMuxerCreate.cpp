/*
 * Picks the muxer class from the first parts of a slash-separated name and builds it for the given
 * output. The form without codec contexts passes an empty list to the full one, so the name rules
 * stand in one place.
 */
#include "KrMediaMuxerCreate.h"

#include "KrRawFile.h"
#include "ffmpeg/KrFFSimpleMuxer.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/make_shared.hpp>

#include <cerrno>

namespace corvane {
namespace media {

boost::shared_ptr<media_muxer> media_muxer_creator::create(const std::string& name,
                                                           const output_target& output,
                                                           std::vector<void*> codec_contexts) {
    std::vector<std::string> parts;
    // "ffmpeg/mp4" gives "ffmpeg" and "mp4". A bare "ffmpeg" gives one part, fails both size tests
    // and reaches the final throw.
    boost::algorithm::split(parts, name, [](char c) { return c == '/'; });
    if (parts.size() >= 2 && parts[0] == "corvane" && parts[1] == "ppm") {
        // Opened by its path, which a caller with an opener does not want opened.
        if (output.opener) {
            media_muxer::error_create_file e;
            // No system call has failed here, so the errno is attached by hand.
            e << boost::errinfo_errno(EPERM);
            KR_THROW(e);
        }
        return boost::make_shared<raw_file>(output.path);
    }
    if (parts.size() >= 2 && parts[0] == "ffmpeg")
        return boost::make_shared<ff_simple_media_muxer>(parts[1], output, std::move(codec_contexts));
    KR_THROW(error_invalid_format());
}

boost::shared_ptr<media_muxer> media_muxer_creator::create(const std::string& name,
                                                           const output_target& output) {
    return create(name, output, std::vector<void*>());
}

}  // namespace media
}  // namespace corvane
