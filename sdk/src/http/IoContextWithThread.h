#pragma once
// One io_context and the one thread that runs it: every asynchronous download, time-out and
// meter tick of a context runs its handlers here. A throwing handler does not end the thread.
#include <boost/asio/io_context.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include <mutex>

namespace corvane {
namespace http {

class IoContextWithThread : private boost::noncopyable {
public:
    using ErrorHandler = boost::function<void(boost::exception_ptr)>;

    // Starts the thread. Throws boost::thread_resource_error when it cannot.
    static boost::shared_ptr<IoContextWithThread> create(ErrorHandler errorHandler);

    // Stops the io_context (queued handlers are not run). Elsewhere it joins the thread; on
    // the I/O thread itself (the last owner let go inside a handler) it lets the thread end
    // on its own, which frees the io_context once its run has returned.
    ~IoContextWithThread();

    boost::asio::io_context& ioContext();

    // Stops the io_context for good and joins the thread (elsewhere than on it): no handler runs
    // afterwards, whoever still shares this object; queued ones are dropped with it.
    void shutdown();

    // The thread body: runs the io_context until it is stopped, then writes "IO thread: <n>
    // handlers were executed". An exception is written to stderr, handed to the error
    // handler, and the io_context run again.
    static void run(boost::shared_ptr<boost::asio::io_context> io, ErrorHandler errorHandler);

protected:
    explicit IoContextWithThread(ErrorHandler errorHandler);

private:
    ErrorHandler errorHandler;
    // Shared with the thread body, so it outlives this object while run is on the stack.
    boost::shared_ptr<boost::asio::io_context> io;
    boost::thread thread;
    // shutdown may come from two threads (the program's end and the last owner's release).
    std::mutex joining;
};

}  // namespace http
}  // namespace corvane
