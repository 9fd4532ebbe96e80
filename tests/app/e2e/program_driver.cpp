// The program's own start, driven from inside: a routine that Qt runs when the application
// object is made waits for the main window, drops the first clip on it (drag enter, drag move,
// drop), hands the second to the view model, waits until both are converted, grabs the window
// into the PNG named in TRALUME_DRIVER_SHOT and quits the way the window's menu does.
// Arguments: the two clips; everything else of the command line is the program's.
#include "MainViewModel.h"
#include "MediaItem.h"
#include "ProgramEntry.h"
#include "base/NotifyList.h"
#include "gui/Dialog.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQmlContext>
#include <QQuickView>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QString firstClip, secondClip;

QQuickView* mainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickView*>(window);
        if (view && view->isExposed() && view->title() == QLatin1String("Tralume")) return view;
    }
    return nullptr;
}

void dropClip(QQuickView* view, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre(view->width() / 2, view->height() / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
}

bool allFinished(ViewModel::Main* main) {
    if (main->items()->count() < 2) return false;
    for (const auto& item : *main->items()) {
        auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
        if (!media) return false;
        const auto state = media->state();
        if (state != ViewModel::MediaItem::DoneState && state != ViewModel::MediaItem::ErrorState) return false;
    }
    return true;
}

void drive() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer] {
        static int step = 0;
        QQuickView* view = mainWindow();
        if (!view) return;
        auto* main = qobject_cast<ViewModel::Main*>(view->rootContext()->contextProperty("dataContext").value<QObject*>());
        if (!main) return;
        if (step == 0) {
            dropClip(view, firstClip);
            main->addItem(secondClip);
            step = 1;
            return;
        }
        if (!allFinished(main)) return;
        timer->stop();
        for (const auto& item : *main->items()) {
            auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
            std::printf("ITEM %d %s\n", static_cast<int>(media->state()), qPrintable(media->title()));
        }
        std::fflush(stdout);
        const QByteArray shot = qgetenv("TRALUME_DRIVER_SHOT");
        if (!shot.isEmpty()) view->grabWindow().save(QString::fromLocal8Bit(shot));
        Mvvm::Qml::Dialog().quitApplication();
    });
    timer->start(100);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    firstClip = QString::fromLocal8Bit(argv[argc - 2]);
    secondClip = QString::fromLocal8Bit(argv[argc - 1]);
    int count = argc - 2;
    argv[count] = nullptr;
    qAddPreRoutine(drive);
    return Tralume::runProgram(count, argv);
}
