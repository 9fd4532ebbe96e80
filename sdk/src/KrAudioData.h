#pragma once
// Blocks of PCM samples (audio_data) and the FIFOs that hand them out in blocks of a
// requested number of samples (audio_buffer).
#include "KrErrors.h"
#include "KrFormats.h"
#include "KrInterface.h"
#include "KrOwnBuffer.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvane {
namespace media {

class audio_decoder_info;

class audio_data : public interface_base {
public:
    class Impl;

    explicit audio_data(Impl* impl = nullptr);
    virtual ~audio_data();
    audio_data(const audio_data&) = delete;
    audio_data& operator=(const audio_data&) = delete;

    // Deletes the current implementation and keeps the new one.
    void reset_impl(Impl* impl);

    const std::uint8_t* data() const;
    std::uint8_t* sample_ptr(int channel, int frame) const;
    int size() const;
    std::int64_t block_align() const;
    int sample_count() const;
    kr_sample_format_t sample_format() const;
    std::uint64_t channel_layout() const;
    int channels() const;
    int bits_per_sample() const;
    std::uint8_t* writable_data() const;
    void commit() const;

protected:
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class audio_data::Impl : public impl_base {
public:
    virtual const std::uint8_t* data() const = 0;
    // data + frame * block_align + channel * bytes per sample.
    virtual std::uint8_t* sample_ptr(int channel, int frame);
    virtual int size() const = 0;
    virtual std::int64_t block_align() const = 0;
    virtual int sample_count() const = 0;
    virtual kr_sample_format_t sample_format() const = 0;
    virtual std::uint64_t channel_layout() const = 0;
    virtual int channels() const = 0;
    virtual int bits_per_sample() const = 0;
    virtual std::uint8_t* writable_data() = 0;
    virtual void commit() = 0;
};

class audio_data_common_impl : public audio_data::Impl {
public:
    audio_data_common_impl();
    // An empty block in the described layout.
    audio_data_common_impl(kr_sample_format_t sample_format, int channels, std::uint64_t channel_layout);
    audio_data_common_impl(const audio_format* format, const void* data, std::size_t size, kr_own_buffer_t kind);
    ~audio_data_common_impl() override;

    const std::uint8_t* data() const override { return data_; }
    int size() const override { return size_; }
    std::int64_t block_align() const override;
    int sample_count() const override { return sample_count_; }
    kr_sample_format_t sample_format() const override { return sample_format_; }
    std::uint64_t channel_layout() const override { return channel_layout_; }
    int channels() const override { return channels_; }
    int bits_per_sample() const override { return bits_per_sample_; }
    std::uint8_t* writable_data() override { return data_; }
    void commit() override {}

    // Replaces the bytes (kinds 0..2); any other kind only recomputes sample_count.
    void set_data(const void* data, std::size_t size, kr_own_buffer_t kind);
    // Grows the capacity to n bytes, keeping the bytes held.
    void reserve(std::size_t n);
    std::uint64_t capacity() const { return capacity_; }

private:
    void release();
    void recount();

    std::uint8_t* data_ = nullptr;
    std::uint64_t capacity_ = 0;
    int size_ = 0;
    bool owns_ = false;
    int sample_count_ = 0;
    kr_sample_format_t sample_format_ = kr_sample_fmt_none;
    std::uint64_t channel_layout_ = 0;
    int channels_ = 0;
    int bits_per_sample_ = 0;
    std::int64_t block_align_ = 0;
};

class audio_data_common : public audio_data {
public:
    audio_data_common();
    audio_data_common(const audio_format* format, const void* data, std::size_t size, kr_own_buffer_t kind);
    // An empty block in the layout a decoder description gives. The bytes per frame follow
    // from the sample format and channel count (codecs such as AAC report no block align).
    explicit audio_data_common(const audio_decoder_info* info);
    // An empty block in the given format.
    explicit audio_data_common(const audio_format* format);

    // The implementation, for writers that fill or resize the block; null after reset_impl
    // with another kind.
    audio_data_common_impl* common_impl() const;
};

class audio_buffer : public interface_base {
public:
    class Impl;
    struct invalid_format : virtual errors::error {
        invalid_format() : errors::kr_error("Invalid audio format") {}
    };

    explicit audio_buffer(Impl* impl);
    virtual ~audio_buffer();
    audio_buffer(const audio_buffer&) = delete;
    audio_buffer& operator=(const audio_buffer&) = delete;

    void push_back(const audio_data* data);
    // Up to n samples per channel; fewer (or an empty block) when fewer are queued.
    boost::shared_ptr<audio_data> pop(int n);
    void push_back_raw(const void* bytes, std::size_t size);
    boost::shared_ptr<audio_format> format() const;
    int sample_count() const;

protected:
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class audio_buffer::Impl : public impl_base {
public:
    virtual void push_back(const audio_data* data) = 0;
    virtual boost::shared_ptr<audio_data> pop(int n) = 0;
    virtual void push_back_raw(const void* bytes, std::size_t size) = 0;
    virtual boost::shared_ptr<audio_format> format() = 0;
    virtual int sample_count() = 0;
};

namespace details {
// A FIFO of byte blocks: each push copies once, each pop copies once and frees used blocks.
class byte_queue {
public:
    byte_queue() = default;
    ~byte_queue();
    byte_queue(const byte_queue&) = delete;
    byte_queue& operator=(const byte_queue&) = delete;

    void push(const void* bytes, std::size_t size);
    // Copies up to size bytes into destination; returns the bytes copied.
    std::size_t pop(void* destination, std::size_t size);
    std::uint64_t total() const { return total_; }
    std::size_t block_count() const;

private:
    struct block;
    std::uint64_t total_ = 0;
    block* head_ = nullptr;
    block* tail_ = nullptr;
    std::size_t count_ = 0;
};
}  // namespace details

// Interleaved (and any non-planar) formats.
class audio_buffer_same_format_impl : public audio_buffer::Impl {
public:
    explicit audio_buffer_same_format_impl(const audio_format* format);
    void push_back(const audio_data* data) override;
    boost::shared_ptr<audio_data> pop(int n) override;
    void push_back_raw(const void* bytes, std::size_t size) override;
    boost::shared_ptr<audio_format> format() override { return format_; }
    int sample_count() override;

private:
    details::byte_queue queue_;
    boost::shared_ptr<audio_format> format_;
};

// Planar formats (5..9): one queue per channel; blocks hold their planes one after another.
class audio_buffer_planar_impl : public audio_buffer::Impl {
public:
    explicit audio_buffer_planar_impl(const audio_format* format);
    void push_back(const audio_data* data) override;
    boost::shared_ptr<audio_data> pop(int n) override;
    void push_back_raw(const void* bytes, std::size_t size) override;
    boost::shared_ptr<audio_format> format() override { return format_; }
    int sample_count() override;

private:
    boost::shared_ptr<audio_format> format_;
    std::uint64_t samples_ = 0;
    std::unique_ptr<details::byte_queue[]> queues_;
};

// A planar buffer for planar formats, an interleaved one otherwise; null for a null format.
audio_buffer::Impl* create_audio_buffer_impl(const audio_format* format);

class audio_buffer_same_format : public audio_buffer {
public:
    explicit audio_buffer_same_format(const audio_format* format);
};

// Kind 0: an audio_buffer_same_format; any other kind: an empty pointer.
boost::shared_ptr<audio_buffer> create_audio_buffer(int kind, const audio_format* format);

}  // namespace media
}  // namespace corvane
