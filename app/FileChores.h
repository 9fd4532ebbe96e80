#pragma once
// Calls on the file system of a user's folders (the output folder, an item's input and output):
// on a network mount whose server went away every such call, even a stat, sleeps until the server
// comes back. The window's thread makes none: they run here, one after another, on one thread of
// their own, and what the window needs of them comes back to it by event. A chore queued or
// running counts among the program's jobs, so that the end waits for a held one no longer than
// for a conversion held in a read, and then ends the process without it
// (corvane::end_now_if_jobs_remain).
#include <QString>

#include <functional>

namespace ViewModel {
namespace FileChores {

// Queues `chore` behind the ones before it; `what` says what it does (plain text, a path
// included), for the log should the program's end leave it undone. False when it will not run
// (no thread could be made, or the chores have stopped): the chore is dropped, and the caller
// does without it.
bool post(const QString& what, std::function<void()> chore);

// Makes, on the calling thread (the window's), what carries answers back to it; once is enough.
void prepareAnswers();
// Runs `call` on the window's thread by event, from any thread once prepareAnswers has run there
// (dropped before). The call checks there that what it serves still exists.
void answer(std::function<void()> call);

// The calling thread is the chores thread.
bool onChoresThread();
// No chore is queued or running.
bool idle();

// Ends the chores thread and joins it; later chores are dropped. For the end of the program once
// no job is left: a held chore ends the process before (corvane::end_now_if_jobs_remain).
void stop();

}  // namespace FileChores
}  // namespace ViewModel
