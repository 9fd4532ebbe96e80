// Pause and resume sent to media items whose conversions are just starting, with one conversion worker: the row always ends where the engine is.
#include "MediaItem.h"

#include "KrEncoderRegistry.h"
#include "isolated_home.h"
#include "media_fixtures.h"
#include "media_item_support.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;

// Set before the conversion pool is first used, which sizes it once: one worker, as on two
// processors, so that a conversion started later runs only once the earlier one has ended or
// is paused.
const bool two_processors = (corvane::media::set_processor_count_for_tests(2), true);

QString q(const std::string& s) { return QString::fromStdString(s); }

// DoneState straight after PauseState: the engine converted while the row said paused.
bool finished_while_shown_paused(const std::vector<MediaItem::State>& states) {
    for (size_t i = 1; i < states.size(); ++i) {
        if (states[i - 1] == MediaItem::PauseState && states[i] == MediaItem::DoneState) return true;
    }
    return false;
}

}  // namespace

// Each script is sent the moment the row turns to converting, that is right after the
// conversion was handed to the engine, while its worker takes it up. A conversion added after
// it runs only once the first has ended or is paused, and its answers come after the first's:
// once it is done, the first row must show where its engine is. A transcoding asked last to
// pause is paused by then (the copy pauses only if it had not begun). Shown converting, it
// finishes with no further request; shown paused, one resume lets it finish.
TEST(MediaItemPauseRequests, RowAndEngineAgreeAfterRequestsToJobsJustStarting) {
    ASSERT_TRUE(two_processors);
    ASSERT_EQ(corvane::media::conversion_pool().thread_count(), 1u);
    temp_folder folder;
    item_env env(q(folder.path()));
    const struct {
        const char* name;
        std::string path;
        bool pausesWhileRunning;
    } sources[] = {
        {"transcoded", long_clip(), true},
        {"copied", clip("sine_1k_44k_stereo_10s.mp3"), false},
    };
    // p: the row's pause, r: its resume.
    const std::string scripts[] = {"p", "pp", "pr", "rp", "ppr", "prp", "prr", "pprp", "prpr", "rrp"};
    const std::string follower = clip("sine_1k_48k_stereo_5s.wav");
    for (const auto& source : sources) {
        for (const std::string& script : scripts) {
            SCOPED_TRACE(std::string(source.name) + " \"" + script + "\"");
            auto item = env.add(source.path);
            state_record states(*item);
            bool sent = false;
            QObject context;
            QObject::connect(item.data(), &MediaItem::stateChanged, &context, [&] {
                if (sent || item->state() != MediaItem::ConvertState) return;
                sent = true;
                for (const char c : script) c == 'p' ? item->pauseConverter() : item->resumeConverter();
            });
            ASSERT_TRUE(wait_until([&] { return sent; }));

            auto after = env.add(follower);
            ASSERT_TRUE(state_record(*after).wait_final());
            ASSERT_EQ(after->state(), MediaItem::DoneState);

            const MediaItem::State shown = item->state();
            if (source.pausesWhileRunning && script.back() == 'p')
                EXPECT_EQ(shown, MediaItem::PauseState) << "asked last to pause, it stays paused";
            if (shown == MediaItem::PauseState) item->resumeConverter();
            ASSERT_TRUE(states.wait_final()) << "shown " << shown;
            EXPECT_EQ(item->state(), MediaItem::DoneState);
            EXPECT_FALSE(finished_while_shown_paused(states.states));
        }
    }
}
