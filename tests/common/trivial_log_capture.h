/*
 * Puts a synchronous Boost.Log sink into the process-wide core on construction and takes it out on
 * destruction. In between, each record the core hands over is reduced to a log_line and appended
 * under the backend's mutex. Readers get a copy taken under that same mutex, so a test can look at
 * the lines while other threads still log.
 */
#pragma once
// Captures the records that reach Boost.Log's core while an object of this type lives.
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace tralume::test {

struct log_line {
    // Stays -1 when the record carries no trivial severity; the enum's own values start at 0.
    int severity = -1;
    std::string message;
    bool has_channel = false;
};

class trivial_log_capture {
    // With concurrent_feeding the frontend does not serialize its calls, so consume can run on
    // several threads at once and has to lock for itself.
    class backend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::concurrent_feeding> {
    public:
        void consume(const boost::log::record_view& record) {
            log_line line;
            if (auto s = boost::log::extract<boost::log::trivial::severity_level>("Severity", record))
                line.severity = static_cast<int>(*s);
            if (auto m = boost::log::extract<std::string>("Message", record)) line.message = *m;
            // True only for a channel stored as std::string; one of another type counts as absent.
            line.has_channel = static_cast<bool>(boost::log::extract<std::string>("Channel", record));
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        }
        std::mutex mutex;
        std::vector<log_line> lines;
    };
    using sink_t = boost::log::sinks::synchronous_sink<backend>;

public:
    trivial_log_capture() : backend_(boost::make_shared<backend>()), sink_(boost::make_shared<sink_t>(backend_)) {
        boost::log::core::get()->add_sink(sink_);
    }
    // The core holds its own reference to the sink and would keep feeding it without this call.
    ~trivial_log_capture() { boost::log::core::get()->remove_sink(sink_); }
    trivial_log_capture(const trivial_log_capture&) = delete;
    trivial_log_capture& operator=(const trivial_log_capture&) = delete;

    std::vector<log_line> lines() const {
        std::lock_guard<std::mutex> lock(backend_->mutex);
        return backend_->lines;
    }
    // Messages of one severity, in order.
    std::vector<std::string> messages(int severity) const {
        std::vector<std::string> out;
        // Walks the copy, so the mutex is not held while filtering.
        for (const log_line& l : lines())
            if (l.severity == severity) out.push_back(l.message);
        return out;
    }

private:
    boost::shared_ptr<backend> backend_;
    boost::shared_ptr<sink_t> sink_;
};

}  // namespace tralume::test
