/*
 * Forwards calls to the target while holding the token's mutex, after testing its cancelled flag.
 * Whoever sets that flag under the same mutex thus waits for a running write, and no later one
 * reaches the target.
 */
#include "OutputStreamNotifier.h"

#include <boost/thread/lock_guard.hpp>

namespace corvane {

OutputStreamNotifier::OutputStreamNotifier(boost::shared_ptr<Token> token, boost::shared_ptr<OutputStream> target,
                                           boost::function<void(std::uint64_t)> onWritten)
    : token(std::move(token)), target(std::move(target)), onWritten(std::move(onWritten)) {}

std::uint64_t OutputStreamNotifier::write(std::uint64_t length, const char* data) {
    boost::lock_guard<boost::mutex> lock(token->mutex);
    if (token->cancelled)
        return 0;
    const std::uint64_t taken = target->write(length, data);
    total_ += taken;
    // Writes taken as 100 and then 50 bytes report 100 and 150; nothing is reported while the
    // total is 0.
    if (total_ != 0 && onWritten)
        onWritten(total_);
    return taken;
}

void OutputStreamNotifier::close() {
    boost::lock_guard<boost::mutex> lock(token->mutex);
    if (!token->cancelled)
        target->close();
}

void OutputStreamNotifier::flush() {
    boost::lock_guard<boost::mutex> lock(token->mutex);
    if (!token->cancelled)
        target->flush();
}

}  // namespace corvane
