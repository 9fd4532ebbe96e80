// The program's end cancels every registered job: also a parked job whose wake-up holds its last
// reference, so that the job ends (and leaves the list) on the very thread that cancels it; and
// a job held in a read that no cancel reaches holds no end: the process ends with its status.
#include "KrController.h"
#include "KrJobRegistry.h"
#include "KrMediaSettings.h"
#include "KrVideoToAudio.h"
#include "in_child.h"
#include "media_fixtures.h"
#include "stalled_fifo.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace corvane;
using tralume::test::in_child;

namespace {

TEST(JobRegistry, AParkedJobWhoseWakeUpHoldsItsLastReferenceEndsInTheCancel) {
    const int code = in_child(
        [] {
            const auto controller = boost::make_shared<Controller::Impl>();
            auto ticket = std::make_shared<job_ticket>(controller);
            // Parked: only the wake-up keeps the job, and so its ticket.
            if (!controller->wait_for_request([ticket] {})) return 3;
            ticket.reset();
            if (registered_job_count() != 1) return 4;
            if (!cancel_all_jobs(std::chrono::seconds(5))) return 5;
            return registered_job_count() == 0 ? 0 : 6;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(code, 0) << (code == -1 ? "the cancel at the program's end hung" : "the child failed");
}

// A conversion whose input stalled (a FIFO whose writer went quiet) is cancelled as the program
// ends, but stays blocked in its read. Neither way of ending waits for it: the program's own end
// (which has waited for its jobs) ends the process with its status, and so does exit() at once,
// without joining the worker or destroying what it may still touch.
TEST(JobRegistry, AJobHeldInAReadHoldsNoEnd) {
    const std::string dir = tralume::test::temp_dir("registry_stalled");
    const struct {
        const char* name;
        int expected;
        int (*end)();
    } cases[] = {
        {"the program's end", 5,
         [] {
             cancel_all_jobs(std::chrono::milliseconds(200));
             end_now_if_jobs_remain(5);
             return 9;
         }},
        {"exit()", 7,
         []() -> int {
             std::exit(7);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir + "/stalled.wav";
        const int code = in_child(
            [&] {
                tralume::test::stalled_fifo fifo(input);
                if (!fifo.ready()) return 2;
                const auto controller = media::convert_video_to_audio(
                    fifo.path(), dir + "/stalled.mp3", {}, media_settings::create()->set("preset", "mp3"), true, {});
                // Started: from here on its probe blocks in the FIFO's read.
                for (int i = 0; controller->is_queued(); ++i) {
                    if (i == 6000) return 3;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                controller->cancel();
                return c.end();
            },
            std::chrono::seconds(60));
        EXPECT_EQ(code, c.expected) << (code == -1 ? "the end waited for the job held in its read" : "the child failed");
    }
}

}  // namespace
