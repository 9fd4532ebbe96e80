#pragma once
// The range downloader's shared token: the cancelled flag and the lock under which its events,
// its cancel and the notifier in front of the caller's stream run, so no byte reaches the
// caller's stream once cancel has returned. The token outlives the downloader.
#include <boost/function.hpp>
#include <boost/thread/mutex.hpp>

namespace corvane {
namespace http {

class HttpDownloaderMulti {
public:
    enum State { Running = 0, Paused = 1, Completed = 2, Failed = 3, IoError = 4, Cancelled = 5 };

    struct AsyncToken {
        bool cancelled = false;
        boost::mutex mutex;
        boost::function<void(State)> onState;
    };
};

}  // namespace http
}  // namespace corvane
