#pragma once
// A local file behind the same asynchronous open, read and close operations and completion
// codes as the HTTP streams, so the downloader's read loop handles "file" URLs alike. Every
// completion is posted to the I/O context, never run inside the call.
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <fstream>
#include <string>
#include <utility>

namespace corvane {
namespace http {
namespace detail {

class FileStream {
public:
    explicit FileStream(boost::asio::io_context& ioContext) : ioContext_(ioContext) {}

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // no_such_file_or_directory (generic) for any failure, including an open stream.
    boost::system::error_code open(const std::string& path);

    template <class Handler>
    void asyncOpen(const std::string& path, Handler&& handler) {
        const auto ec = open(path);
        boost::asio::post(ioContext_, [h = std::forward<Handler>(handler), ec]() mutable { h(ec); });
    }

    // Reads at once, straight into the caller's buffers: need_buffer when every buffer was
    // filled, eof with the bytes of this read at the end of the file, not_connected with 0
    // once the stream failed or ended.
    template <class MutableBufferSequence, class Handler>
    void asyncReadSome(const MutableBufferSequence& buffers, Handler&& handler) {
        std::size_t total = 0;
        boost::system::error_code ec;
        if (file_.fail() || file_.bad()) {
            ec = boost::asio::error::not_connected;
        } else {
            ec = boost::beast::http::error::need_buffer;
            for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
                 ++it) {
                if (file_.fail() || file_.bad()) {
                    ec = {};
                    break;
                }
                const boost::asio::mutable_buffer buffer(*it);
                const std::size_t got = readInto(static_cast<char*>(buffer.data()), buffer.size());
                total += got;
                if (got < buffer.size()) {
                    ec = boost::asio::error::eof;
                    break;
                }
            }
        }
        boost::asio::post(ioContext_, [h = std::forward<Handler>(handler), ec, total]() mutable { h(ec, total); });
    }

    // Always success; the state flags are clear afterwards.
    boost::system::error_code close();

    template <class Handler>
    void asyncClose(Handler&& handler) {
        close();
        boost::asio::post(ioContext_, [h = std::forward<Handler>(handler)]() mutable { h(boost::system::error_code()); });
    }

    bool isOpen() const { return file_.is_open(); }

private:
    std::size_t readInto(char* data, std::size_t size);

    boost::asio::io_context& ioContext_;
    std::ifstream file_;
};

}  // namespace detail
}  // namespace http
}  // namespace corvane
