#pragma once
// Threads that read a file which may stop giving data without an end (one on a hung network
// mount, a FIFO whose writer went quiet), or look for one there: nothing interrupts such a call,
// so nobody waits for the thread. Once given up it counts among the program's jobs until it returns, so that the program's
// end waits for it no longer than for a conversion held in a read, and then ends the process
// without it (corvane::end_now_if_jobs_remain): no such thread runs on once main has returned.
#include "KrJobRegistry.h"

#include <boost/shared_ptr.hpp>

#include <QString>

#include <functional>

namespace Multimedia {

// Held for a thread that was given up, until the thread returns.
using GivenUpRead = boost::shared_ptr<corvane::job_ticket>;
// `what` says what the read does, for the log should the program's end leave it undone: plain
// text (names from outside included), escaped here.
GivenUpRead giveUpRead(const QString& what = QString());

// Runs `read` on a thread of its own that is never joined; drops what `read` holds, then
// `givenUp` (for a read given up from its start), once it returns. Throws std::system_error when
// no thread can be made.
void startReaderThread(std::function<void()> read, GivenUpRead givenUp = {});

}  // namespace Multimedia
