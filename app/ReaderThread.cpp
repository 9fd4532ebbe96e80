#include "ReaderThread.h"

#include "KrController.h"
#include "KrLogText.h"

#include <boost/make_shared.hpp>

#include <thread>
#include <utility>

namespace Multimedia {

GivenUpRead giveUpRead(const QString& what) {
    // A job that no cancel reaches: the read ends when the file gives data or its end.
    return boost::make_shared<corvane::job_ticket>(boost::make_shared<corvane::Controller::Impl>(),
                                                   corvane::log_escaped(what.toStdString()));
}

void startReaderThread(std::function<void()> read, GivenUpRead givenUp) {
    std::thread([read = std::move(read), givenUp = std::move(givenUp)]() mutable {
        read();
        // The file and what reads it go while the thread still counts: the program's end may
        // follow as soon as it does not.
        read = nullptr;
        givenUp.reset();
    }).detach();
}

}  // namespace Multimedia
