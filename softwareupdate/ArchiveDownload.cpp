/*
 * Carries one archive from a GET request into an output stream and translates the request's events
 * into the range downloader's states. The request's callback owns the Shared block, while the
 * ArchiveDownload holds the request only weakly, so an event can still be handled after the owner
 * is gone. Events and cancel meet under the mutex of the token in Shared. Cancel raises the
 * token's flag, and the next event turns it into the Cancelled state.
 */
#include "ArchiveDownload.h"

#include "HttpDownloaderHelper.h"
#include "HttpDownloaderImpl.h"
#include "HttpHeaderValues.h"
#include "OutputStreamNotifier.h"

#include <boost/asio/error.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <limits>

namespace SoftwareUpdate {

using corvane::http::HttpDownloaderEvent;
using corvane::http::HttpDownloaderImpl;

// What the request's callback and the notifier share with the owner: the range downloader's
// token (cancelled flag and lock), the callbacks and what is known of the response.
struct ArchiveDownload::Shared {
    boost::shared_ptr<corvane::http::HttpDownloaderMulti::AsyncToken> token =
        boost::make_shared<corvane::http::HttpDownloaderMulti::AsyncToken>();
    StateCallback onState;
    ProgressCallback onProgress;
    // Weak, because the request holds the callback and the callback holds this block: a strong
    // pointer would close a cycle and neither would be freed.
    boost::weak_ptr<HttpDownloaderImpl> request;
    // All ones means the size is not known: before the response opens, and after it when there is
    // no Content-Length.
    std::uint64_t total = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t written = 0;
    bool ended = false;

    // Under the token's lock.
    void report(State state) {
        if (ended) return;
        // Relies on the order of the enumerators: Completed and whatever follows it count as
        // final. The mark is set before the callback runs, and later reports are dropped.
        if (state >= State::Completed) ended = true;
        if (onState) onState(state);
    }

    // Here total is the count of bytes written so far, not the expected size, which is
    // self->total. Nothing is reported once the block is gone.
    static void onWritten(const boost::weak_ptr<Shared>& weak, std::uint64_t total) {
        if (auto self = weak.lock()) {
            self->written = total;
            if (self->onProgress) self->onProgress(total, self->total);
        }
    }

    // Handles one event of the request under the token's lock, which stays held while the owner's
    // callbacks run. The cancelled flag is looked at before the event itself, so after a cancel
    // even a successful finish is reported as Cancelled.
    static bool onEvent(const boost::shared_ptr<Shared>& self, HttpDownloaderEvent::Event event,
                        boost::system::error_code ec) {
        boost::lock_guard<boost::mutex> lock(self->token->mutex);
        if (self->token->cancelled) {
            self->report(State::Cancelled);
            return false;
        }
        switch (event) {
        case HttpDownloaderEvent::Opened:
            // Anything but a 200 (a status, a transport failure) ends the download.
            if (ec) {
                self->report(State::Failed);
                return false;
            }
            if (auto request = self->request.lock())
                self->total = corvane::http::getContentLength(request->responseHeaders(),
                                                              std::numeric_limits<std::uint64_t>::max());
            self->report(State::Running);
            return true;
        case HttpDownloaderEvent::Resumed:
            self->report(State::Running);
            return true;
        case HttpDownloaderEvent::Paused:
            self->report(State::Paused);
            return true;
        case HttpDownloaderEvent::Redirected:
            return true;
        // The error code tells how the transfer ended, and end of file is the success case. Any
        // code not named here, a clear one included, counts as Failed.
        case HttpDownloaderEvent::Finished:
            if (ec == boost::asio::error::operation_aborted) {
                self->report(State::Cancelled);
            } else if (ec == boost::system::errc::io_error) {
                self->report(State::IoError);
            } else if (ec == boost::asio::error::eof) {
                // Repeats the last count before Completed, so that even an empty body gives a
                // progress report.
                if (self->onProgress) self->onProgress(self->written, self->total);
                self->report(State::Completed);
            } else {
                self->report(State::Failed);
            }
            return true;
        }
        return false;
    }
};

boost::shared_ptr<ArchiveDownload> ArchiveDownload::create(const corvane::http::HttpApplicationContext& context,
                                                           const std::string& url,
                                                           boost::shared_ptr<corvane::OutputStream> target,
                                                           StateCallback onState, ProgressCallback onProgress) {
    boost::shared_ptr<ArchiveDownload> download(new ArchiveDownload());
    auto shared = boost::make_shared<Shared>();
    // Copied here before the next line moves it away; the two lines cannot change places.
    shared->token->onState = onState;
    shared->onState = std::move(onState);
    shared->onProgress = std::move(onProgress);
    download->shared = shared;

    // The notifier gets a weak pointer and does not keep the block alive; the event callback bound
    // below holds the strong one.
    const boost::weak_ptr<Shared> weak = shared;
    auto notifier = boost::make_shared<corvane::OutputStreamNotifier>(
        shared->token, std::move(target), [weak](std::uint64_t total) { Shared::onWritten(weak, total); });
    HttpDownloaderImpl::Callback callback =
        boost::bind(&Shared::onEvent, shared, boost::placeholders::_1, boost::placeholders::_2);
    auto request = boost::make_shared<HttpDownloaderImpl>(context.ioContext(), context.connectionSettings(), url,
                                                          notifier, callback, context.sessionEmulator());
    request->setMethod(boost::beast::http::verb::get);
    request->addHeaders(corvane::http::assembleRequestHeaders(context.headers(), {}, context.sessionEmulator(), url,
                                                              {}));
    request->setBandwidth(context.bandwidth());
    {
        // onEvent reads this pointer under the same lock to get at the response headers, so it
        // must be set before the request starts.
        boost::lock_guard<boost::mutex> lock(shared->token->mutex);
        shared->request = request;
    }
    download->request = request;
    // Last, with everything wired: from here on the I/O thread may call back, even before the
    // caller has the returned pointer.
    request->start();
    return download;
}

// The block lives on with the request's callback, so onState may still get Cancelled after this:
// what the callbacks use must not depend on this object being alive.
ArchiveDownload::~ArchiveDownload() { cancel(); }

void ArchiveDownload::cancel() {
    // Null only when create fails before it has handed over the block.
    if (!shared) return;
    // Waits for a callback in progress. The mutex is not recursive, so a call from inside a
    // callback would block on itself.
    boost::lock_guard<boost::mutex> lock(shared->token->mutex);
    // Raised before the request is cancelled, so that the event this causes already finds the flag
    // set. A request that is gone needs no cancelling.
    shared->token->cancelled = true;
    if (auto current = request.lock()) current->cancel();
}

}  // namespace SoftwareUpdate
