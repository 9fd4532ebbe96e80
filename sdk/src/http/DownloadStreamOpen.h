/*
 * Drives one open as a stackless coroutine: each asynchronous step gets a callback that re-enters
 * operator(), which checks for an earlier completion, an error and a live owner before step()
 * resumes at its last yield. One turn of the loop prepares a stream, opens it and, on a redirect,
 * closes it and turns again with the new URL. The close count taken at construction goes with
 * every prepareStream call, so an owner's close in between refuses the next stream. The object
 * must be held by a boost::shared_ptr, because the pending callbacks keep it alive.
 */
#pragma once
// The open coroutine of a DownloadStream: split the URL, make the stream its scheme asks for,
// open it, and follow redirects up to "max_redirects". It holds its stream object only
// weakly and completes its handler exactly once, also when a step throws.
#include "DownloadStream.h"
#include "StreamVisitors.h"

#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/system/system_error.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {
namespace http {

template <class Handler>
class DownloadStream::OpenCoro : public boost::asio::coroutine,
                                 public boost::enable_shared_from_this<DownloadStream::OpenCoro<Handler>> {
public:
    // Made where the open starts: a close of the owner from then on ends it.
    OpenCoro(boost::weak_ptr<DownloadStream> owner, std::string url, Handler handler)
        : owner_(std::move(owner)), url_(std::move(url)), handler_(std::move(handler)) {
        if (const auto stream = owner_.lock())
            closes_ = stream->closeCount();
    }

    // Called once by the starter with success, then by every completed stream operation.
    void operator()(boost::system::error_code ec) {
        if (done_)
            return;
        // A failed close before a redirect ends the open too, just as a failed open does.
        if (ec)
            return complete(ec);
        // Strong only for this one step; between steps the owner may go, and the next callback
        // then reports owner_dead.
        const boost::shared_ptr<DownloadStream> owner = owner_.lock();
        if (!owner)
            return complete(boost::system::errc::make_error_code(boost::system::errc::owner_dead));
        try {
            step(*owner);
        } catch (const boost::system::system_error& e) {
            // Keeps the code of a refused redirect, operation_not_permitted; exceptions without a
            // code become invalid_argument below.
            complete(e.code());
        } catch (...) {
            complete(boost::system::errc::make_error_code(boost::system::errc::invalid_argument));
        }
    }

private:
    std::function<void(boost::system::error_code)> resumption() {
        auto self = this->shared_from_this();
        return [self](boost::system::error_code ec) { (*self)(ec); };
    }

    void step(DownloadStream& owner) {
        BOOST_ASIO_CORO_REENTER(*this) {
            for (;;) {
                if (!openCurrent(owner, refused_)) {
                    // Posted, so the handler does not run inside this call. An empty refused_
                    // means the scheme has no stream, as with ftp, or with file reached by a
                    // redirect. The code passed on is never empty, so operator() completes with it
                    // without coming back here.
                    BOOST_ASIO_CORO_YIELD boost::asio::post(owner.ioContext(), [r = resumption(), ec = refused_] {
                        r(ec ? ec : boost::system::error_code(boost::asio::error::operation_not_supported));
                    });
                    return;
                }
                BOOST_ASIO_CORO_YIELD {
                    const auto& options = owner.options();
                    visitors::AsyncOpen<std::function<void(boost::system::error_code)>> open(
                        owner.ioContext(), options.get<std::string>("host", ""),
                        options.get<std::string>("service"), options.get<std::string>("target"), resumption());
                    StreamVariant stream = owner.currentStream();
                    boost::apply_visitor(open, stream);
                }
                // With max_redirects 2 the counts 0 and 1 are followed; a third redirect answer
                // leaves the loop and its status becomes the result.
                if (!owner.isHttpKind() || !owner.checkRedirect(url_, redirects_ < owner.maxRedirects()))
                    break;
                ++redirects_;
                // Needs the redirect's status, so it must run before the next turn replaces the
                // stream.
                owner.prepareRedirectRequest();
                BOOST_ASIO_CORO_YIELD {
                    visitors::AsyncClose<std::function<void(boost::system::error_code)>> close(owner.ioContext(),
                                                                                              resumption());
                    StreamVariant stream = owner.currentStream();
                    boost::apply_visitor(close, stream);
                }
            }
            complete(owner.isHttpKind() ? owner.statusAsErrorCode() : boost::system::error_code());
        }
    }

    bool openCurrent(DownloadStream& owner, boost::system::error_code& ec) {
        // Undoes what an earlier open's redirects changed. On a later hop it would bring back the
        // POST that a 303 has just turned into a GET.
        if (redirects_ == 0)
            owner.restoreRequest();
        // Read first, since splitUrl overwrites original_url.
        const std::string previous = owner.options().get<std::string>("original_url", "(undefined)");
        owner.splitUrl(url_);
        return owner.prepareStream(url_, previous, redirects_ > 0, closes_, ec);
    }

    void complete(const boost::system::error_code& ec) {
        done_ = true;
        handler_(ec);
    }

    boost::weak_ptr<DownloadStream> owner_;
    std::uint64_t closes_ = 0;
    boost::system::error_code refused_;
    std::uint64_t redirects_ = 0;
    // checkRedirect writes the redirect's target here, which makes it the URL of the next turn.
    std::string url_;
    Handler handler_;
    bool done_ = false;
};

}  // namespace http
}  // namespace corvane
