#pragma once
// The decoded sound a player holds ahead of its device: one thread writes frames in, the device's
// callback copies them out. Neither side takes a lock or allocates, so a busy machine may hold up
// the writer for as long as the ring plays without the device running dry. The last frames read
// are kept, so that a stopped reader can take back what its device dropped unheard; how many
// depends on the device, and is set again for each new one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Multimedia {

class AudioPlayerRing {
public:
    // Room for `ahead` frames not yet read and `kept` frames read, of `channels` interleaved floats.
    AudioPlayerRing(std::size_t ahead, std::size_t kept, int channels)
        : m_ahead(ahead), m_kept(kept), m_channels(static_cast<std::size_t>(channels)),
          m_samples(std::make_unique<float[]>(capacity() * m_channels)) {}
    AudioPlayerRing(const AudioPlayerRing&) = delete;
    AudioPlayerRing& operator=(const AudioPlayerRing&) = delete;

    // The writer's side: the frames that fit, and a write of up to `frames` (the frames written).
    std::size_t writable() const {
        const std::uint64_t unread =
            m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire);
        // More than `ahead` after an unread: nothing fits until the reader is back there.
        return unread >= m_ahead ? 0 : static_cast<std::size_t>(m_ahead - unread);
    }
    std::size_t write(const float* from, std::size_t frames) {
        const std::uint64_t written = m_written.load(std::memory_order_relaxed);
        frames = std::min(frames, writable());
        forPieces(written, frames, [&](std::size_t ring, std::size_t outside, std::size_t count) {
            std::memcpy(at(ring), from + outside * m_channels, count * m_channels * sizeof(float));
        });
        m_written.store(written + frames, std::memory_order_release);
        return frames;
    }

    // The reader's side: the frames there are, and a read of up to `frames` (the frames read).
    std::size_t readable() const {
        return static_cast<std::size_t>(m_written.load(std::memory_order_acquire) -
                                        m_read.load(std::memory_order_relaxed));
    }
    std::size_t read(float* to, std::size_t frames) {
        const std::uint64_t read = m_read.load(std::memory_order_relaxed);
        frames = std::min(frames, readable());
        forPieces(read, frames, [&](std::size_t ring, std::size_t outside, std::size_t count) {
            std::memcpy(to + outside * m_channels, at(ring), count * m_channels * sizeof(float));
        });
        m_read.store(read + frames, std::memory_order_release);
        return frames;
    }
    // Frames read since the last clear.
    std::uint64_t readCount() const { return m_read.load(std::memory_order_relaxed); }
    // Gives back up to `frames` of the last frames read, which the next reads return again; the
    // frames given back. Only while the reader does not run; the writer may.
    std::size_t unread(std::size_t frames) {
        const std::uint64_t read = m_read.load(std::memory_order_relaxed);
        frames = static_cast<std::size_t>(std::min<std::uint64_t>({frames, m_kept, read}));
        m_read.store(read - frames, std::memory_order_release);
        return frames;
    }

    // Drops everything; only while neither side runs.
    void clear() {
        m_written.store(0);
        m_read.store(0);
    }
    std::size_t kept() const { return m_kept; }
    // The frames to keep, at `rate` frames a second, for a device that reports `latency` seconds:
    // a pause aborts the stream and so drops what the device holds, its queue and the buffer it
    // is being handed, twice its latency; never less than half a second. The figure comes from
    // the device and sizes memory, so it is bounded: no more than four seconds, and one that is
    // no number, endless or below nothing counts as none. A device that holds more than this has
    // the rest decoded again.
    static std::size_t keptFor(double latency, int rate) {
        constexpr double least = 0.5, most = 4.0;  // s
        const double held = std::isfinite(latency) ? std::clamp(2 * latency, least, most) : least;
        return static_cast<std::size_t>(std::ceil(held * rate));
    }
    // Keeps `kept` frames read from now on; drops everything. Only while neither side runs.
    void keep(std::size_t kept) {
        clear();
        if (kept == m_kept) return;
        m_kept = kept;
        m_samples = std::make_unique<float[]>(capacity() * m_channels);
    }

private:
    std::size_t capacity() const { return m_ahead + m_kept; }
    float* at(std::size_t frame) { return m_samples.get() + frame * m_channels; }

    // Calls f(frame in the ring, frame outside, count) for the frames [from, from + frames) of the
    // running count: one piece, or two where the ring wraps.
    template <typename F>
    void forPieces(std::uint64_t from, std::size_t frames, F f) {
        const std::size_t start = static_cast<std::size_t>(from % capacity());
        const std::size_t first = std::min(frames, capacity() - start);
        if (first > 0) f(start, 0, first);
        if (frames > first) f(0, first, frames - first);
    }

    const std::size_t m_ahead;
    std::size_t m_kept;
    const std::size_t m_channels;
    std::unique_ptr<float[]> m_samples;
    // Frames written and read since the last clear. The writer never reaches the kept frames:
    // their places follow the `ahead` frames after the reader's.
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_read{0};
};

}  // namespace Multimedia
