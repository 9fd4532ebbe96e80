#pragma once
// Fetching an update archive into a stream on the HTTP I/O thread. The states it reports are
// those of the range downloader (running, paused, completed, failed, output error,
// cancelled), so the manager reads them one way whichever downloader carries the bytes; this
// one makes a single request and does not resume a broken transfer.
#include "HttpApplicationContext.h"
#include "HttpDownloaderMulti.h"
#include "OutputStream.h"

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <string>

namespace corvane {
namespace http {
class HttpDownloaderImpl;
}
}  // namespace corvane

namespace SoftwareUpdate {

class ArchiveDownload : private boost::noncopyable {
public:
    using State = corvane::http::HttpDownloaderMulti::State;
    // Both run on the I/O thread under the download's lock: they must neither cancel nor
    // destroy the download. Each final state (completed, failed, output error, cancelled) is
    // reported once.
    using StateCallback = boost::function<void(State)>;
    // Total is the response's Content-Length, all ones without one.
    using ProgressCallback = boost::function<void(std::uint64_t received, std::uint64_t total)>;

    // Starts at once. The context's I/O thread must outlive the request (the application's
    // context does).
    static boost::shared_ptr<ArchiveDownload> create(const corvane::http::HttpApplicationContext& context,
                                                     const std::string& url,
                                                     boost::shared_ptr<corvane::OutputStream> target,
                                                     StateCallback onState, ProgressCallback onProgress);
    // Calls cancel.
    ~ArchiveDownload();

    // No byte reaches the target once this returns; Cancelled follows with the request's next
    // event. Safe to call again and after the end.
    void cancel();

    struct Shared;

private:
    ArchiveDownload() = default;

    boost::shared_ptr<Shared> shared;
    boost::weak_ptr<corvane::http::HttpDownloaderImpl> request;
};

}  // namespace SoftwareUpdate
