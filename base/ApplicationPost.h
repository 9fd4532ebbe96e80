#pragma once
// Hands work to the application object's thread from any other thread (an HTTP answer, a worker's
// report), through one gate: those threads outlive the application object, and from the moment
// it begins to go nothing more may be posted to it.
#include <functional>

namespace Base {

// Queues `call` to run on the application object's thread; from any thread. Nothing happens, and
// false comes back, when there is no application object or it has begun to go (its post routines
// have run); `call` is then destroyed on the calling thread. A later application opens the gate
// again.
bool postToApplication(std::function<void()> call);

}  // namespace Base
