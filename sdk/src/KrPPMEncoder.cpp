/*
 * Turns an RGB24 picture, or its top left region, into one packet with a text header followed by
 * tightly packed rows. send_video checks the region, builds the file in a reused buffer and queues
 * a copy, which receive_packet later takes from the queue. All checks come before the buffer is
 * touched, so a refused picture leaves the queue as it was.
 */
#include "KrPPMEncoder.h"

#include "KrEncoderRegistry.h"
#include "KrWritablePacket.h"
#include "ffmpeg/KrFFEncoderParts.h"

#include <boost/make_shared.hpp>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

namespace corvane {
namespace media {
namespace {

// Constructed during static initialization, which ties the encoder type to its name without a call
// from elsewhere.
const encoder_registrar<video_encoder_registry, ppm_encoder_impl> registration("ppm");

// a * b, or false when it does not fit.
bool multiply(std::size_t a, std::size_t b, std::size_t& result) {
    // Dividing the limit tests the product without computing it, and the zero test keeps the
    // division valid.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
    result = a * b;
    return true;
}

}  // namespace

ppm_encoder_impl::ppm_encoder_impl() = default;

ppm_encoder_impl::ppm_encoder_impl(const boost::shared_ptr<media_settings>& settings) {
    if (!settings) return;
    // Text that is not an integer throws out of the constructor.
    format_ = settings->get_int("format", 6);
    width_ = settings->get_int("width", 0);
    height_ = settings->get_int("height", 0);
    line_size_ = settings->get_int("line_size", 0);
}

ppm_encoder_impl::~ppm_encoder_impl() = default;

void ppm_encoder_impl::open() {}

void ppm_encoder_impl::send_video(const boost::shared_ptr<video_data>& picture) {
    if (!picture) return;
    // The rows are read as 3 bytes per pixel from the first plane, so the region must be an
    // RGB24 picture's and lie wholly inside it.
    if (picture->pixel_format() != kr_pix_fmt_rgb24) KR_THROW(errors::invalid_argument());
    // Held in 64 bits so that 3 * w cannot overflow in the check below. A negative setting is not
    // replaced by the picture's own value and is refused there.
    const std::int64_t w = width_ ? width_ : picture->width();
    const std::int64_t h = height_ ? height_ : picture->height();
    const std::int64_t stride = line_size_ ? line_size_ : picture->line_size(0);
    const std::uint8_t* source = picture->data();
    if (w <= 0 || h <= 0 || w > picture->width() || h > picture->height() || stride < 3 * w || !source)
        KR_THROW(errors::invalid_argument());
    // A longer configured stride would carry the later rows past the picture's own lines.
    if (line_size_ && line_size_ > picture->line_size(0)) KR_THROW(errors::invalid_argument());

    const std::string header = "P" + std::to_string(format_) + "\n" + std::to_string(w) + " " +
                               std::to_string(h) + "\n255\n";
    std::size_t row = 0;
    std::size_t pixels = 0;
    std::size_t total = 0;
    // The header counts towards the limit too, so the whole packet size fits in an int.
    if (!multiply(3, static_cast<std::size_t>(w), row) || !multiply(row, static_cast<std::size_t>(h), pixels) ||
        pixels > static_cast<std::size_t>(INT_MAX) - header.size())
        KR_THROW(errors::invalid_argument());
    total = header.size() + pixels;

    // A smaller picture leaves old bytes behind its own, which is why total, not the buffer's
    // size, goes to the packet.
    if (buffer_.size() < total) buffer_.resize(total, 0);
    std::memcpy(buffer_.data(), header.data(), header.size());
    // Drops the padding at the end of source lines. For a 2 x 2 region with a stride of 16, rows
    // start at source bytes 0 and 16 and land at 11 and 17, after an 11-byte header, for a total
    // of 23.
    for (std::size_t r = 0; r < static_cast<std::size_t>(h); ++r)
        std::memcpy(buffer_.data() + header.size() + r * row, source + r * static_cast<std::size_t>(stride), row);

    auto packet = boost::make_shared<heap_media_packet>();
    // Copied because the next picture overwrites the buffer while this packet may still be queued.
    packet->properties()->set_data(buffer_.data(), total, kr_copy_buffer);
    packet->properties()->set_media_type(0);
    packets_.push_back(packet);
}

boost::shared_ptr<media_packet> ppm_encoder_impl::receive_packet() { return details::take_oldest(packets_); }

}  // namespace media
}  // namespace corvane
