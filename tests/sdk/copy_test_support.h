#pragma once
// Small helpers of the stream-copy tests.
#include "bounded_wait.h"
#include "KrMediaSettings.h"
#include "media_fixtures.h"

#include <boost/shared_ptr.hpp>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace tralume::test {

// Tells when a job on the remux pool has wholly ended: after its state, its controller marks
// and its last log line, the pool drops the job and with it every copy of its settings.
// Hand track() to exactly one job and keep no copy of its result.
class job_end {
public:
    boost::shared_ptr<corvane::media_settings> track(boost::shared_ptr<corvane::media_settings> settings) {
        auto done = done_;
        auto* raw = settings.get();
        return boost::shared_ptr<corvane::media_settings>(raw, [settings, done](corvane::media_settings*) mutable {
            settings.reset();
            done->set_value();
        });
    }
    // A job that does not end within the limit fails the test.
    void wait() { EXPECT_TRUE(ready_within(ended_, "the end of a remux job", media_wait_limit)); }

private:
    std::shared_ptr<std::promise<void>> done_ = std::make_shared<std::promise<void>>();
    std::future<void> ended_ = done_->get_future();
};

}  // namespace tralume::test
