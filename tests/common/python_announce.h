#pragma once
// How a python3 test helper tells its test what happened: `announce(word, ...)` makes one line
// of its words (line ends inside them written as "\r" and "\n") and writes it whole, with one
// call under a lock, and flushes it, to the standard output or, given `into=`, to the end of a
// file. print() writes each word and the line end apart: two request handlers on threads of
// their own could glue their lines into one that no wait recognises. A script starts with this.
#include <string>

namespace tralume::test {

inline const std::string python_announce = R"PY(
import sys as _announce_sys, threading as _announce_threading
_announce_lock = _announce_threading.Lock()
def announce(*words, into=None):
    line = " ".join(str(w) for w in words).replace("\r", "\\r").replace("\n", "\\n") + "\n"
    with _announce_lock:
        if into is None:
            _announce_sys.stdout.write(line)
            _announce_sys.stdout.flush()
        else:
            with open(into, "a") as f:
                f.write(line)
)PY";

}  // namespace tralume::test
