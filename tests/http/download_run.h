#pragma once
// Runs one HttpDownloaderImpl on an io_context with a thread of its own and records its
// events; waits are on recorded events, and the end waits until the context has no work
// left, so every handler of the download has run before the test looks at the result.
#include "HttpDownloaderImpl.h"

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

    download_run() : guard_(io.get_executor()), thread_([this] { io.run(); }) {}
    ~download_run() { drain(); }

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

    // Waits for an event of this kind; true when it came before the context ran dry.
    bool wait_for(Event e) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            for (const auto& ev : events_)
                if (ev.first == e) return true;
            return drained_;
        });
        for (const auto& ev : events_)
            if (ev.first == e) return true;
        return false;
    }

    // Lets the context run out of work and joins its thread; then the events are final.
    const std::vector<download_event>& drain() {
        if (thread_.joinable()) {
            guard_.reset();
            thread_.join();
            std::lock_guard<std::mutex> lock(mutex_);
            drained_ = true;
            changed_.notify_all();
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
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<download_event> events_;
    bool drained_ = false;
};

}  // namespace tralume::test
