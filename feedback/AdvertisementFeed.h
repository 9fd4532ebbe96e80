#pragma once
// Reading the maker's advertisement feed: one detached thread per call downloads the feed,
// keeps the placements meant for this installation (region, language, application, version,
// platform) and hands a provider of them to a callback on that thread.
#include "AdvertisementRotation.h"
#include "HttpApplicationContext.h"
#include "RequestStop.h"

#include <boost/cstdint.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include <cstddef>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {
namespace advertisement {

// Called once on the feed thread: ready with the provider, or download_failed / parse_failed
// with null. It must hand the result over to its own thread itself.
using DownloadCallback = boost::function<void(provider::State, boost::shared_ptr<provider>)>;

// A feed download on its thread. The feed's request blocks that thread for as long as its server
// or name server makes it: `end` stops the request at once and waits for the thread, which then
// only reports the failure, so that nothing of the download runs past its owner's end. Dropped
// without `end`, the download runs on to its own end.
class FeedDownload {
public:
    FeedDownload(boost::shared_ptr<http::RequestStop> stop, boost::thread thread);
    ~FeedDownload();
    FeedDownload(const FeedDownload&) = delete;
    FeedDownload& operator=(const FeedDownload&) = delete;

    // From any thread but the feed thread; once is enough.
    void end();

private:
    const boost::shared_ptr<http::RequestStop> stop;
    std::mutex mutex;
    boost::thread thread;
};

// Copies the context and every input, starts the feed thread and returns its download at once. A
// thread that cannot be started throws boost::thread_resource_error; the callback is then never
// called.
std::shared_ptr<FeedDownload> startAdvertisementDownload(http::HttpApplicationContext& context,
                                                                  std::string url, std::string application,
                                                                  std::string platform, std::string version,
                                                                  std::string region, std::string language,
                                                                  DownloadCallback callback);

// The feed thread's body: download, read, report; nothing is retried. A stopped download reports
// download_failed and reads nothing.
void downloadAdvertisements(http::HttpApplicationContext context, const std::string& url,
                            const std::string& application, const std::string& platform, const std::string& version,
                            const std::string& region, const std::string& language, const DownloadCallback& callback,
                            const boost::shared_ptr<http::RequestStop>& stop = {});

// Feed threads started and not yet ended, process-wide (a shutdown or a test can wait for 0).
std::size_t runningAdvertisementDownloads();

// The placements of the feed meant for these inputs, in document order. Throws
// boost::property_tree::xml_parser_error for a document that the feed gate refuses (one that is
// not well-formed among them).
std::vector<boost::shared_ptr<details::context>> parseAdvertisementFeed(std::istream& feed,
                                                                        const std::string& application,
                                                                        const std::string& platform,
                                                                        const std::string& version,
                                                                        const std::string& region,
                                                                        const std::string& language);

// True when the comma-separated list (spaces removed, ASCII case ignored) holds the value, holds
// "*", names nothing, or the value is empty.
bool matchesList(const std::string& list, const std::string& value);

// Four parts separated by "." or ",", each 0..65535 with an optional "+", packed with the first
// part highest. Writes `result` only when the text reads.
bool parseVersion(const std::string& text, boost::uint64_t& result);

// minimum <= version <= maximum; a bound that does not read is open, and a version that does
// not read is in every range.
bool versionInRange(const std::string& minimum, const std::string& maximum, const std::string& version);

}  // namespace advertisement
}  // namespace corvane
