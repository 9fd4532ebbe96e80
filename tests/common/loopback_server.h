#pragma once
// An HTTP peer inside the test: listens on 127.0.0.1 port 0, captures the bytes of each
// request and answers each connection with the next scripted answer, segment by segment,
// then closes or keeps the connection. Requests are awaited on a condition, never a clock;
// the wait for a request that never comes ends the test after the common limit.
#include "bounded_wait.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tralume::test {

struct scripted_answer {
    // Written one after another, each with its own write.
    std::vector<std::string> segments;
    // Close the connection after the last segment; otherwise it stays open until the server
    // is destroyed.
    bool close_after = true;
    // Runs on the server's thread once the request has arrived, before anything is written:
    // a test can hold the answer back until it is ready.
    std::function<void()> before;
};

class loopback_server {
    using tcp = boost::asio::ip::tcp;

public:
    loopback_server() : acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { run(); });
    }
    ~loopback_server() {
        stopping_ = true;
        // Wakes the blocking accept.
        try {
            boost::asio::io_context io;
            tcp::socket wake(io);
            wake.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port_));
        } catch (...) {
        }
        thread_.join();
    }
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    unsigned short port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }

    void answer(scripted_answer a) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_.push_back(std::move(a));
    }
    void answer(const std::string& whole) { answer(scripted_answer{{whole}, true}); }

    // The bytes of the n-th request (0-based), waiting until it has arrived; empty when the
    // connection ended without a complete request. Throws wait_timeout when it does not come.
    std::string request(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto arrived = wait_on(changed_, lock, [&] { return requests_.size() > n; },
                                     "request " + std::to_string(n) + " (from 0) at the loopback server");
        if (!arrived) throw wait_timeout(arrived.message());
        return requests_[n];
    }

    // Requests that have arrived so far, without waiting.
    std::size_t request_count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

private:
    void run() {
        for (;;) {
            auto socket = std::make_unique<tcp::socket>(io_);
            boost::system::error_code ec;
            acceptor_.accept(*socket, ec);
            if (stopping_ || ec) break;
            serve(*socket);
            open_.push_back(std::move(socket));
        }
    }

    void serve(tcp::socket& socket) {
        boost::system::error_code ec;
        boost::asio::streambuf in;
        std::string bytes;
        const std::size_t header = boost::asio::read_until(socket, in, "\r\n\r\n", ec);
        if (!ec) {
            bytes.assign(boost::asio::buffers_begin(in.data()), boost::asio::buffers_end(in.data()));
            const std::size_t length = content_length(bytes.substr(0, header));
            while (bytes.size() < header + length && !ec) {
                char chunk[4096];
                const std::size_t n = socket.read_some(boost::asio::buffer(chunk), ec);
                bytes.append(chunk, n);
            }
        }
        scripted_answer a;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(ec ? std::string() : bytes);
            if (!script_.empty()) {
                a = std::move(script_.front());
                script_.pop_front();
            }
        }
        changed_.notify_all();
        if (a.before) a.before();
        for (const std::string& segment : a.segments)
            if (!ec) boost::asio::write(socket, boost::asio::buffer(segment), ec);
        if (a.close_after) {
            socket.shutdown(tcp::socket::shutdown_both, ec);
            socket.close(ec);
        }
    }

    static std::size_t content_length(const std::string& header) {
        std::string lower;
        for (char c : header) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<scripted_answer> script_;
    std::vector<std::string> requests_;
    std::vector<std::unique_ptr<tcp::socket>> open_;
    std::thread thread_;
};

}  // namespace tralume::test
