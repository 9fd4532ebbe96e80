#pragma once
// Text from outside the program (a feed, a server, a request's caller) on its way into a log
// line: what a terminal or an editor would act on is written as an escape, so such text can
// neither start a line of its own that passes for the program's, nor move the cursor, recolour
// the output or turn the rest of the line around. Letters of every script pass as they are.
#include <cstddef>
#include <string>

namespace corvane {

// `text` (UTF-8) with every backslash doubled and written as escapes: the C0 controls and
// DEL ("\n", "\r", "\t", else "\xNN"), the C1 controls, the line and paragraph separators and
// the bidirectional marks, overrides and isolates ("\uNNNN"), and each byte that is not part
// of valid UTF-8 ("\xNN"). At most `limit` bytes of `text` are taken, never part of a
// character; "..." marks a cut.
std::string log_escaped(const std::string& text, std::size_t limit = std::string::npos);

}  // namespace corvane
