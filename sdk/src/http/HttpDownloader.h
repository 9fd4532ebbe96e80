#pragma once
// What an owner can ask of a running download from any thread, and the events a download
// reports through its owner's callback.
namespace corvane {
namespace http {

class HttpDownloader {
public:
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual ~HttpDownloader() = 0;
};

inline HttpDownloader::~HttpDownloader() = default;

struct HttpDownloaderEvent {
    enum Event {
        // The open ended: success for status 200, (status, "corvane.http") for another one, or
        // the transport's error. Answer false to stop here.
        Opened = 0,
        Resumed = 1,
        Paused = 2,
        // A 3xx is about to be followed; answer false to end the open with it.
        Redirected = 3,
        // Once per start: eof for a complete body, or how it failed.
        Finished = 4,
    };
};

}  // namespace http
}  // namespace corvane
