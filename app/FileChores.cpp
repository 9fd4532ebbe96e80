#include "FileChores.h"

#include "ReaderThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

namespace ViewModel {
namespace FileChores {

namespace {

struct Queued {
    std::function<void()> chore;
    // Counts the chore among the program's jobs from its posting to its end.
    Multimedia::GivenUpRead ticket;
};

// Lives to the end of the process: outputs may be let go of during static destruction.
struct Chores {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Queued> queue;
    bool running = false;
    bool stopped = false;
    std::thread thread;
    std::thread::id id;
};

Chores& chores() {
    static Chores* instance = new Chores;
    return *instance;
}

void run() {
    Chores& c = chores();
    ::pthread_setname_np(::pthread_self(), "file chores");
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;) {
        c.changed.wait(lock, [&c] { return !c.queue.empty() || c.stopped; });
        if (c.queue.empty()) return;
        Queued next = std::move(c.queue.front());
        c.queue.pop_front();
        c.running = true;
        lock.unlock();
        try {
            next.chore();
        } catch (...) {
            // A chore that failed simply did not happen; the next ones still run.
        }
        // What the chore holds (an output whose deletion removes its file) goes while it still
        // counts: the program's end may follow as soon as it does not.
        next.chore = nullptr;
        lock.lock();
        c.running = false;
        lock.unlock();
        next.ticket.reset();
        c.changed.notify_all();
        lock.lock();
    }
}

// Lives on the window's thread and is never deleted: an answer may come after what it serves,
// even after the application object, and then simply stays queued.
class AnswerCourier : public QObject {
public:
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    class Event : public QEvent {
    public:
        explicit Event(std::function<void()> call) : QEvent(AnswerCourier::type()), call(std::move(call)) {}
        std::function<void()> call;
    };
    bool event(QEvent* event) override {
        if (event->type() != type()) return QObject::event(event);
        static_cast<Event*>(event)->call();
        return true;
    }
};

std::atomic<AnswerCourier*> courier{nullptr};

}  // namespace

bool post(const QString& what, std::function<void()> chore) {
    Chores& c = chores();
    Queued queued{std::move(chore), Multimedia::giveUpRead(what)};
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.stopped) return false;
        if (!c.thread.joinable()) {
            try {
                c.thread = std::thread(run);
                c.id = c.thread.get_id();
            } catch (const std::system_error&) {
                return false;
            }
        }
        c.queue.push_back(std::move(queued));
    }
    c.changed.notify_all();
    return true;
}

void prepareAnswers() {
    if (!courier.load()) courier.store(new AnswerCourier);
}

void answer(std::function<void()> call) {
    if (AnswerCourier* receiver = courier.load())
        QCoreApplication::postEvent(receiver, new AnswerCourier::Event(std::move(call)));
}

bool onChoresThread() {
    Chores& c = chores();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.thread.joinable() && c.id == std::this_thread::get_id();
}

bool idle() {
    Chores& c = chores();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.queue.empty() && !c.running;
}

void stop() {
    Chores& c = chores();
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.stopped = true;
        ending = std::move(c.thread);
    }
    c.changed.notify_all();
    if (ending.joinable()) ending.join();
}

}  // namespace FileChores
}  // namespace ViewModel
