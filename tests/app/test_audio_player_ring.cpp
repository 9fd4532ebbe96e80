// The player's ring of decoded sound: frames come out in the order they went in, across its wrap,
// a stopped reader gets back the last frames it read, which the writer never replaces, and what it
// keeps stays bounded whatever the device reports.
#include "AudioPlayerRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Multimedia::AudioPlayerRing;

namespace {

// Frames numbered from `first`, two channels: the number and its negative.
std::vector<float> numbered(int first, std::size_t frames) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<float>(first + static_cast<int>(i)));
        samples.push_back(-static_cast<float>(first + static_cast<int>(i)));
    }
    return samples;
}

// Reads up to `frames` and returns the frame numbers read.
std::vector<int> read_numbers(AudioPlayerRing& ring, std::size_t frames) {
    std::vector<float> samples(frames * 2, 0.5f);
    const std::size_t read = ring.read(samples.data(), frames);
    std::vector<int> numbers;
    for (std::size_t i = 0; i < read; ++i) {
        EXPECT_EQ(samples[2 * i + 1], -samples[2 * i]) << "channels mixed up at frame " << i;
        numbers.push_back(static_cast<int>(samples[2 * i]));
    }
    return numbers;
}

std::vector<int> range(int first, int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(first + i);
    return numbers;
}

}  // namespace

TEST(AudioPlayerRing, FramesComeOutInOrderAcrossTheWrap) {
    AudioPlayerRing ring(5, 3, 2);
    // Uneven steps, so that writes and reads meet the wrap at every place of the ring.
    const struct {
        std::size_t write, read;
    } steps[] = {{5, 3}, {4, 4}, {1, 2}, {5, 5}, {3, 1}, {2, 3}, {5, 5}};
    int written = 0, read = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", frame " << written);
            const std::size_t room = ring.writable();
            EXPECT_EQ(room, 5 - ring.readable()) << "the room is what is ahead of the reader";
            const std::size_t put = ring.write(numbered(written, step.write).data(), step.write);
            EXPECT_EQ(put, std::min(step.write, room));
            written += static_cast<int>(put);
            const std::vector<int> got = read_numbers(ring, step.read);
            EXPECT_EQ(got, range(read, static_cast<int>(std::min<std::size_t>(step.read, written - read))));
            read += static_cast<int>(got.size());
        }
    }
    EXPECT_GT(written, 32) << "the ring wrapped several times";
}

TEST(AudioPlayerRing, AStoppedReaderGetsBackItsLastFrames) {
    AudioPlayerRing ring(4, 2, 2);
    EXPECT_EQ(ring.unread(1), 0u) << "nothing read yet";
    ASSERT_EQ(ring.write(numbered(0, 4).data(), 4), 4u);
    EXPECT_EQ(read_numbers(ring, 3), range(0, 3));
    // Ahead of the reader: frame 3 and three new ones; the kept frames 1 and 2 stay untouched.
    EXPECT_EQ(ring.writable(), 3u);
    ASSERT_EQ(ring.write(numbered(4, 5).data(), 5), 3u);
    EXPECT_EQ(ring.writable(), 0u);

    // No more than the kept frames come back; with them the reader is further behind than the
    // writer may run ahead, and nothing fits until it has caught up.
    EXPECT_EQ(ring.unread(5), 2u);
    EXPECT_EQ(ring.readCount(), 1u);
    EXPECT_EQ(ring.writable(), 0u);
    EXPECT_EQ(ring.write(numbered(7, 1).data(), 1), 0u);
    EXPECT_EQ(read_numbers(ring, 10), range(1, 6));
    EXPECT_EQ(ring.writable(), 4u);

    ring.clear();
    EXPECT_EQ(ring.readable(), 0u);
    EXPECT_EQ(ring.unread(1), 0u);
}

TEST(AudioPlayerRing, HowManyFramesAreKeptFollowsTheDevice) {
    AudioPlayerRing ring(4, 2, 2);
    ASSERT_EQ(ring.write(numbered(0, 4).data(), 4), 4u);
    // A device with a longer queue: everything is dropped, and five frames read are kept from now on.
    ring.keep(5);
    EXPECT_EQ(ring.kept(), 5u);
    EXPECT_EQ(ring.readable(), 0u);
    EXPECT_EQ(ring.writable(), 4u);
    for (int first = 0; first < 8; first += 4) {
        ASSERT_EQ(ring.write(numbered(first, 4).data(), 4), 4u);
        EXPECT_EQ(read_numbers(ring, 4), range(first, 4));
    }
    // Frames 3 to 7 are kept while the writer fills what is ahead: the ring has grown to hold both.
    ASSERT_EQ(ring.write(numbered(8, 4).data(), 4), 4u);
    EXPECT_EQ(ring.unread(9), 5u);
    EXPECT_EQ(read_numbers(ring, 10), range(3, 9));
}

// A device's reported latency sizes the kept frames: whatever it says, the ring stays between
// half a second and four seconds of sound, and within that keeps twice the latency.
TEST(AudioPlayerRing, TheKeptFramesStayBoundedWhateverTheDeviceReports) {
    constexpr int rate = 44100;
    constexpr std::size_t least = rate / 2, most = 4 * rate;
    const struct {
        double latency;
        std::size_t kept;
    } cases[] = {
        {std::nan(""), least},
        {HUGE_VAL, least},
        {-HUGE_VAL, least},
        {-1.0, least},
        {0.0, least},
        {0.1, least},
        {0.375, 33075},
        {1.5, 3 * rate},
        {1e9, most},
        {std::numeric_limits<double>::max(), most},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency << " s");
        const std::size_t kept = AudioPlayerRing::keptFor(c.latency, rate);
        ASSERT_EQ(kept, c.kept);
        AudioPlayerRing ring(rate, kept, 2);
        EXPECT_EQ(ring.kept(), c.kept);
        ASSERT_EQ(ring.write(numbered(0, 4).data(), 4), 4u);
        EXPECT_EQ(read_numbers(ring, 4), range(0, 4));
        EXPECT_EQ(ring.unread(4), 4u);
    }
}
