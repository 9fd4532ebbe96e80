#pragma once
// Records the states of one conversion and steers it from its own thread: what the conversion
// tests share. Every wait here waits on a state, never on a clock.
#include "KrController.h"
#include "KrConversionState.h"
#include "KrVideoToAudio.h"
#include "bounded_wait.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tralume::test {

inline const char* standing_name(corvane::Controller::standing s) {
    switch (s) {
    case corvane::Controller::standing::ended: return "ended";
    case corvane::Controller::standing::converting: return "converting";
    case corvane::Controller::standing::pausing: return "pausing";
    case corvane::Controller::standing::paused: return "paused";
    case corvane::Controller::standing::resuming: return "resuming";
    }
    return "?";
}

typedef std::vector<std::pair<int, double>> states;

inline bool is_final(int code) { return corvane::media::is_final_state(code); }

// Records the states of one job; `react` runs on the job's thread after each one is recorded,
// with the job's controller (which it waits for, so reactions never race the entry's return).
class recorder : public boost::enable_shared_from_this<recorder> {
public:
    std::function<void(recorder&, corvane::Controller&, int)> react;

    corvane::media::conversion_callback callback() {
        auto self = shared_from_this();
        return [self](int code, double value) { self->record(code, value); };
    }

    boost::shared_ptr<corvane::Controller> start(const std::string& input, const corvane::media::output_target& output,
                                                 boost::shared_ptr<corvane::media_settings> settings,
                                                 bool allow_copy = true) {
        auto controller = corvane::media::convert_video_to_audio(input, output, callback(), std::move(settings), allow_copy, {});
        controller_.set_value(controller);
        return controller;
    }

    // Every state of the job, once it has sent its final one and let go of its controller.
    states wait_final(corvane::Controller& controller) {
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ended = tralume::test::wait_on(changed_, lock, [this] { return ended_; }, "the conversion's final state",
                                           tralume::test::media_wait_limit);
            EXPECT_TRUE(ended);
        }
        // A job that never ends (stuck in a pause) is cancelled, so that the test goes on.
        if (!ended) controller.cancel();
        controller.wait();
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    // The final state of the job once it has sent it; (-1, 0) when it never sent one, so that a
    // job that never ran fails the comparison instead of the test.
    std::pair<int, double> wait_final_state(corvane::Controller& controller) {
        const states seen = wait_final(controller);
        return seen.empty() ? std::make_pair(-1, 0.0) : seen.back();
    }

    // Until the job has sent `code` at least once.
    ::testing::AssertionResult wait_seen(int code) {
        std::unique_lock<std::mutex> lock(mutex_);
        return tralume::test::wait_on(
            changed_, lock,
            [&] { return std::any_of(seen_.begin(), seen_.end(), [code](const auto& s) { return s.first == code; }); },
            "state " + std::to_string(code) + " of the conversion", tralume::test::media_wait_limit);
    }

    // What the job has sent so far.
    states seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    int count(int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [code](const auto& s) { return s.first == code; }));
    }

private:
    void record(int code, double value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.emplace_back(code, value);
            if (is_final(code)) ended_ = true;
        }
        changed_.notify_all();
        if (react && tralume::test::ready_within(future_, "the conversion's controller")) react(*this, *future_.get(), code);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    states seen_;
    bool ended_ = false;
    std::promise<boost::shared_ptr<corvane::Controller>> controller_;
    std::shared_future<boost::shared_ptr<corvane::Controller>> future_ = controller_.get_future().share();
};

}  // namespace tralume::test

namespace corvane {
// How a failed expectation prints an answer.
inline void PrintTo(Controller::standing s, std::ostream* out) { *out << tralume::test::standing_name(s); }
}  // namespace corvane
