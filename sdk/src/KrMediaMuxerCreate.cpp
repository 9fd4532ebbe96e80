#include "KrMediaMuxerCreate.h"

#include "KrRawFile.h"
#include "ffmpeg/KrFFSimpleMuxer.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/make_shared.hpp>

namespace corvane {
namespace media {

boost::shared_ptr<media_muxer> media_muxer_creator::create(const std::string& name,
                                                           const std::string& path,
                                                           std::vector<void*> codec_contexts) {
    std::vector<std::string> parts;
    boost::algorithm::split(parts, name, [](char c) { return c == '/'; });
    if (parts.size() >= 2 && parts[0] == "corvane" && parts[1] == "ppm")
        return boost::make_shared<raw_file>(path);
    if (parts.size() >= 2 && parts[0] == "ffmpeg")
        return boost::make_shared<ff_simple_media_muxer>(parts[1], path, std::move(codec_contexts));
    KR_THROW(error_invalid_format());
}

boost::shared_ptr<media_muxer> media_muxer_creator::create(const std::string& name,
                                                           const std::string& path) {
    return create(name, path, std::vector<void*>());
}

}  // namespace media
}  // namespace corvane
