#pragma once
// A set with a size limit whose insert waits for room: the dispatcher's count of requests in
// flight, filled by its starting thread and emptied by the I/O thread.
#include <boost/noncopyable.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <set>
#include <stdexcept>

namespace corvane {
namespace utils {

template <class T>
class ConcurrentSet : private boost::noncopyable {
public:
    // A limit of 0 would make every insert wait for ever.
    explicit ConcurrentSet(std::size_t limit) : limit(limit) {
        if (limit < 1)
            throw std::invalid_argument("ConcurrentSet: limit must be at least 1");
    }

    // Waits while the set is full, then adds `x` unless an equal element is present. False,
    // adding nothing, once the set is closed (also for a caller that was waiting).
    bool insert(const T& x) {
        boost::unique_lock<boost::mutex> lock(mutex);
        ++waiters;
        while (items.size() >= limit && !closed)
            cond.wait(lock);
        --waiters;
        if (closed)
            return false;
        if (items.insert(x).second) {
            lock.unlock();
            cond.notify_all();
        }
        return true;
    }

    // Ends every wait in insert and refuses later inserts: an owner that goes away must not
    // wait for room that only a running element can make.
    void close() {
        {
            boost::lock_guard<boost::mutex> lock(mutex);
            closed = true;
        }
        cond.notify_all();
    }

    // Callers of insert waiting for room right now.
    std::size_t waiting() const {
        boost::lock_guard<boost::mutex> lock(mutex);
        return waiters;
    }

    // True when exactly one element was removed.
    bool erase(const T& x) {
        boost::unique_lock<boost::mutex> lock(mutex);
        if (items.empty())
            return false;
        const std::size_t removed = items.erase(x);
        lock.unlock();
        cond.notify_all();
        return removed == 1;
    }

    std::size_t size() const {
        boost::lock_guard<boost::mutex> lock(mutex);
        return items.size();
    }

private:
    std::set<T> items;
    boost::condition_variable cond;
    std::size_t limit;
    std::size_t waiters = 0;
    bool closed = false;
    mutable boost::mutex mutex;
};

}  // namespace utils
}  // namespace corvane
