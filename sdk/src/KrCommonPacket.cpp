/*
 * Carries compressed packets behind a handle that forwards its getters to one implementation
 * object: a view of a shared AVPacket, an owning copy, or a packet filled through a setter. The
 * owning copy reads its source through the getters alone, so one template serves both an Impl and
 * a handle. Its payload comes from the padded C-heap helpers and goes back through kr_free. The
 * writable packet uses its owner's allocate and release functions instead, and these must be in
 * place before set_data takes or copies bytes.
 */
#include "KrCommonPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <cstring>

namespace corvane {
namespace media {

namespace details {

// The result is cleared before the heap is asked, so a refused allocation leaves the caller with
// null and not a stale pointer.
void padded_alloc(unsigned char** destination, std::size_t size, std::size_t extra, void* (*allocate)(std::size_t)) {
    if (!destination) KR_THROW(errors::invalid_pointer());
    *destination = nullptr;
    auto* block = static_cast<unsigned char*>(allocate(size + extra));
    if (!block) KR_THROW(errors::bad_alloc());
    // Just the tail is cleared: with size 10 and extra 64 the block has 74 bytes, and bytes 10 to
    // 73 become zero.
    if (extra) std::memset(block + size, 0, extra);
    *destination = block;
}

void padded_alloc_copy(unsigned char** destination, const void* source, std::size_t size, std::size_t extra,
                       void* (*allocate)(std::size_t)) {
    if (!destination) KR_THROW(errors::invalid_pointer());
    *destination = nullptr;
    // Nothing to copy also means no padding: the caller gets null, not a block of zero bytes.
    if (!source || size == 0) return;
    padded_alloc(destination, size, extra, allocate);
    std::memcpy(*destination, source, size);
}

namespace {
// malloc(0) may give null, which is no failure here.
void* c_heap_alloc(std::size_t n) { return std::malloc(n ? n : 1); }
}  // namespace

void kr_alloc(unsigned char** destination, std::size_t size, std::size_t extra) {
    padded_alloc(destination, size, extra, c_heap_alloc);
}

void kr_alloc_copy(unsigned char** destination, const void* source, std::size_t size, std::size_t extra) {
    padded_alloc_copy(destination, source, size, extra, c_heap_alloc);
}

// Takes the address of the pointer so that it can null it: a second call on the same variable, or
// one on a null, does nothing.
void kr_free(unsigned char** buffer) {
    if (buffer && *buffer) {
        std::free(*buffer);
        *buffer = nullptr;
    }
}

}  // namespace details

// ---- media_packet -----------------------------------------------------------------------

media_packet::media_packet(Impl* impl) : impl_(impl) {}
media_packet::~media_packet() = default;

// The forwards use impl_ unchecked, so a handle must be built over a non-null Impl, which it then
// owns and deletes.
std::int64_t media_packet::pts() const { return impl_->pts(); }
std::int64_t media_packet::dts() const { return impl_->dts(); }
const std::uint8_t* media_packet::data() const { return impl_->data(); }
int media_packet::size() const { return impl_->size(); }
int media_packet::stream_index() const { return impl_->stream_index(); }
int media_packet::flags() const { return impl_->flags(); }
int media_packet::duration() const { return impl_->duration(); }
std::int64_t media_packet::pos() const { return impl_->pos(); }
int media_packet::media_type() const { return impl_->media_type(); }
bool media_packet::is_valid() const { return impl_->is_valid(); }
boost::shared_ptr<media_packet> media_packet::clone() const { return impl_->clone(); }
AVRational media_packet::time_base() const { return impl_->time_base(); }
AVRational media_packet::frame_rate() const { return impl_->frame_rate(); }

// Passing this picks the Impl overload of common_media_packet, so the copy is made through the
// virtual getters of whichever implementation is being cloned.
boost::shared_ptr<media_packet> media_packet::Impl::clone() const {
    return boost::make_shared<common_media_packet>(this);
}

// ---- over FFmpeg ------------------------------------------------------------------------

ff_media_packet_impl::ff_media_packet_impl(boost::shared_ptr<AVPacket> packet, int media_type,
                                           AVRational time_base, AVRational frame_rate)
    : packet_(std::move(packet)), media_type_(media_type), time_base_(time_base), frame_rate_(frame_rate) {
    // The member is tested, not the parameter, which is empty after the move. The getters rely on
    // this check and dereference packet_ freely.
    if (!packet_) KR_THROW(errors::invalid_pointer());
}

// The shorter constructors hand on to the full one; media type -1 and ratios of 0/1 stand for
// values that were not given.
ff_media_packet::ff_media_packet(boost::shared_ptr<AVPacket> packet)
    : ff_media_packet(std::move(packet), -1, AVRational{0, 1}, AVRational{0, 1}) {}

ff_media_packet::ff_media_packet(boost::shared_ptr<AVPacket> packet, int media_type)
    : ff_media_packet(std::move(packet), media_type, AVRational{0, 1}, AVRational{0, 1}) {}

ff_media_packet::ff_media_packet(boost::shared_ptr<AVPacket> packet, int media_type, AVRational time_base)
    : ff_media_packet(std::move(packet), media_type, time_base, AVRational{0, 1}) {}

ff_media_packet::ff_media_packet(boost::shared_ptr<AVPacket> packet, int media_type, AVRational time_base,
                                 AVRational frame_rate)
    : media_packet(new ff_media_packet_impl(std::move(packet), media_type, time_base, frame_rate)) {}

// ---- owning copy ------------------------------------------------------------------------

template <class Source>
common_media_packet_impl<Source>::common_media_packet_impl(const Source* source) {
    if (!source) KR_THROW(errors::invalid_pointer());
    // Decoders may read past the payload: the copy carries FFmpeg's zeroed padding.
    const int size = source->size();
    // A negative size becomes 0 before the cast, which would otherwise turn -1 into the largest
    // size_t. For a size of 0 data_ stays null.
    details::kr_alloc_copy(&data_, source->data(), size > 0 ? static_cast<std::size_t>(size) : 0,
                           AV_INPUT_BUFFER_PADDING_SIZE);
    size_ = size;
    pts_ = source->pts();
    dts_ = source->dts();
    stream_index_ = source->stream_index();
    flags_ = source->flags();
    duration_ = source->duration();
    pos_ = source->pos();
    media_type_ = source->media_type();
    is_valid_ = source->is_valid();
    time_base_ = source->time_base();
    frame_rate_ = source->frame_rate();
}

template <class Source>
common_media_packet_impl<Source>::~common_media_packet_impl() {
    is_valid_ = false;
    // Must stay the counterpart of kr_alloc_copy: the block is from malloc, so delete would not
    // fit it.
    details::kr_free(&data_);
}

// The template's bodies are in this source file, so both supported sources are instantiated here
// for users that see just the header.
template class common_media_packet_impl<media_packet::Impl>;
template class common_media_packet_impl<media_packet>;

common_media_packet::common_media_packet(const media_packet::Impl* source)
    : media_packet(new common_media_packet_impl<media_packet::Impl>(source)) {}

common_media_packet::common_media_packet(const media_packet* source)
    : media_packet(new common_media_packet_impl<media_packet>(source)) {}

// ---- writable ---------------------------------------------------------------------------

common_media_packet2_impl::common_media_packet2_impl() = default;

// The payload, its size, the flags and the frame rate keep their values, so a packet that is used
// again needs those set anew.
void common_media_packet2_impl::reset() {
    pts_ = 0;
    dts_ = 0;
    stream_index_ = 0;
    duration_ = 0;
    pos_ = 0;
    media_type_ = -1;
    time_base_ = AVRational{0, 1};
}

// Wraps the bytes in a shared pointer whose deleter carries out the ownership mode, then stores it
// through set_buffer. When a mode throws, the packet still has its previous payload.
void common_media_packet2_impl::setter::set_data(std::uint8_t* data, std::size_t size, kr_own_buffer_t ownership) {
    boost::shared_ptr<std::uint8_t> buffer;
    switch (ownership) {
    case kr_borrow_buffer:
        // The empty deleter leaves the bytes with the caller, who must keep them alive as long as
        // a reference to this buffer exists.
        buffer.reset(data, [](std::uint8_t*) {});
        break;
    case kr_take_buffer: {
        // Without a release function the bytes could never be freed.
        if (!packet_->release) KR_THROW(errors::invalid_operation());
        // The deleter holds its own copy of the function, so the buffer can outlive the packet or
        // a later change of its release member.
        release_function release = packet_->release;
        buffer.reset(data, [release](std::uint8_t* p) { release(&p); });
        break;
    }
    case kr_copy_buffer: {
        if (!packet_->allocate) KR_THROW(errors::invalid_operation());
        if (!packet_->release) KR_THROW(errors::invalid_operation());
        std::uint8_t* copy = nullptr;
        // A size of 0 allocates nothing and copy stays null, but the deleter still runs on it
        // later, so release must accept a pointer to null. With null data and a size above 0 the
        // block keeps whatever allocate left in it.
        if (size != 0) {
            copy = packet_->allocate(size);
            if (!copy) KR_THROW(errors::bad_alloc());
            if (data) std::memcpy(copy, data, size);
        }
        release_function release = packet_->release;
        // If the shared pointer cannot allocate its own count, it calls the deleter on copy, so
        // the block does not leak.
        buffer.reset(copy, [release](std::uint8_t* p) { release(&p); });
        break;
    }
    // An unknown mode leaves the current payload as it was.
    default:
        return;
    }
    set_buffer(buffer, size);
}

void common_media_packet2_impl::setter::set_buffer(boost::shared_ptr<std::uint8_t> buffer, std::size_t size) {
    // Replacing the pointer drops this packet's reference to the old buffer, whose deleter runs if
    // no one else holds it.
    packet_->data_ = std::move(buffer);
    packet_->size_ = static_cast<int>(size);
}

}  // namespace media
}  // namespace corvane
