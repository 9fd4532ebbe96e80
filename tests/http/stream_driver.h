/*
 * Turns asynchronous stream calls into blocking ones, so that a test can open, read and close in
 * plain sequence. Each operation starts, must not complete inside the starting call, and then has
 * run() drive the shared io_context until its work is done, after which the completion must have
 * run exactly once. The checks are non-fatal, so a result is returned even when one fails.
 */
#pragma once
// Drives one plain or TLS stream on an io_context the test runs itself: each call starts one
// operation and runs the context until nothing is left, so every wait is on a completion.
#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/system/error_code.hpp>

#include <string>
#include <vector>

namespace tralume::test {

// From read_all, ec is the last read's code while bytes and data cover all the reads.
struct read_result {
    boost::system::error_code ec;
    std::size_t bytes = 0;
    std::string data;
};

class stream_driver {
public:
    // Streams under test must be built on this context; run() drives no other, so their
    // completions would not arrive.
    boost::asio::io_context io;

    // The options the URL split writes for scheme://host:service/...
    static boost::property_tree::iptree url_options(const std::string& scheme, const std::string& host,
                                                    const std::string& service) {
        boost::property_tree::iptree options;
        options.put("scheme", scheme);
        options.put("host", host);
        options.put("service", service);
        return options;
    }

    template <class Stream>
    boost::system::error_code open(Stream& stream, const std::string& host, const std::string& service,
                                   const std::string& target) {
        // A completion that never runs leaves result at its default, which means success; the
        // count is what exposes it. The lambda may hold references to these locals because run()
        // returns once no work is left.
        int calls = 0;
        boost::system::error_code result;
        stream.asyncOpen(host, service, target, [&](boost::system::error_code ec) {
            ++calls;
            result = ec;
        });
        EXPECT_EQ(calls, 0) << "completion ran inside the call";
        run();
        EXPECT_EQ(calls, 1);
        return result;
    }

    template <class Stream>
    read_result read(Stream& stream, std::size_t size) {
        std::vector<char> buffer(size);
        int calls = 0;
        read_result r;
        stream.asyncReadSome(boost::asio::buffer(buffer), [&](const boost::system::error_code& ec, std::size_t n) {
            ++calls;
            r.ec = ec;
            r.bytes = n;
        });
        EXPECT_EQ(calls, 0) << "completion ran inside the call";
        run();
        EXPECT_EQ(calls, 1);
        // The cap keeps a stream that reports more than size from causing a read past the buffer;
        // r.bytes keeps the reported count.
        r.data.assign(buffer.data(), std::min(r.bytes, size));
        return r;
    }

    // Reads by `size` until a result other than need_buffer; the body and every result code.
    template <class Stream>
    read_result read_all(Stream& stream, std::size_t size, std::vector<boost::system::error_code>* codes = nullptr) {
        read_result all;
        for (;;) {
            read_result r = read(stream, size);
            all.data += r.data;
            all.bytes += r.bytes;
            all.ec = r.ec;
            // Repeats in a row are recorded once: need_buffer, need_buffer, success becomes two
            // entries.
            if (codes && (codes->empty() || codes->back() != r.ec)) codes->push_back(r.ec);
            if (r.ec != boost::beast::http::error::need_buffer) return all;
            // need_buffer promises a full buffer with more to come, so a short read ends the loop.
            // size must be above zero, or empty reads would count as full.
            if (r.bytes != size) {
                ADD_FAILURE() << "need_buffer with " << r.bytes << " of " << size;
                return all;
            }
        }
    }

    template <class Stream>
    boost::system::error_code close(Stream& stream) {
        int calls = 0;
        boost::system::error_code result;
        stream.asyncClose([&](boost::system::error_code ec) {
            ++calls;
            result = ec;
        });
        EXPECT_EQ(calls, 0) << "completion ran inside the call";
        run();
        EXPECT_EQ(calls, 1);
        return result;
    }

    void run() {
        // run() leaves the context stopped when it runs out of work; without restart() the next
        // operation's run would return at once.
        io.restart();
        io.run();
    }
};

}  // namespace tralume::test
