/*
 * Creates video encoder queues by name. The overloads differ only in where the name and the
 * settings come from; all go through create_impl, which looks the name up in
 * video_encoder_registry.
 */
#include "KrVideoEncoderCreate.h"

#include "KrAudioEncoderCreate.h"
#include "KrEncoderRegistry.h"

namespace corvane {
namespace media {
namespace {

boost::shared_ptr<video_encoder_queue> create_impl(const std::string& name,
                                                   const boost::shared_ptr<media_settings>& settings) {
    return details::create_registered<video_encoder_queue, video_encoder_registry>(name, settings);
}

}  // namespace

boost::shared_ptr<video_encoder_queue> create_video_encoder(const std::string& name,
                                                            boost::shared_ptr<media_settings> settings) {
    // c_str() stops at the first NUL, so "corvane/ppm\0x" finds the same encoder as "corvane/ppm".
    return create_impl(std::string(name.c_str()), settings);
}

boost::shared_ptr<video_encoder_queue> create_video_encoder(const char* name) {
    // A null name is looked up as an empty one, for a std::string must not be built from null.
    return create_impl(name ? name : "", boost::shared_ptr<media_settings>());
}

boost::shared_ptr<video_encoder_queue> create_video_encoder(const char* name,
                                                            boost::shared_ptr<media_settings> settings) {
    return create_impl(name ? name : "", settings);
}

boost::shared_ptr<video_encoder_queue> create_video_encoder(boost::shared_ptr<media_settings> settings) {
    // Checked because the next line dereferences the handle; the other overloads pass an empty one
    // on.
    if (!settings) KR_THROW(errors::invalid_pointer());
    return create_impl(settings->get("video_encoder"), settings);
}

}  // namespace media
}  // namespace corvane
