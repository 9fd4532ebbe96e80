#include "KrAudioEncoderCreate.h"

#include "KrEncoderRegistry.h"

#include <boost/algorithm/string/split.hpp>
#include <vector>

namespace corvane {
namespace media {

namespace details {

std::string encoder_part_of_name(const std::string& name) {
    std::vector<std::string> parts;
    boost::algorithm::split(parts, name, [](char c) { return c == '/'; });
    if (parts.empty() || parts[0] != "corvane" || parts.size() < 2) KR_THROW(errors::invalid_operation());
    return parts[1];
}

}  // namespace details

boost::shared_ptr<audio_encoder_queue> create_audio_encoder(const std::string& name, const audio_format* format,
                                                            boost::shared_ptr<media_settings> settings) {
    // The encoder works on its own copy, with the format's keys taking precedence.
    auto own = media_settings::copy(settings);
    own->merge(audio_format_to_settings(format));
    return details::create_registered<audio_encoder_queue, audio_encoder_registry>(name, own);
}

}  // namespace media
}  // namespace corvane
