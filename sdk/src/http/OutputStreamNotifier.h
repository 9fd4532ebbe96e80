#pragma once
// Links a range download to the caller's stream: counts what the stream takes, reports the
// running total, and passes nothing once the download's token is cancelled.
#include "HttpDownloaderMulti.h"
#include "OutputStream.h"

namespace corvane {

class OutputStreamNotifier : public OutputStream {
public:
    using Token = http::HttpDownloaderMulti::AsyncToken;

    // `onWritten` runs under the token's lock and must not take it again.
    OutputStreamNotifier(boost::shared_ptr<Token> token, boost::shared_ptr<OutputStream> target,
                         boost::function<void(std::uint64_t)> onWritten);

    std::uint64_t write(std::uint64_t length, const char* data) override;
    void close() override;
    void flush() override;

    // Bytes the target has taken so far.
    std::uint64_t total() const { return total_; }

private:
    boost::shared_ptr<Token> token;
    boost::shared_ptr<OutputStream> target;
    boost::function<void(std::uint64_t)> onWritten;
    std::uint64_t total_ = 0;
};

}  // namespace corvane
