#pragma once
// Runs one HttpDownloaderImpl on an io_context with a thread of its own and records its
// events; waits are on recorded events, and the end waits until the context has no work
// left, so every handler of the download has run before the test looks at the result. Both
// waits are bounded: a lost event or a download that never ends fails the test.
#include "HttpDownloaderImpl.h"
#include "bounded_wait.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/make_shared.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace tralume::test {

using download_event = std::pair<corvane::http::HttpDownloaderEvent::Event, boost::system::error_code>;

class download_run {
public:
    using Event = corvane::http::HttpDownloaderEvent::Event;

    boost::asio::io_context io;
    boost::shared_ptr<corvane::http::HttpConnectionSettings> settings =
        boost::make_shared<corvane::http::HttpConnectionSettings>();
    boost::shared_ptr<std::stringstream> body = boost::make_shared<std::stringstream>();
    boost::shared_ptr<corvane::http::HttpDownloaderImpl> downloader;
    // Runs on the I/O thread after the event is recorded; its answer is the callback's.
    std::function<bool(Event, const boost::system::error_code&)> on_event;

    download_run()
        : guard_(io.get_executor()), thread_([this] {
              io.run();
              std::lock_guard<std::mutex> lock(mutex_);
              ran_dry_ = true;
              changed_.notify_all();
          }) {}
    ~download_run() {
        // After a failure (a lost event) the download may never end: do not wait for it again.
        if (::testing::Test::HasFailure()) io.stop();
        drain();
    }

    // Makes the downloader for `url`; the target defaults to a string stream over `body`.
    corvane::http::HttpDownloaderImpl& make(const std::string& url,
                                             boost::shared_ptr<corvane::OutputStream> target = nullptr) {
        if (!target) target = boost::make_shared<corvane::StringOutputStream>(body);
        downloader = boost::make_shared<corvane::http::HttpDownloaderImpl>(
            io, settings, url, target,
            [this](Event e, boost::system::error_code ec) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    events_.emplace_back(e, ec);
                    changed_.notify_all();
                }
                return on_event ? on_event(e, ec) : true;
            },
            nullptr);
        return *downloader;
    }

    // Waits for an event of this kind; fails when the context runs dry or the limit passes
    // before it comes.
    ::testing::AssertionResult wait_for(Event e) {
        const auto seen = [&] {
            for (const auto& ev : events_)
                if (ev.first == e) return true;
            return false;
        };
        std::unique_lock<std::mutex> lock(mutex_);
        auto waited = wait_on(changed_, lock, [&] { return seen() || ran_dry_; },
                              "the downloader's " + name(e) + " event");
        if (seen()) return ::testing::AssertionSuccess();
        if (!waited) return waited;
        return ::testing::AssertionFailure() << "the download ended without its " << name(e) << " event";
    }

    static std::string name(Event e) {
        switch (e) {
        case Event::Opened: return "Opened";
        case Event::Resumed: return "Resumed";
        case Event::Paused: return "Paused";
        case Event::Redirected: return "Redirected";
        case Event::Finished: return "Finished";
        }
        return std::to_string(static_cast<int>(e));
    }

    // Lets the context run out of work and joins its thread; then the events are final. A
    // download still busy after the limit is stopped and fails the test.
    const std::vector<download_event>& drain() {
        if (thread_.joinable()) {
            guard_.reset();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                const auto ended = wait_on(changed_, lock, [&] { return ran_dry_; }, "the download's end");
                if (!ended) {
                    ADD_FAILURE() << ended.message();
                    io.stop();
                }
            }
            thread_.join();
        }
        return events_;
    }

    // start(), wait for the end, and the events.
    const std::vector<download_event>& run() {
        downloader->start();
        return drain();
    }

    std::vector<download_event> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<download_event> events_;
    bool ran_dry_ = false;
    // Last: it runs the context at once and uses the members above.
    std::thread thread_;
};

}  // namespace tralume::test
