// With one conversion worker, as on a two-processor machine, a paused conversion lets the ones started after it convert, on the transcoding and the copying path.
#include "KrEncoderRegistry.h"
#include "KrThreadPool.h"
#include "KrVideoToAudio.h"
#include "conversion_recorder.h"
#include "media_fixtures.h"
#include "pool_blocker.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>

using namespace corvane;
using namespace corvane::media;
namespace t = tralume::test;
using t::recorder;
using t::states;

namespace {

// Set before the conversion pool is first used, which sizes it once.
const bool two_processors = (set_processor_count_for_tests(2), true);

boost::shared_ptr<media_settings> mp3() {
    return media_settings::create()->set("preset", "mp3")->set("audio-bitrate", "128000")->set("embed-cover", "1");
}

std::string probe(const std::string& path, const std::string& args) {
    return t::ffprobe(path, args + " -of default=nw=1:nk=1");
}

}  // namespace

// The first conversion is paused while it transcodes, or, on the copying path (which pauses
// only before it begins), while it waits for its turn. The one started after it converts to
// its end while the first stays paused; resumed, the first converts to its end too.
TEST(ConversionQueue, APausedConversionLetsTheNextOneConvert) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(conversion_pool().thread_count(), 1u) << "one worker, as on two processors";
    const std::string dir = t::temp_dir("queue_paused");
    const std::string transcoded = t::clip("sine_1k_48k_stereo_5s.wav");  // WAV fits no preset
    const std::string copied = t::clip("sine_1k_44k_stereo_10s.mp3");     // fits "mp3" as it is
    const struct {
        const char* name;
        bool firstCopies;
        bool secondCopies;
    } cases[] = {
        {"transcoding, then transcoding", false, false},
        {"transcoding, then copying", false, true},
        {"copying, then transcoding", true, false},
        {"copying, then copying", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = dir + "/" + (c.firstCopies ? "c" : "t") + (c.secondCopies ? "c" : "t");
        auto first = boost::make_shared<recorder>();
        boost::shared_ptr<Controller> firstController;
        if (c.firstCopies) {
            const t::pool_blocker workerBusy;
            firstController = first->start(copied, prefix + "-first.mp3", mp3());
            EXPECT_EQ(firstController->pause(), Controller::standing::paused) << "waiting for its turn";
        } else {
            first->react = [pausedOnce = false](recorder&, Controller& controller, int code) mutable {
                if (code != Progress || pausedOnce) return;
                pausedOnce = true;
                EXPECT_EQ(controller.pause(), Controller::standing::pausing);
            };
            firstController = first->start(transcoded, prefix + "-first.mp3", mp3());
        }
        ASSERT_TRUE(first->wait_seen(Paused));

        auto second = boost::make_shared<recorder>();
        const auto secondController = second->start(c.secondCopies ? copied : transcoded, prefix + "-second.mp3", mp3());
        EXPECT_EQ(second->wait_final(*secondController).back(), std::make_pair(static_cast<int>(Finished), 1.0));
        const states firstSoFar = first->seen();
        ASSERT_FALSE(firstSoFar.empty());
        EXPECT_EQ(firstSoFar.back().first, Paused) << "the first stays paused meanwhile";

        EXPECT_EQ(firstController->resume(), Controller::standing::resuming);
        const states firstSeen = first->wait_final(*firstController);
        EXPECT_EQ(firstSeen.back(), std::make_pair(static_cast<int>(Finished), 1.0));
        EXPECT_EQ(first->count(Paused), 1);
        EXPECT_EQ(first->count(Resumed), 1);
        for (const char* which : {"-first.mp3", "-second.mp3"})
            EXPECT_EQ(probe(prefix + which, "-show_entries stream=codec_name"), "mp3") << which;
        // The worker lent while the first was paused leaves with the next task that ends: the
        // pool is back at its size.
        ASSERT_TRUE(t::poll_until([] { return conversion_pool().busy_tasks() == 0; }, "the conversions' tasks ended"));
        EXPECT_EQ(conversion_pool().thread_count(), 1u);
    }
}
