/*
 * Stores PCM blocks and queues them, so samples pushed in blocks of one length can be popped in
 * another. An audio_data forwards to an implementation that holds the bytes, their layout and who
 * frees them. The buffer implementations copy pushed bytes into byte_queue lists and build a new
 * block for a pop, which then owns its memory. Interleaved samples run through one queue, planar
 * samples through one queue per channel with a shared sample counter. A block's layout has to be
 * set before its bytes, since the sample count follows from both. Nothing here locks, so threads
 * sharing a buffer must take turns.
 */
#include "KrAudioData.h"

#include "KrDecoderInfo.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <boost/make_shared.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace corvane {
namespace media {

namespace {

// Bytes of one sample frame; 0 for an unknown sample format, never negative.
std::int64_t frame_bytes(kr_sample_format_t format, int channels) {
    // 16 bits and 2 channels give 16 / 8 * 2 = 4. A negative channel count would make the product
    // negative and ends as 0.
    const std::int64_t align = static_cast<std::int64_t>(bits_per_sample(format) / 8) * channels;
    return align > 0 ? align : 0;
}

// Size and plane length of n samples of a planar format laid out with alignment 1;
// a negative size when FFmpeg refuses the layout.
int planar_layout(const audio_format& format, int samples, int* line_size) {
    // Two channels of 100 float samples give a line_size of 400 and a result of 800. FFmpeg also
    // refuses zero samples or zero channels, so callers deal with empty blocks first and may
    // divide by the channel count afterwards. The cast needs kr_sample_format_t to use FFmpeg's
    // numbering.
    return av_samples_get_buffer_size(line_size, format.channels(), samples,
                                      static_cast<AVSampleFormat>(format.sample_format()), 1);
}

}  // namespace

// ---- audio_data -------------------------------------------------------------------------

audio_data::audio_data(Impl* impl) : impl_(impl) {}
audio_data::~audio_data() = default;

void audio_data::reset_impl(Impl* impl) { impl_.reset(impl); }

const std::uint8_t* audio_data::data() const { return impl_->data(); }
std::uint8_t* audio_data::sample_ptr(int channel, int frame) const { return impl_->sample_ptr(channel, frame); }
int audio_data::size() const { return impl_->size(); }
std::int64_t audio_data::block_align() const { return impl_->block_align(); }
int audio_data::sample_count() const { return impl_->sample_count(); }
kr_sample_format_t audio_data::sample_format() const { return impl_->sample_format(); }
std::uint64_t audio_data::channel_layout() const { return impl_->channel_layout(); }
int audio_data::channels() const { return impl_->channels(); }
int audio_data::bits_per_sample() const { return impl_->bits_per_sample(); }
std::uint8_t* audio_data::writable_data() const { return impl_->writable_data(); }
void audio_data::commit() const { impl_->commit(); }

std::uint8_t* audio_data::Impl::sample_ptr(int channel, int frame) {
    // Interleaved addressing: with 16-bit stereo, channel 1 of frame 10 lies at 10 * 4 + 1 * 2 =
    // 42 bytes.
    return const_cast<std::uint8_t*>(data()) + frame * block_align() + channel * (bits_per_sample() / 8);
}

// ---- audio_data_common_impl -------------------------------------------------------------

audio_data_common_impl::audio_data_common_impl() = default;

audio_data_common_impl::audio_data_common_impl(kr_sample_format_t sample_format, int channels,
                                               std::uint64_t channel_layout)
    : sample_format_(sample_format),
      channel_layout_(channel_layout),
      channels_(channels),
      bits_per_sample_(media::bits_per_sample(sample_format)),
      block_align_(frame_bytes(sample_format, channels)) {}

audio_data_common_impl::audio_data_common_impl(const audio_format* format, const void* data, std::size_t size,
                                               kr_own_buffer_t kind) {
    // Thrown before set_data runs, so a buffer passed with kr_take_buffer still belongs to the
    // caller.
    if (!format) KR_THROW(errors::invalid_pointer());
    sample_format_ = format->sample_format();
    channel_layout_ = format->channel_layout();
    channels_ = format->channels();
    bits_per_sample_ = media::bits_per_sample(sample_format_);
    // Has to be set before set_data, whose recount divides by it. A negative value becomes 0 and
    // then counts no samples.
    block_align_ = std::max<std::int64_t>(format->block_align(), 0);
    set_data(data, size, kind);
}

audio_data_common_impl::~audio_data_common_impl() { release(); }

std::int64_t audio_data_common_impl::block_align() const {
    // Worked out from sample size and channels, while recount divides by the stored block_align_,
    // which may come from the format.
    return static_cast<std::int64_t>(bits_per_sample_ / 8) * channels_;
}

// Leaves size_ and capacity_ as they were; set_data and reserve put the new values in afterwards.
void audio_data_common_impl::release() {
    if (owns_) delete[] data_;
    data_ = nullptr;
    owns_ = false;
}

void audio_data_common_impl::recount() {
    // A block whose format has no frame size holds no whole samples.
    sample_count_ = block_align_ > 0 ? static_cast<int>(capacity_ / static_cast<std::uint64_t>(block_align_)) : 0;
}

// The old bytes go away only when the new ones are settled, and the sample count is derived last
// from the capacity: 10 bytes at 4 per frame count as 2 samples.
void audio_data_common_impl::set_data(const void* data, std::size_t size, kr_own_buffer_t kind) {
    switch (kind) {
    case kr_copy_buffer: {
        // Allocating and copying before release lets the source lie inside the current buffer, and
        // a failed allocation leaves the block unchanged. With null data and a size, the new bytes
        // stay uninitialized for the caller to fill.
        std::uint8_t* bytes = size ? new std::uint8_t[size] : nullptr;
        if (data && size) std::memcpy(bytes, data, size);
        release();
        data_ = bytes;
        owns_ = true;
        break;
    }
    case kr_borrow_buffer:
    case kr_take_buffer:
        // Passing the pointer already held must not free it; then only size and ownership change.
        // Borrowing a pointer the block owned hands the duty to delete it back to the caller.
        if (data_ != data) release();
        data_ = static_cast<std::uint8_t*>(const_cast<void*>(data));
        // A taken buffer must come from new std::uint8_t[], because release uses delete[].
        owns_ = kind == kr_take_buffer;
        break;
    default:
        recount();
        return;
    }
    capacity_ = size;
    size_ = static_cast<int>(size);
    recount();
}

// Bytes beyond size_ are not carried over. Growing a borrowed block leaves the borrowed memory
// alone and switches to an owned copy, so pointers fetched earlier no longer refer to this block.
// size_ and sample_count_ stay as they are; set_data with a kind outside 0..2 recounts from the
// new capacity.
void audio_data_common_impl::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto* bytes = new std::uint8_t[n];
    if (data_ && size_ > 0) std::memcpy(bytes, data_, static_cast<std::size_t>(size_));
    release();
    data_ = bytes;
    owns_ = true;
    capacity_ = n;
}

// ---- audio_data_common ------------------------------------------------------------------

audio_data_common::audio_data_common() : audio_data(new audio_data_common_impl()) {}

audio_data_common::audio_data_common(const audio_format* format, const void* data, std::size_t size,
                                     kr_own_buffer_t kind)
    : audio_data(new audio_data_common_impl(format, data, size, kind)) {}

// The base starts without an implementation so that info can be checked before it is dereferenced.
audio_data_common::audio_data_common(const audio_decoder_info* info) : audio_data(nullptr) {
    if (!info) KR_THROW(errors::invalid_pointer());
    reset_impl(new audio_data_common_impl(info->sample_format(), info->channels(), info->channel_layout()));
}

audio_data_common::audio_data_common(const audio_format* format) : audio_data(nullptr) {
    if (!format) KR_THROW(errors::invalid_pointer());
    reset_impl(new audio_data_common_impl(format->sample_format(), format->channels(), format->channel_layout()));
}

audio_data_common_impl* audio_data_common::common_impl() const {
    return dynamic_cast<audio_data_common_impl*>(impl());
}

// ---- byte_queue -------------------------------------------------------------------------

namespace details {

// A linked block has at least one unread byte: push ignores empty input and pop unlinks a block
// once it is used up. read is the offset of the next unread byte. The bytes come from malloc and
// the node from new, so they are freed differently.
struct byte_queue::block {
    std::uint8_t* bytes;
    std::size_t read;
    std::size_t remaining;
    block* next;
};

byte_queue::~byte_queue() {
    while (head_) {
        block* next = head_->next;
        std::free(head_->bytes);
        delete head_;
        head_ = next;
    }
}

void byte_queue::push(const void* bytes, std::size_t size) {
    if (!bytes || size == 0) return;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, bytes, size);
    // The nothrow form gives a chance to free the copy before throwing. Both failures happen
    // before linking, which leaves the queue as it was.
    block* node = new (std::nothrow) block{copy, 0, size, nullptr};
    if (!node) {
        std::free(copy);
        throw std::bad_alloc();
    }
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
    total_ += size;
}

// One call can span several blocks. With blocks of 6 and 4 bytes, a pop of 8 takes the first whole
// and 2 bytes of the second, leaving read = 2, remaining = 2 and a total of 2.
std::size_t byte_queue::pop(void* destination, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t copied = 0;
    while (copied < size && head_) {
        const std::size_t n = std::min(head_->remaining, size - copied);
        std::memcpy(out + copied, head_->bytes + head_->read, n);
        head_->read += n;
        head_->remaining -= n;
        copied += n;
        total_ -= n;
        if (head_->remaining == 0) {
            block* next = head_->next;
            std::free(head_->bytes);
            delete head_;
            head_ = next;
            // Otherwise the next push would link its node to the one just deleted.
            if (!head_) tail_ = nullptr;
            --count_;
        }
    }
    return copied;
}

std::size_t byte_queue::block_count() const { return count_; }

}  // namespace details

// ---- audio_buffer -----------------------------------------------------------------------

audio_buffer::audio_buffer(Impl* impl) : impl_(impl) {}
audio_buffer::~audio_buffer() = default;

void audio_buffer::push_back(const audio_data* data) { impl_->push_back(data); }
boost::shared_ptr<audio_data> audio_buffer::pop(int n) { return impl_->pop(n); }
void audio_buffer::push_back_raw(const void* bytes, std::size_t size) { impl_->push_back_raw(bytes, size); }
boost::shared_ptr<audio_format> audio_buffer::format() const { return impl_->format(); }
int audio_buffer::sample_count() const { return impl_->sample_count(); }

// ---- same-format buffer -----------------------------------------------------------------

audio_buffer_same_format_impl::audio_buffer_same_format_impl(const audio_format* format) {
    if (!format) KR_THROW(errors::invalid_pointer());
    format_ = create_audio_format(format);
}

void audio_buffer_same_format_impl::push_back(const audio_data* data) {
    if (!data) KR_THROW(errors::invalid_pointer());
    // A block carries no sample rate, so a different rate is not noticed here.
    if (data->channels() != format_->channels() || data->sample_format() != format_->sample_format() ||
        data->channel_layout() != format_->channel_layout())
        KR_THROW(audio_buffer::invalid_format());
    if (data->size() > 0) queue_.push(data->data(), static_cast<std::size_t>(data->size()));
}

// Bytes go in without a format or frame check. A frame cut off at the end is completed by the next
// push, and sample_count leaves it out until then.
void audio_buffer_same_format_impl::push_back_raw(const void* bytes, std::size_t size) {
    queue_.push(bytes, size);
}

boost::shared_ptr<audio_data> audio_buffer_same_format_impl::pop(int n) {
    // A negative value cast to unsigned would become huge and drain the queue; 0 makes a
    // non-negative n yield an empty block.
    const std::int64_t align = std::max<std::int64_t>(format_->block_align(), 0);
    // A negative count takes everything, as the planar buffer does.
    const std::uint64_t wanted = n < 0 ? queue_.total() : static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(align);
    // At 4 bytes per frame with 20 bytes queued, pop(2) takes 8 bytes and pop(9) takes the 20
    // there are instead of 36.
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, queue_.total()));
    std::unique_ptr<std::uint8_t[]> destination(bytes ? new std::uint8_t[bytes] : nullptr);
    const std::size_t copied = queue_.pop(destination.get(), bytes);
    // The block adopts the array. destination lets go only after construction, so an exception in
    // between still frees the bytes.
    auto block = boost::make_shared<audio_data_common>(format_.get(), destination.get(), copied, kr_take_buffer);
    destination.release();
    return block;
}

int audio_buffer_same_format_impl::sample_count() {
    const std::int64_t align = format_->block_align();
    if (align <= 0) return 0;
    return static_cast<int>(queue_.total() / static_cast<std::uint64_t>(align));
}

// ---- planar buffer ----------------------------------------------------------------------

audio_buffer_planar_impl::audio_buffer_planar_impl(const audio_format* format) {
    if (!format) KR_THROW(errors::invalid_pointer());
    // The plane arithmetic below is only sound for planar layouts.
    if (!is_planar(format->sample_format())) KR_THROW(audio_buffer::invalid_format());
    format_ = format->clone();
    // One queue per plane; the clamp keeps a negative channel count from turning into a huge array
    // size.
    queues_.reset(new details::byte_queue[static_cast<std::size_t>(std::max(format_->channels(), 0))]);
}

// Unlike the interleaved buffer, this one ignores a null block. It compares no format fields, only
// the byte size the format implies for the block's sample count.
void audio_buffer_planar_impl::push_back(const audio_data* data) {
    if (!data) return;
    const int samples = data->sample_count();
    // A block without samples (a decoder that produced nothing yet) queues nothing.
    if (samples == 0 && data->size() == 0) return;
    const int channels = format_->channels();
    int line_size = 0;
    const int expected = planar_layout(*format_, samples, &line_size);
    // Planes must be packed without padding. Bytes short of a single frame count as 0 samples,
    // which FFmpeg refuses, so they end here too.
    if (expected < 0 || expected != data->size()) KR_THROW(errors::unexpected());
    const std::size_t plane_bytes =
        static_cast<std::size_t>(samples) * static_cast<std::size_t>(format_->block_align() / channels);
    // With alignment 1 the planes follow each other directly, so plane i starts at i * line_size.
    for (int i = 0; i < channels; ++i) queues_[i].push(data->data() + static_cast<std::size_t>(i) * line_size, plane_bytes);
    samples_ += static_cast<std::uint64_t>(samples);
}

void audio_buffer_planar_impl::push_back_raw(const void* bytes, std::size_t size) {
    // The size must be a whole number of frames: 10 bytes of 16-bit stereo make 2 samples, which
    // need 8 bytes, so push_back throws.
    if (!bytes || size == 0) return;
    // push_back copies the bytes into the queues, so the block may borrow them.
    const audio_data_common block(format_.get(), bytes, size, kr_borrow_buffer);
    push_back(&block);
}

boost::shared_ptr<audio_data> audio_buffer_planar_impl::pop(int n) {
    // A negative n sign-extends to a huge unsigned value, so the minimum picks everything queued.
    const std::uint64_t k64 = std::min<std::uint64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)), samples_);
    const int k = static_cast<int>(std::min<std::uint64_t>(k64, INT_MAX));
    // Returned early because planar_layout fails for zero samples.
    if (k == 0) return boost::make_shared<audio_data_common>(format_.get(), nullptr, 0, kr_take_buffer);
    int line_size = 0;
    const int size = planar_layout(*format_, k, &line_size);
    if (size <= 0) KR_THROW(errors::unexpected());
    std::unique_ptr<std::uint8_t[]> destination(new std::uint8_t[static_cast<std::size_t>(size)]);
    const std::size_t plane_bytes =
        static_cast<std::size_t>(k) * static_cast<std::size_t>(format_->block_align() / format_->channels());
    // The same byte count leaves each queue, which keeps the channels aligned with one another and
    // with samples_.
    for (int i = 0; i < format_->channels(); ++i)
        queues_[i].pop(destination.get() + static_cast<std::size_t>(i) * line_size, plane_bytes);
    samples_ -= static_cast<std::uint64_t>(k);
    auto block = boost::make_shared<audio_data_common>(format_.get(), destination.get(),
                                                       static_cast<std::size_t>(size), kr_take_buffer);
    destination.release();
    return block;
}

int audio_buffer_planar_impl::sample_count() { return static_cast<int>(samples_); }

// ---- factories --------------------------------------------------------------------------

audio_buffer::Impl* create_audio_buffer_impl(const audio_format* format) {
    if (!format) return nullptr;
    if (is_planar(format->sample_format())) return new audio_buffer_planar_impl(format);
    return new audio_buffer_same_format_impl(format);
}

// Despite the class name, a planar format gets the planar implementation here.
audio_buffer_same_format::audio_buffer_same_format(const audio_format* format)
    : audio_buffer(create_audio_buffer_impl(format)) {}

boost::shared_ptr<audio_buffer> create_audio_buffer(int kind, const audio_format* format) {
    if (kind != 0) return boost::shared_ptr<audio_buffer>();
    return boost::make_shared<audio_buffer_same_format>(format);
}

}  // namespace media
}  // namespace corvane
