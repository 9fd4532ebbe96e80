// The I/O thread. It is never joined from itself: a destructor running on the I/O thread
// only stops the context and lets the thread finish, so nothing it uses is destroyed while
// run is still on its stack.
#include "IoContextWithThread.h"

#include "KrInterface.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>

#include <iostream>

#include <pthread.h>

namespace corvane {
namespace http {

boost::shared_ptr<IoContextWithThread> IoContextWithThread::create(ErrorHandler errorHandler) {
    return boost::make_shared<MakeSharedHelper<IoContextWithThread>>(std::move(errorHandler));
}

IoContextWithThread::IoContextWithThread(ErrorHandler errorHandler_)
    : errorHandler(std::move(errorHandler_)),
      io(boost::make_shared<boost::asio::io_context>(1)),
      thread(&IoContextWithThread::run, io, errorHandler) {}

IoContextWithThread::~IoContextWithThread() { shutdown(); }

void IoContextWithThread::shutdown() {
    // A stopped io_context runs nothing more until restarted, which nothing here does.
    io->stop();
    std::lock_guard<std::mutex> lock(joining);
    try {
        if (thread.get_id() == boost::this_thread::get_id())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    } catch (...) {
        // join is only refused for a thread joining itself, which is handled above.
    }
}

boost::asio::io_context& IoContextWithThread::ioContext() {
    return *io;
}

void IoContextWithThread::run(boost::shared_ptr<boost::asio::io_context> io, ErrorHandler errorHandler) {
    // Named for the stacks of a program that ends slowly, and for tests that look for it.
    (void)pthread_setname_np(pthread_self(), "http io");
    for (;;) {
        try {
            auto guard = boost::asio::make_work_guard(*io);
            const std::size_t handlers = io->run();
            std::cout << "IO thread: " << handlers << " handlers were executed" << std::endl;
            return;
        } catch (...) {
            // The guard is gone: with no other work pending the context has stopped and the
            // next run returns at once.
            const boost::exception_ptr error = boost::current_exception();
            std::cerr << "IO thread exception: " << boost::diagnostic_information(error) << std::endl;
            if (errorHandler)
                errorHandler(error);
        }
    }
}

}  // namespace http
}  // namespace corvane
