#pragma once
// Each picture becomes one packet holding a whole Netpbm file: "P<format>\n<W> <H>\n255\n",
// then H rows of 3 x W bytes taken from the picture's first plane. Paired with the raw-file
// muxer ("corvane/ppm"), one picture gives one .ppm file.
#include "KrEncoderQueue.h"
#include "KrMediaSettings.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <vector>

namespace corvane {
namespace media {

// Settings (all optional): "format" (the number after "P", 6), "width", "height" and
// "line_size" (0: the picture's own). The picture must be RGB24.
class ppm_encoder_impl : public video_encoder_queue::Impl {
public:
    ppm_encoder_impl();
    explicit ppm_encoder_impl(const boost::shared_ptr<media_settings>& settings);
    ~ppm_encoder_impl() override;

    void open() override;
    // errors::invalid_argument when the picture is not RGB24 or the configured region does
    // not lie inside it; nothing is queued then. A null picture does nothing.
    void send_video(const boost::shared_ptr<video_data>& picture) override;
    using video_encoder_queue::Impl::send_video;
    boost::shared_ptr<media_packet> receive_packet() override;

    // Bytes of the working buffer (it only grows).
    std::size_t buffer_size() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
    std::deque<boost::shared_ptr<media_packet>> packets_;
    std::int32_t format_ = 6;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t line_size_ = 0;
};

}  // namespace media
}  // namespace corvane
