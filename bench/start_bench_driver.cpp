// The program's own start with a routine of the start benchmark's: once the main window shows
// and the list holds the expected number of restored items, it adds one clip, and from then on a
// 10 ms timer on the GUI thread measures its own lateness. When the clip's conversion has
// completed and one more second has passed it prints
//   STALL <largest lateness in ms after the completion> <largest lateness in ms since the add>
// and quits the way the window's menu does.
//
//   start_bench_driver <expected restored items> <clip> [program options...]
#include "MainViewModel.h"
#include "MediaItem.h"
#include "ProgramEntry.h"
#include "base/NotifyList.h"
#include "gui/Dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

int expectedItems = 0;
QString clip;

QQuickView* mainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickView*>(window);
        if (view && view->isExposed() && view->title() == QLatin1String("Tralume")) return view;
    }
    return nullptr;
}

ViewModel::Main* mainViewModel(QQuickView* view) {
    return qobject_cast<ViewModel::Main*>(view->rootContext()->contextProperty("dataContext").value<QObject*>());
}

// Lateness of a 10 ms timer: each tick's gap to the one before, less the interval.
class StallProbe : public QObject {
public:
    explicit StallProbe(QObject* parent) : QObject(parent) {
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(10);
    }
    void markCompletion() {
        if (m_completedAt < 0) m_completedAt = m_clock.nsecsElapsed();
    }
    bool settled() const { return m_completedAt >= 0 && m_clock.nsecsElapsed() - m_completedAt > 1000000000LL; }
    double afterCompletionMs() const { return m_afterCompletion / 1e6; }
    double sinceAddMs() const { return m_sinceAdd / 1e6; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 late = now - m_last - 10000000LL;
        m_last = now;
        if (late > m_sinceAdd) m_sinceAdd = late;
        if (m_completedAt >= 0 && late > m_afterCompletion) m_afterCompletion = late;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_completedAt = -1;
    qint64 m_afterCompletion = 0;
    qint64 m_sinceAdd = 0;
};

void drive() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer] {
        static StallProbe* probe = nullptr;
        static QSharedPointer<ViewModel::MediaItem> added;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main) return;
        if (!probe) {
            if (main->items()->count() < expectedItems) return;
            probe = new StallProbe(QCoreApplication::instance());
            if (!main->addItem(clip)) {
                std::printf("FAILED add\n");
                std::exit(2);
            }
            added = qSharedPointerCast<ViewModel::MediaItem>(main->items()->at(0));
            // Connected after the view model's own slot: it runs right after the completion work.
            QObject::connect(added.data(), &ViewModel::MediaItem::converterCompleted, probe,
                             [] { probe->markCompletion(); });
            return;
        }
        if (added->state() == ViewModel::MediaItem::ErrorState) {
            std::printf("FAILED conversion\n");
            std::fflush(stdout);
            std::exit(3);
        }
        if (!probe->settled()) return;
        timer->stop();
        std::printf("STALL %.1f %.1f\n", probe->afterCompletionMs(), probe->sinceAddMs());
        std::fflush(stdout);
        added.clear();
        Mvvm::Qml::Dialog().quitApplication();
    });
    timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    expectedItems = std::atoi(argv[1]);
    clip = QString::fromLocal8Bit(argv[2]);
    // The program sees its own name and the options after the two of the benchmark.
    for (int i = 3; i <= argc; ++i) argv[i - 2] = argv[i];
    int count = argc - 2;
    qAddPreRoutine(drive);
    return Tralume::runProgram(count, argv);
}
