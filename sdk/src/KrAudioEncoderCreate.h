#pragma once
// Audio encoders by name: "corvane/<encoder>", the encoder part looked up in the audio-encoder
// registry ("ffmpeg").
#include "KrEncoderQueue.h"
#include "KrFormats.h"
#include "KrMediaSettings.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

#include <string>

namespace corvane {
namespace media {

// format: the blocks that will be sent (the decoded track's format); its four "audio-" keys
// replace the settings' own in the encoder's private copy. settings may be empty and is
// never changed. errors::invalid_operation for a name that is not "corvane/<something>"; an
// empty handle for an encoder part that is not registered; the encoder's construction
// errors pass through.
boost::shared_ptr<audio_encoder_queue> create_audio_encoder(const std::string& name, const audio_format* format,
                                                            boost::shared_ptr<media_settings> settings);

namespace details {
// The name split at every '/', empty pieces kept; errors::invalid_operation unless the first
// piece is exactly "corvane" and a second one exists. Returns the second piece.
std::string encoder_part_of_name(const std::string& name);

// The registry's encoder for the name's encoder part, in a handle of its own; empty when
// the part is not registered.
template <class Handle, class Registry>
boost::shared_ptr<Handle> create_registered(const std::string& name, const boost::shared_ptr<media_settings>& settings) {
    using factory = encoder_factory<Handle, typename Handle::Impl, media_settings>;
    std::unique_ptr<typename Handle::Impl> impl(Registry::instance().create(encoder_part_of_name(name), settings));
    if (!impl) return {};
    auto handle = boost::make_shared<typename factory::concrete_encoder>(impl.get());
    impl.release();
    return handle;
}
}  // namespace details

}  // namespace media
}  // namespace corvane
