// The program's own start, driven from inside by a routine that Qt runs when the application
// object is made. TRALUME_DRIVER_ROUTINE chooses it:
// - "convert" (the default): waits for the main window, drops the first clip on it (drag enter,
//   drag move, drop), hands the second to the view model, waits until both are converted, grabs
//   the window into the PNG named in TRALUME_DRIVER_SHOT and quits the way the window's menu
//   does. The last two arguments are the clips.
// - "feeds": reports when the first pinned notice shows ("PINNED <seconds> <title>") and when
//   the update dialog opens ("UPDATE <seconds>"), counted from the start, then quits.
// - "agreement": when the agreement dialog is up, reports whether it lies over the main window
//   ("AGREEMENT over" or "AGREEMENT apart") and presses Escape on it.
// - "language": reports the Language list ("LANGUAGES <names joined by |> <current index>") and
//   the empty window's texts ("TEXT <button>|<hint>") and one of Qt's own ("QT <the file dialog's
//   Back>"). With TRALUME_DRIVER_LANGUAGE set, it then opens the Preferences, chooses that name in the Language box, reports the message that
//   follows ("MESSAGE <title>|<text>|<first button>|<second button>") and presses its first
//   button; otherwise it quits.
// - "convert-one": adds the last argument, reports "CONVERTING <partial file>" once its
//   conversion has made progress and "ENDED <state> <output>" when it has ended; quits at one of
//   them when TRALUME_DRIVER_QUIT says so ("converting" or "ended"); with "asked" it answers the
//   window's question, once the user's Quit has opened it (whether the conversion has made
//   progress or not), with its first button and reports "QUESTION <title>", then "ANSWERED <the
//   steady clock's microseconds>" once the answer is given. With TRALUME_DRIVER_HOLD
//   set it pauses the conversion there instead and reports "PAUSED <partial file>" once paused;
//   when that file is no longer at its path (the test has moved or deleted its folder) it
//   resumes the conversion and reports "RESUMED". A failed item adds "FAILED
//   <error> <missing library>" and the texts of the rows' description lines ("ROWS <texts joined
//   by |>"); then every finished item (one restored from an earlier run) is played, as its
//   button does, and reports "PLAYED <state> <title>".
//   With TRALUME_DRIVER_HOLD it also reports "ASKING 1" when the window's quit question
//   opens, "ASKING 0" when it closes without a quit, and "OFFERED <offer shown 0/1>" when an
//   update is offered.
// - "queue": adds the first of the last TRALUME_DRIVER_CLIPS arguments and, once it converts,
//   reports "CONVERTING <partial file>" and adds the others, which wait behind it (on two
//   processors the conversions take one at a time); reports "WAITING <title> <partial file>" for
//   each once it has its partial file, then "QUEUED". When the file named in TRALUME_DRIVER_GO
//   exists it pauses the first, so that the others go on; reports "ENDED <state> <error>
//   <title>|<output>" as each of them ends, and once all have, the rows' description lines
//   ("ROWS <texts joined by |>"), grabs the window into the PNG named in TRALUME_DRIVER_SHOT
//   (if any) and quits as the user does (confirming the question).
// - "keys": opens the Preferences and reports "PANEL open", then "PANEL closed" once a key (the
//   test's) has closed them; does that twice. Then adds the last argument, pauses it once its
//   conversion has made progress and reports "PAUSED <partial file>". Each time the window's
//   question opens it reports "QUESTION <title>" and answers it: the first time with its second
//   button (then reports "KEPT <state of the item>"), the second time with its first.
// - "font": reports the application font's family and the desktop's ("FONT <app>|<desktop>|<size>")
//   and quits.
// - "rows": once the items of the last run are in, reports every row ("ROW <state> <error>
//   <show in folder 0/1> <description cut 0/1> <output>|<description>") and quits.
// - "bin": once the items of the last run are in, sets a double-click interval of three seconds,
//   reports the list's length ("COUNT <n>") and the middle of the top row in the window ("ROW <x>
//   <y>"); once the pointer has brought out the row's bin, the move that would bring the pointer
//   onto it ("MOVE <number> <dx> <dy>"), until "HOVER": the pointer is on the bin. Each press of
//   F12 reports the list's length ("MARK <n>").
// - "menus": once no update check runs, reports every entry of the menu bar ("ENTRY <menu>|
//   <entry>|<enabled 0/1>"); when Check For Updates is enabled it takes it and reports the box
//   that answers ("BOX <text>|<details>|<buttons joined by ,>"), closing it; then quits.
// - "banner": once the advertisement service has read its feed, asks it for an advertisement
//   (past its gates) until a banner fetch is under way, and reports "FETCHING <seconds>"; once
//   the fetch has come back (decoded, refused or failed), "FETCHED <seconds>".
// - "ask": adds the last argument and holds its conversion paused ("PAUSED <partial file>"),
//   then asks to quit once for each answer of TRALUME_DRIVER_ANSWERS ("cancel" or "quit", joined
//   by commas), the way TRALUME_DRIVER_WAY says. "language": in the Preferences, chooses the
//   next name of TRALUME_DRIVER_LANGUAGES (joined by "|") and presses the first button of the
//   message that follows ("MESSAGE <title>|<first button>"). "update": takes the update the
//   update dialog offers, and once the download dialog offers its install ("READY <button>")
//   presses that; a later ask is File > Quit. Each question that opens reports "QUESTION
//   <title>|<first button>|<second button>", goes into the PNG named in TRALUME_DRIVER_SHOT
//   (the first one) and gets its answer; after "cancel" it reports "KEPT <item state> <partial
//   file there 0/1> <update state> <Check For Updates enabled 0/1> <update windows shown 0/1>".
// - "remove-held": once the items of the last run are in, removes the top one from the list (as
//   its bin's "remove" does, the file kept), reports "REMOVED <title>" and quits; the end is then
//   held where the event loop has ended and the list is not yet written ("HOLDING") until the
//   file named in TRALUME_DRIVER_GO exists.
// - "check": once the main window is up, starts the update manager's silent check, as its timer
//   does ten seconds after the start, and reports "CHECKING". With TRALUME_DRIVER_GO set, it
//   quits as the user does (Quit, confirmed) as soon as the file it names exists, and reports
//   "QUIT". Every window other than the main window reports as it shows ("OPENED <title> <1 when
//   the program had begun to end, else 0>").
// - "play": once the items of the last run are in, plays the top row as its double click does and
//   reports "PLAYING <state> <title>" once that has come back, and "STARTED <title>" as soon as the
//   row plays. When the file named in TRALUME_DRIVER_GO exists, it plays the second row the same
//   way and reports "SECOND <title>" as soon as that row plays. Each press of F12 reports the
//   list's length ("MARK <n>").
// - "commands": gives the commands that the test appends, a line each, to the file named in
//   TRALUME_DRIVER_COMMANDS, one after another, as the user gives them through the window: "add
//   <path>" (as the open dialog adds a file), "remove <title>" (the row's Delete), "delete <title>"
//   (the row's Shift+Delete, then the question's Delete), "clear-files" (Remove All, then the
//   question's Delete Files) and "ping". Each reports "DONE <command> <milliseconds the window's
//   thread spent in it> <rows left>" once given, a ping "PONG <rows> <conversion count> <whether
//   the quit would ask first 0/1>"; each row reports "STATE <state> <title>|<partial file>"
//   whenever its state changes.
// A failed item of "convert-one" adds its row ("ROW ...", as "rows") and, when the row offers
// its folder, shows it there as the row's button does.
// Everything else of the command line is the program's. The report goes to the file named in
// TRALUME_DRIVER_REPORT (the standard output without it).
#include "MainViewModel.h"
#include "MediaItem.h"
#include "ProgramEntry.h"
#include "base/NotifyList.h"
#include "feedback/Advertisement.h"
#include "gui/ApplicationEnd.h"
#include "gui/Dialog.h"
#include "gui/Translator.h"
#include "notification/UserNotificationCenter.h"
#include "softwareupdate/Manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QQmlListReference>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQmlContext>
#include <QtQml/qqml.h>
#include <QQuickView>
#include <QSet>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

QString firstClip, secondClip;
QStringList queueClips;
QElapsedTimer sinceStart;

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

ViewModel::Main* mainViewModel(QQuickView* view) {
    return qobject_cast<ViewModel::Main*>(view->rootContext()->contextProperty("dataContext").value<QObject*>());
}

// Not the standard output when a file is named: the program's log writes there from a thread of
// its own, and a report line could meet a log line on one line.
void report(const QString& line) {
    static std::FILE* const out = [] {
        const QByteArray path = qgetenv("TRALUME_DRIVER_REPORT");
        std::FILE* file = path.isEmpty() ? nullptr : std::fopen(path.constData(), "a");
        return file ? file : stdout;
    }();
    std::fprintf(out, "%s\n", qPrintable(line));
    std::fflush(out);
}

QString seconds() { return QString::number(sinceStart.elapsed() / 1000.0, 'f', 1); }

// Runs `step` every 100 ms until it answers true.
void every100ms(std::function<bool()> step) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (step()) timer->stop();
    });
    timer->start(100);
}

// The window grabbed into the PNG named in TRALUME_DRIVER_SHOT, if any.
void grabShot(QQuickView* view) {
    const QByteArray shot = qgetenv("TRALUME_DRIVER_SHOT");
    if (!shot.isEmpty()) view->grabWindow().save(QString::fromLocal8Bit(shot));
}

// As the user does: Quit, then Quit again in the question about the unfinished conversions.
void quitConfirmed(QQuickView* view) {
    if (QQuickItem* root = view->rootObject()) root->setProperty("quitConfirmedByUser", true);
    Mvvm::Qml::Dialog().quitApplication();
}

void convertTwo() {
    every100ms([] {
        static bool started = false;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main) return false;
        if (!started) {
            dropClip(view, firstClip);
            main->addItem(secondClip);
            started = true;
            return false;
        }
        if (!allFinished(main)) return false;
        for (const auto& item : *main->items()) {
            auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
            report(QStringLiteral("ITEM %1 %2").arg(static_cast<int>(media->state())).arg(media->title()));
        }
        grabShot(view);
        Mvvm::Qml::Dialog().quitApplication();
        return true;
    });
}

QString pinnedNotice() {
    auto* centre = Notification::ViewModel::UserNotificationCenter::instance();
    if (!centre) return {};
    Base::NotifyListModel* notices = centre->userNotificationList();
    for (int row = 0; row < notices->rowCount(); ++row) {
        auto* notice = qobject_cast<Notification::ViewModel::UserNotification*>(
            notices->data(notices->index(row), Base::NotifyListModel::ObjectRole).value<QObject*>());
        if (notice && notice->pin()) return notice->title();
    }
    return {};
}

bool updateDialogShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("SoftwareUpdate::UpdateView")) return true;
    }
    return false;
}

void watchFeeds() {
    every100ms([] {
        static bool pinned = false, update = false;
        if (!pinned) {
            const QString title = pinnedNotice();
            if (!title.isEmpty()) {
                report(QStringLiteral("PINNED %1 %2").arg(seconds(), title));
                pinned = true;
            }
        }
        if (!update && updateDialogShown()) {
            report(QStringLiteral("UPDATE %1").arg(seconds()));
            update = true;
        }
        if (!pinned || !update) return false;
        Mvvm::Qml::Dialog().quitApplication();
        return true;
    });
}

void refuseAgreement() {
    every100ms([] {
        QWidget* dialog = QApplication::activeModalWidget();
        QQuickView* view = mainWindow();
        if (!dialog || !view || !dialog->isVisible() || !dialog->inherits("Agreement::AgreementView")) return false;
        const bool over = view->geometry().contains(dialog->geometry().center());
        report(over ? QStringLiteral("AGREEMENT over") : QStringLiteral("AGREEMENT apart"));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &release);
        return true;
    });
}

QStringList visibleTexts(QQuickItem* item, const QString& name) {
    QStringList texts;
    if (!item || !item->isVisible()) return texts;
    if (item->objectName() == name) texts << item->property("text").toString();
    for (QQuickItem* child : item->childItems()) texts << visibleTexts(child, name);
    return texts;
}

// Every item of that object name under `item`, shown or not.
void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>* found) {
    if (!item) return;
    if (item->objectName() == name) found->append(item);
    for (QQuickItem* child : item->childItems()) collectItems(child, name, found);
}

// The rows of the list, top first.
QList<QQuickItem*> listRows(QQuickView* view) {
    QList<QQuickItem*> rows;
    collectItems(view->contentItem(), QStringLiteral("mediaItem"), &rows);
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return rows;
}

QQuickItem* childNamed(QQuickItem* item, const QString& name) {
    QList<QQuickItem*> found;
    collectItems(item, name, &found);
    return found.isEmpty() ? nullptr : found.first();
}

// The rows' description lines, as the user reads them ("ROWS <texts joined by |>").
void reportDescriptions(QQuickView* view) {
    report(QStringLiteral("ROWS %1").arg(visibleTexts(view->rootObject(), QStringLiteral("description")).join(QLatin1Char('|'))));
}

// A row as its user reads it: the item's state and error, whether the row offers its folder,
// whether its description is cut short, its output and its description.
void reportRows(QQuickView* view) {
    for (QQuickItem* row : listRows(view)) {
        auto* media = qobject_cast<ViewModel::MediaItem*>(row->property("viewModel").value<QObject*>());
        QQuickItem* description = childNamed(row, QStringLiteral("description"));
        auto* showInFolder = row->property("showOutputAction").value<QObject*>();
        if (!media || !description || !showInFolder) continue;
        report(QStringLiteral("ROW %1 %2 %3 %4 %5|%6")
                   .arg(static_cast<int>(media->state()))
                   .arg(static_cast<int>(media->error()))
                   .arg(showInFolder->property("enabled").toBool() ? 1 : 0)
                   .arg(description->property("truncated").toBool() ? 1 : 0)
                   .arg(media->outputPath(), description->property("text").toString()));
    }
}

void reportFailure(QQuickView* view, ViewModel::Main* main, ViewModel::MediaItem* failed) {
    report(QStringLiteral("FAILED %1 %2").arg(static_cast<int>(failed->error())).arg(failed->missingLibrary()));
    reportDescriptions(view);
    reportRows(view);
    for (QQuickItem* row : listRows(view)) {
        if (row->property("viewModel").value<QObject*>() != failed) continue;
        auto* showInFolder = row->property("showOutputAction").value<QObject*>();
        if (showInFolder && showInFolder->property("enabled").toBool()) QMetaObject::invokeMethod(showInFolder, "trigger");
    }
    for (const auto& item : *main->items()) {
        auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
        if (!media || media->state() != ViewModel::MediaItem::DoneState) continue;
        media->play();
        report(QStringLiteral("PLAYED %1 %2").arg(static_cast<int>(media->state())).arg(media->title()));
    }
}

void confirmQuestion();

// The update manager the main view model keeps to itself.
struct UpdateManagerOf : AppUtils::Qml::MainViewModel {
    static SoftwareUpdate::Manager* of(const AppUtils::Qml::MainViewModel& main) {
        return (main.*(&UpdateManagerOf::updateManager))();
    }
};

// Reports "ASKING 1" when the main window's quit question opens and "ASKING 0" when it closes
// without a quit, and "OFFERED <shown 0/1>" each time the update manager has an update to offer:
// the offer's window may then wait aside for the question's answer.
void watchQuestionAndOffer(QQuickView* view, ViewModel::Main* main) {
    QQuickItem* root = view->rootObject();
    if (!root) return;
    const int index = root->metaObject()->indexOfProperty("dialogAskingToClose");
    if (index >= 0) {
        // A QML property's change reaches a lambda only through a slot: the timer's, at once.
        auto* relay = new QTimer(root);
        relay->setSingleShot(true);
        relay->setInterval(0);
        QObject::connect(relay, &QTimer::timeout, [root] {
            report(QStringLiteral("ASKING %1").arg(root->property("dialogAskingToClose").toBool() ? 1 : 0));
        });
        const QMetaMethod notify = root->metaObject()->property(index).notifySignal();
        QObject::connect(root, notify, relay, relay->metaObject()->method(relay->metaObject()->indexOfSlot("start()")));
    }
    if (SoftwareUpdate::Manager* manager = UpdateManagerOf::of(*main)) {
        // Queued, as the update dialogs' controller is, and connected after it: it has opened
        // the offer, or kept it aside, by now.
        QObject::connect(manager, &SoftwareUpdate::Manager::updateAvailable, manager, [] {
            bool shown = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                shown = shown || (widget->isVisible() && widget->windowTitle() == QLatin1String("Software Update"));
            report(QStringLiteral("OFFERED %1").arg(shown ? 1 : 0));
        }, Qt::QueuedConnection);
    }
}

void convertOne() {
    // TRALUME_DRIVER_QUIT: "converting" quits once the conversion has made progress, "ended"
    // once it has ended, "asked" confirms the user's Quit; anything else leaves the program
    // running.
    static const QByteArray quitWhen = qgetenv("TRALUME_DRIVER_QUIT");
    static const bool hold = qEnvironmentVariableIsSet("TRALUME_DRIVER_HOLD");
    every100ms([] {
        static bool added = false, converting = false;
        // The partial file of the conversion held paused, once it is paused.
        static QString held;
        static bool resumed = false;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main) return false;
        if (!added) {
            if (hold) watchQuestionAndOffer(view, main);
            main->addItem(secondClip);
            added = true;
            // Whenever the user quits: a conversion whose input stalls makes no progress.
            if (quitWhen == "asked") confirmQuestion();
            return false;
        }
        for (const auto& item : *main->items()) {
            auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
            // Items restored from an earlier run have no input.
            if (!media || media->inputPath().isEmpty()) continue;
            const auto state = media->state();
            if (!converting && state == ViewModel::MediaItem::ConvertState && media->converterCompleteness() > 0) {
                converting = true;
                report(QStringLiteral("CONVERTING %1").arg(media->partialOutputPath()));
                if (quitWhen == "converting") {
                    quitConfirmed(view);
                    return true;
                }
                if (hold) media->pauseConverter();
            }
            if (hold && held.isEmpty() && state == ViewModel::MediaItem::PauseState) {
                held = media->partialOutputPath();
                report(QStringLiteral("PAUSED %1").arg(held));
            } else if (!held.isEmpty() && !resumed && !QFileInfo::exists(held)) {
                resumed = true;
                report(QStringLiteral("RESUMED"));
                media->resumeConverter();
            }
            if (state == ViewModel::MediaItem::DoneState || state == ViewModel::MediaItem::ErrorState) {
                report(QStringLiteral("ENDED %1 %2").arg(static_cast<int>(state)).arg(media->outputPath()));
                if (state == ViewModel::MediaItem::ErrorState) reportFailure(view, main, media);
                if (quitWhen == "ended") Mvvm::Qml::Dialog().quitApplication();
                return true;
            }
        }
        return false;
    });
}

void convertQueue() {
    static const QString go = qEnvironmentVariable("TRALUME_DRIVER_GO");
    every100ms([] {
        static QPointer<ViewModel::MediaItem> first;
        static bool started = false, added = false, queued = false, paused = false;
        static QSet<QString> waiting, ended;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main || queueClips.isEmpty()) return false;
        if (!started) {
            main->addItem(queueClips.first());
            started = true;
            return false;
        }
        for (const auto& item : *main->items()) {
            auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
            if (!first && media && media->inputPath() == queueClips.first()) first = media;
        }
        if (!added) {
            if (!first || first->state() != ViewModel::MediaItem::ConvertState || first->converterCompleteness() == 0)
                return false;
            report(QStringLiteral("CONVERTING %1").arg(first->partialOutputPath()));
            for (const QString& clip : queueClips.mid(1)) main->addItem(clip);
            added = true;
            return false;
        }
        for (const auto& item : *main->items()) {
            auto* media = qobject_cast<ViewModel::MediaItem*>(item.data());
            // Items restored from an earlier run have no input.
            if (!media || media == first || media->inputPath().isEmpty()) continue;
            const auto state = media->state();
            if (!waiting.contains(media->title()) && !media->partialOutputPath().isEmpty()) {
                waiting.insert(media->title());
                report(QStringLiteral("WAITING %1 %2").arg(media->title(), media->partialOutputPath()));
            }
            const bool over = state == ViewModel::MediaItem::DoneState || state == ViewModel::MediaItem::ErrorState;
            if (over && !ended.contains(media->title())) {
                ended.insert(media->title());
                report(QStringLiteral("ENDED %1 %2 %3|%4")
                           .arg(static_cast<int>(state))
                           .arg(static_cast<int>(media->error()))
                           .arg(media->title(), media->outputPath()));
            }
        }
        const int others = queueClips.size() - 1;
        if (!queued && waiting.size() == others) {
            queued = true;
            report(QStringLiteral("QUEUED"));
        }
        if (queued && !paused && QFileInfo::exists(go)) {
            paused = true;
            if (first) first->pauseConverter();
        }
        if (ended.size() < others) return false;
        reportDescriptions(view);
        grabShot(view);
        quitConfirmed(view);
        return true;
    });
}

// The first item under `item` with the object name, visible ones before hidden ones.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

void clickItem(QQuickView* view, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, view->mapToGlobal(centre.toPoint()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, view->mapToGlobal(centre.toPoint()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
}

// The window's message dialog once it has opened and its buttons have come to rest.
QObject* openedMessage(QQuickView* view) {
    for (QQuickItem* item : view->rootObject() ? qobject_cast<QQuickItem*>(view->rootObject())->childItems()
                                               : QList<QQuickItem*>()) {
        if (item->metaObject()->indexOfProperty("closeButtonShown") >= 0 && item->property("opened").toBool())
            return item;
    }
    return nullptr;
}

struct shownMessage {
    QObject* content = nullptr;
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
};

// The window's open message with its texts and first two buttons, once it has been open for
// half a second (its buttons have come to rest); empty until then. `ticks` counts the calls.
shownMessage restedMessage(QQuickView* view, int& ticks) {
    QObject* message = openedMessage(view);
    if (!message || ++ticks < 5) return {};
    shownMessage shown;
    // The dialog's buttons live in the window's pop-up layer.
    shown.first = findItem(view->contentItem(), QStringLiteral("dialogButton0"));
    shown.second = findItem(view->contentItem(), QStringLiteral("dialogButton1"));
    // The dialog hands its texts to the content it shows and resets its own.
    shown.content = message->property("content").value<QObject*>();
    if (!shown.first || !shown.second) shown.content = nullptr;
    return shown;
}

void chooseLanguage() {
    every100ms([] {
        static int step = 0;
        static int ticks = 0;
        QQuickView* view = mainWindow();
        Gui::Translator* translator = Gui::Translator::instance();
        auto* root = view ? qobject_cast<QQuickItem*>(view->rootObject()) : nullptr;
        if (!root || !translator) return false;
        const QString wanted = qEnvironmentVariable("TRALUME_DRIVER_LANGUAGE");
        if (step == 0) {
            QQuickItem* button = findItem(root, QStringLiteral("placeholderButton"));
            QQuickItem* hint = findItem(root, QStringLiteral("placeholderText"));
            if (!button || !hint) return false;
            const Gui::ListModelWithIndex* list = translator->languageList();
            report(QStringLiteral("LANGUAGES %1 %2").arg(list->list().join(QLatin1Char('|'))).arg(list->index()));
            report(QStringLiteral("TEXT %1|%2").arg(button->property("text").toString(), hint->property("text").toString()));
            report(QStringLiteral("QT %1").arg(QCoreApplication::translate("QFileDialog", "Back")));
            if (wanted.isEmpty()) {
                Mvvm::Qml::Dialog().quitApplication();
                return true;
            }
            QObject* preferences = root->property("preferencesAction").value<QObject*>();
            if (preferences) QMetaObject::invokeMethod(preferences, "trigger");
            step = 1;
            return false;
        }
        if (step == 1) {
            QQuickItem* languageBox = findItem(view->contentItem(), QStringLiteral("languageBox"));
            QObject* box = languageBox ? languageBox->property("comboBox").value<QObject*>() : nullptr;
            if (!box) return false;
            // What the box does when the user picks an entry from its pop-up.
            const int index = translator->languageList()->list().indexOf(wanted);
            QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
            step = 2;
            return false;
        }
        const shownMessage message = restedMessage(view, ticks);
        if (!message.content) return false;
        report(QStringLiteral("MESSAGE %1|%2|%3|%4")
                   .arg(message.content->property("title").toString(),
                        message.content->property("description").toString(), message.first->property("text").toString(),
                        message.second->property("text").toString()));
        clickItem(view, message.first);
        return true;
    });
}

// Answers the window's question with its first button once it is open, after reporting
// "QUESTION <title>"; then reports when it answered ("ANSWERED <microseconds>"), on the system's
// monotonic clock that the test reads too: a test times the end from there, not from its own
// look at the report.
void confirmQuestion() {
    every100ms([] {
        static int ticks = 0;
        QQuickView* view = mainWindow();
        const shownMessage message = view ? restedMessage(view, ticks) : shownMessage();
        if (!message.content) return false;
        report(QStringLiteral("QUESTION %1").arg(message.content->property("title").toString()));
        clickItem(view, message.first);
        const auto answered = std::chrono::steady_clock::now().time_since_epoch();
        report(QStringLiteral("ANSWERED %1").arg(std::chrono::duration_cast<std::chrono::microseconds>(answered).count()));
        return true;
    });
}

// The main window's pop-up host (which shows the Preferences).
QObject* popupHost(QQuickView* view) {
    return view->rootObject() ? view->rootObject()->property("modalDialog").value<QObject*>() : nullptr;
}

bool preferencesOpen(QQuickView* view) {
    QObject* host = popupHost(view);
    return host && host->property("opened").toBool();
}

// Closed and done closing: the host has let its panel go.
bool preferencesGone(QQuickView* view) {
    QObject* host = popupHost(view);
    return host && !host->property("opened").toBool() && !host->property("item").value<QObject*>();
}

void closeKeysAndQuestions() {
    every100ms([] {
        static int step = 0;
        static int ticks = 0;
        static int questions = 0;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        auto* root = view ? qobject_cast<QQuickItem*>(view->rootObject()) : nullptr;
        if (!main || !root) return false;
        auto item = main->items()->isEmpty() ? nullptr : qobject_cast<ViewModel::MediaItem*>(main->items()->at(0).data());
        switch (step) {
        case 0:
        case 2:
            if (QObject* preferences = root->property("preferencesAction").value<QObject*>())
                QMetaObject::invokeMethod(preferences, "trigger");
            ++step;
            return false;
        case 1:
        case 3:
            if (!preferencesOpen(view)) return false;
            report(QStringLiteral("PANEL open"));
            step += 10;
            return false;
        case 11:
        case 13:
            if (!preferencesGone(view)) return false;
            report(QStringLiteral("PANEL closed"));
            step = step == 11 ? 2 : 4;
            return false;
        case 4:
            main->addItem(secondClip);
            step = 5;
            return false;
        case 5:
            if (!item || item->state() != ViewModel::MediaItem::ConvertState || item->converterCompleteness() == 0)
                return false;
            item->pauseConverter();
            step = 6;
            return false;
        case 6:
            if (!item || item->state() != ViewModel::MediaItem::PauseState) return false;
            report(QStringLiteral("PAUSED %1").arg(item->partialOutputPath()));
            step = 7;
            return false;
        case 7: {
            const shownMessage message = restedMessage(view, ticks);
            if (!message.content) return false;
            report(QStringLiteral("QUESTION %1").arg(message.content->property("title").toString()));
            ticks = 0;
            clickItem(view, ++questions == 1 ? message.second : message.first);
            step = questions == 1 ? 8 : 9;
            return false;
        }
        case 8:
            if (openedMessage(view)) return false;
            report(QStringLiteral("KEPT %1").arg(item ? static_cast<int>(item->state()) : -1));
            step = 7;
            return false;
        default:
            return true;
        }
    });
}

void reportFont() {
    every100ms([] {
        if (!mainWindow()) return false;
        report(QStringLiteral("FONT %1|%2|%3")
                   .arg(QGuiApplication::font().family(),
                        QFontDatabase::systemFont(QFontDatabase::GeneralFont).family())
                   .arg(QGuiApplication::font().pointSize()));
        Mvvm::Qml::Dialog().quitApplication();
        return true;
    });
}

// Once every item of the last run is in the list and laid out as a row.
bool restoredRows(QQuickView* view, ViewModel::Main* main) {
    return !main->restoring() && main->items()->count() > 0 && listRows(view).size() == main->items()->count();
}

void reportRowsOnce() {
    every100ms([] {
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main || !restoredRows(view, main)) return false;
        reportRows(view);
        Mvvm::Qml::Dialog().quitApplication();
        return true;
    });
}

// Reports the list's length at each press of F12: the press comes after every event the test
// sent before it.
class MarkKey : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        if (key && key->key() == Qt::Key_F12 && !key->isAutoRepeat() && qobject_cast<QQuickView*>(watched)) {
            QQuickView* view = mainWindow();
            ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
            if (main) report(QStringLiteral("MARK %1").arg(main->items()->count()));
        }
        return false;
    }
};

// The pointer as the row's own mouse area last saw it, in the row's coordinates; null until the
// row is hovered.
QQuickItem* rowArea(QQuickItem* row) {
    for (QQuickItem* child : row->childItems())
        if (child->metaObject()->indexOfProperty("containsMouse") >= 0 && child->property("containsMouse").toBool())
            return child;
    return nullptr;
}

void watchBin() {
    every100ms([] {
        static QPointer<QQuickItem> row;
        static int moves = 0;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main) return false;
        if (!row) {
            if (!restoredRows(view, main)) return false;
            row = listRows(view).value(0);
            if (!row) return false;
            qApp->installEventFilter(new MarkKey);
            // A desktop set for a slow hand: on a loaded machine the program may take in the two
            // clicks of a double click further apart than the usual interval, and then rightly
            // counts them as two clicks.
            QGuiApplication::styleHints()->setMouseDoubleClickInterval(3000);
            report(QStringLiteral("COUNT %1").arg(main->items()->count()));
            const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            report(QStringLiteral("ROW %1 %2").arg(qRound(centre.x())).arg(qRound(centre.y())));
        }
        // The bin shows only while the row is under the pointer; from there the pointer is led
        // onto it by moves relative to where the row saw it.
        QQuickItem* bin = childNamed(row, QStringLiteral("removeButton"));
        QQuickItem* area = rowArea(row);
        if (!bin || !area || !bin->isVisible()) return false;
        if (bin->property("containsMouse").toBool()) {
            report(QStringLiteral("HOVER"));
            return true;
        }
        const QPointF pointer = area->mapToItem(row, QPointF(area->property("mouseX").toReal(), area->property("mouseY").toReal()));
        const QPointF target = bin->mapToItem(row, QPointF(bin->width() / 2, bin->height() / 2));
        report(QStringLiteral("MOVE %1 %2 %3").arg(++moves).arg(qRound(target.x() - pointer.x())).arg(qRound(target.y() - pointer.y())));
        return false;
    });
}

QMessageBox* shownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) return box;
    }
    return nullptr;
}

// Quits as the user does once the file named in TRALUME_DRIVER_GO exists. Told by a watch on its
// folder, not by a poll, so that the quit follows the file as closely as a signal would.
void quitOnGo(QQuickView* view) {
    const QString go = qEnvironmentVariable("TRALUME_DRIVER_GO");
    if (go.isEmpty()) return;
    auto* watcher = new QFileSystemWatcher({QFileInfo(go).absolutePath()}, view);
    const auto look = [watcher, go, view = QPointer<QQuickView>(view)] {
        if (!QFileInfo::exists(go) || watcher->directories().isEmpty()) return;
        watcher->removePaths(watcher->directories());
        if (!view) return;
        quitConfirmed(view);
        report(QStringLiteral("QUIT"));
    };
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, look);
    look();
}

// Reports each window that shows, other than the main window, as it shows: "OPENED <title> <1
// once the program has begun to end, else 0>". A box that opened before the end is the
// program's right; one that opened after would hold the end.
class ShownWindows : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        QString title;
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (!widget->isWindow()) return false;
            title = widget->windowTitle();
        } else if (auto* window = qobject_cast<QWindow*>(watched)) {
            // A widget's own window shows with it, and is told once, as the widget.
            if (!window->isTopLevel() || window->inherits("QWidgetWindow")) return false;
            if (qobject_cast<QQuickView*>(window) && window->title() == QLatin1String("Tralume")) return false;
            title = window->title();
        } else {
            return false;
        }
        report(QStringLiteral("OPENED %1 %2").arg(title).arg(Gui::ApplicationEnd::begun() ? 1 : 0));
        return false;
    }
};

void checkAtOnce() {
    QCoreApplication::instance()->installEventFilter(new ShownWindows(QCoreApplication::instance()));
    every100ms([] {
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        SoftwareUpdate::Manager* manager = main ? UpdateManagerOf::of(*main) : nullptr;
        if (!manager) return false;
        quitOnGo(view);
        manager->check(true);
        report(QStringLiteral("CHECKING"));
        return true;
    });
}

void reportMenus() {
    every100ms([] {
        static bool checking = false;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        QObject* bar = view && view->rootObject() ? view->rootObject()->property("menuBar").value<QObject*>() : nullptr;
        if (!main || !bar) return false;
        // The program's own first check (ten seconds after the start, which a loaded machine may
        // reach before the window stands) disables the entry while it runs and would swallow the
        // check asked for here: the entries are read once it has ended.
        const SoftwareUpdate::Manager* manager = UpdateManagerOf::of(*main);
        if (!checking && manager && manager->state() == SoftwareUpdate::Manager::CheckingState) return false;
        if (!checking) {
            QQmlListReference menus(bar, "menus");
            for (int m = 0; m < menus.count(); ++m) {
                QQmlListReference entries(menus.at(m), "items");
                for (int e = 0; e < entries.count(); ++e) {
                    QObject* entry = entries.at(e);
                    // Separators have no text.
                    if (entry->metaObject()->indexOfProperty("text") < 0) continue;
                    report(QStringLiteral("ENTRY %1|%2|%3")
                               .arg(menus.at(m)->property("title").toString(), entry->property("text").toString())
                               .arg(entry->property("enabled").toBool() ? 1 : 0));
                }
            }
            if (!main->checkUpdatesAvailable()) {
                Mvvm::Qml::Dialog().quitApplication();
                return true;
            }
            checking = true;
            // As the menu entry does; at once, before the program's own check could begin.
            main->checkUpdates();
            return false;
        }
        QMessageBox* box = shownBox();
        if (!box) return false;
        QStringList buttons;
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        report(QStringLiteral("BOX %1|%2|%3").arg(box->text(), box->informativeText(), buttons.join(QLatin1Char(','))));
        box->reject();
        QTimer::singleShot(0, [] { Mvvm::Qml::Dialog().quitApplication(); });
        return true;
    });
}

void fetchBanner() {
    every100ms([fetching = false]() mutable {
        Feedback::Advertisement* service = Feedback::Advertisement::instance();
        if (!service) return false;
        if (fetching) {
            if (service->fetchesInFlight() > 0) return false;
            report(QStringLiteral("FETCHED %1").arg(seconds()));
            return true;
        }
        // Nothing before the feed has been read. Told at once: a fetch may come back before the
        // next turn.
        if (service->fetchesInFlight() == 0) service->retreiveIgnoringRestrictions();
        if (service->fetchesInFlight() > 0) {
            report(QStringLiteral("FETCHING %1").arg(seconds()));
            fetching = true;
        }
        return false;
    });
}

// Blocks the end as a slow step of it does, until the test says so.
void holdTheEnd() {
    report(QStringLiteral("HOLDING"));
    const QString go = qEnvironmentVariable("TRALUME_DRIVER_GO");
    QElapsedTimer held;
    held.start();
    // A test that never says so does not leave the program behind.
    while (!QFileInfo::exists(go) && held.elapsed() < 300000) QThread::msleep(20);
}

void removeAndHold() {
    every100ms([] {
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main || !restoredRows(view, main)) return false;
        auto* top = qobject_cast<ViewModel::MediaItem*>(main->items()->at(0).data());
        if (!top) return false;
        const QString title = top->title();
        top->deleteItem(false);
        report(QStringLiteral("REMOVED %1").arg(title));
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, holdTheEnd);
        Mvvm::Qml::Dialog().quitApplication();
        return true;
    });
}

// Plays a row as its double click does; reports "<word> <title>" as soon as it plays (a short file
// on a device that takes sound as fast as it comes has played to its end before the next look).
ViewModel::MediaItem* playRow(QQuickItem* row, const QString& word) {
    auto* item = qobject_cast<ViewModel::MediaItem*>(row->property("viewModel").value<QObject*>());
    QObject* toggle = row->property("togglePlayerAction").value<QObject*>();
    if (!item || !toggle) return nullptr;
    QObject::connect(item, &ViewModel::MediaItem::stateChanged, item, [item, word] {
        if (item->state() == ViewModel::MediaItem::PlayerPlayState) report(word + QLatin1Char(' ') + item->title());
    });
    QMetaObject::invokeMethod(toggle, "trigger");
    return item;
}

void playRows() {
    static const QString go = qEnvironmentVariable("TRALUME_DRIVER_GO");
    every100ms([] {
        static bool first = false;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main || !restoredRows(view, main)) return false;
        const QList<QQuickItem*> rows = listRows(view);
        if (!first) {
            first = true;
            qApp->installEventFilter(new MarkKey);
            if (ViewModel::MediaItem* item = playRow(rows.value(0), QStringLiteral("STARTED")))
                report(QStringLiteral("PLAYING %1 %2").arg(static_cast<int>(item->state())).arg(item->title()));
            return false;
        }
        if (rows.size() < 2 || !QFileInfo::exists(go)) return false;
        playRow(rows.value(1), QStringLiteral("SECOND"));
        return true;
    });
}

// The row of the list that shows the item of that title.
QQuickItem* rowTitled(QQuickView* view, const QString& title) {
    for (QQuickItem* row : listRows(view)) {
        auto* item = qobject_cast<ViewModel::MediaItem*>(row->property("viewModel").value<QObject*>());
        if (item && item->title() == title) return row;
    }
    return nullptr;
}

void runCommands() {
    every100ms([] {
        static const QString commands = qEnvironmentVariable("TRALUME_DRIVER_COMMANDS");
        static qint64 read = 0;
        static QStringList given;
        static QHash<QString, int> states;
        // A command that asks a question first: the question is open, and its button is pressed
        // once it has come to rest.
        static int questionButton = -1, ticks = 0;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        if (!main) return false;
        for (const auto& entry : *main->items()) {
            auto* item = qobject_cast<ViewModel::MediaItem*>(entry.data());
            if (!item || states.value(item->title(), -1) == static_cast<int>(item->state())) continue;
            states.insert(item->title(), static_cast<int>(item->state()));
            report(QStringLiteral("STATE %1 %2|%3").arg(static_cast<int>(item->state())).arg(item->title(),
                                                                                           item->partialOutputPath()));
        }
        QFile file(commands);
        if (file.open(QIODevice::ReadOnly) && file.seek(read)) {
            // Whole lines only: the test may be writing the next one.
            const QByteArray text = file.readAll();
            const int end = text.lastIndexOf('\n') + 1;
            for (const QByteArray& line : text.left(end).split('\n'))
                if (!line.trimmed().isEmpty()) given << QString::fromUtf8(line.trimmed());
            read += end;
        }
        if (given.isEmpty()) return false;
        const QString command = given.first();
        const QString word = command.section(QLatin1Char(' '), 0, 0);
        const QString argument = command.section(QLatin1Char(' '), 1);
        QElapsedTimer spent;
        const auto done = [&] {
            report(QStringLiteral("DONE %1 %2 %3").arg(word).arg(spent.elapsed()).arg(main->items()->count()));
            given.removeFirst();
            questionButton = -1;
            ticks = 0;
        };
        if (questionButton >= 0) {
            const shownMessage message = restedMessage(view, ticks);
            if (!message.content) return false;
            spent.start();
            clickItem(view, questionButton == 0 ? message.first : message.second);
            done();
            return false;
        }
        spent.start();
        if (word == QLatin1String("ping")) {
            report(QStringLiteral("PONG %1 %2 %3")
                       .arg(main->items()->count())
                       .arg(main->convertCount())
                       .arg(main->hasUnfinishedConversions() ? 1 : 0));
            given.removeFirst();
        } else if (word == QLatin1String("add")) {
            main->addItem(argument);
            done();
        } else if (word == QLatin1String("remove") || word == QLatin1String("delete")) {
            QQuickItem* row = rowTitled(view, argument);
            if (!row) return false;
            const char* action = word == QLatin1String("remove") ? "removeItemAction" : "removeFileAction";
            QMetaObject::invokeMethod(row->property(action).value<QObject*>(), "trigger");
            if (word == QLatin1String("remove")) done();
            else questionButton = 0;  // Delete
        } else if (word == QLatin1String("clear-files")) {
            QObject* clear = view->rootObject() ? view->rootObject()->property("clearItemsAction").value<QObject*>() : nullptr;
            if (!clear) return false;
            QMetaObject::invokeMethod(clear, "trigger");
            questionButton = 1;  // Delete Files
        } else {
            report(QStringLiteral("UNKNOWN %1").arg(command));
            given.removeFirst();
        }
        return false;
    });
}

// A shown, enabled button of that name in a shown window of that class.
QAbstractButton* shownButton(const char* windowClass, const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->inherits(windowClass)) continue;
        auto* button = widget->findChild<QAbstractButton*>(QLatin1String(name));
        if (button && button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
}

void askToQuit() {
    static const QStringList answers = qEnvironmentVariable("TRALUME_DRIVER_ANSWERS").split(QLatin1Char(','));
    static const QStringList languages = qEnvironmentVariable("TRALUME_DRIVER_LANGUAGES").split(QLatin1Char('|'));
    static const bool update = qEnvironmentVariable("TRALUME_DRIVER_WAY") == QLatin1String("update");
    every100ms([] {
        static int step = 0, ticks = 0, asked = 0;
        static QPointer<ViewModel::MediaItem> item;
        QQuickView* view = mainWindow();
        ViewModel::Main* main = view ? mainViewModel(view) : nullptr;
        auto* root = view ? qobject_cast<QQuickItem*>(view->rootObject()) : nullptr;
        if (!main || !root) return false;
        switch (step) {
        case 0:
            main->addItem(secondClip);
            step = 1;
            return false;
        case 1:
            for (const auto& entry : *main->items()) {
                auto* media = qobject_cast<ViewModel::MediaItem*>(entry.data());
                // Items restored from an earlier run have no input.
                if (media && !media->inputPath().isEmpty()) item = media;
            }
            if (!item || item->state() != ViewModel::MediaItem::ConvertState || item->converterCompleteness() == 0)
                return false;
            item->pauseConverter();
            step = 2;
            return false;
        case 2:
            if (!item || item->state() != ViewModel::MediaItem::PauseState) return false;
            report(QStringLiteral("PAUSED %1").arg(item->partialOutputPath()));
            step = 3;
            return false;
        case 3:
            if (update && asked > 0) {
                // The install waits: File > Quit.
                QMetaObject::invokeMethod(root, "dialogCloseRequested");
                step = 5;
            } else if (update) {
                if (QAbstractButton* offer = shownButton("SoftwareUpdate::UpdateView", "actionButton")) {
                    offer->click();
                    return false;
                }
                QAbstractButton* install = shownButton("SoftwareUpdate::DownloadView", "actionButton");
                if (!install) return false;
                report(QStringLiteral("READY %1").arg(install->text().trimmed()));
                install->click();
                step = 5;
            } else {
                if (!preferencesOpen(view)) {
                    if (QObject* preferences = root->property("preferencesAction").value<QObject*>())
                        QMetaObject::invokeMethod(preferences, "trigger");
                    return false;
                }
                QQuickItem* languageBox = findItem(view->contentItem(), QStringLiteral("languageBox"));
                QObject* box = languageBox ? languageBox->property("comboBox").value<QObject*>() : nullptr;
                Gui::Translator* translator = Gui::Translator::instance();
                if (!box || !translator) return false;
                // What the box does when the user picks an entry from its pop-up.
                const int index = translator->languageList()->list().indexOf(languages.value(asked));
                QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
                step = 4;
            }
            ticks = 0;
            return false;
        case 4: {
            const shownMessage message = restedMessage(view, ticks);
            if (!message.content) return false;
            report(QStringLiteral("MESSAGE %1|%2")
                       .arg(message.content->property("title").toString(), message.first->property("text").toString()));
            clickItem(view, message.first);
            ticks = 0;
            step = 5;
            return false;
        }
        case 5: {
            const shownMessage message = restedMessage(view, ticks);
            if (!message.content) return false;
            report(QStringLiteral("QUESTION %1|%2|%3")
                       .arg(message.content->property("title").toString(), message.first->property("text").toString(),
                            message.second->property("text").toString()));
            if (asked == 0) grabShot(view);
            const bool quit = answers.value(asked) == QLatin1String("quit");
            clickItem(view, quit ? message.first : message.second);
            ++asked;
            step = quit ? 7 : 6;
            return false;
        }
        case 6: {
            if (openedMessage(view)) return false;
            const SoftwareUpdate::Manager* manager = UpdateManagerOf::of(*main);
            bool windows = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                windows = windows || (widget->isVisible() && (widget->inherits("SoftwareUpdate::UpdateView") ||
                                                              widget->inherits("SoftwareUpdate::DownloadView")));
            report(QStringLiteral("KEPT %1 %2 %3 %4 %5")
                       .arg(item ? static_cast<int>(item->state()) : -1)
                       .arg(item && QFileInfo::exists(item->partialOutputPath()) ? 1 : 0)
                       .arg(manager ? static_cast<int>(manager->state()) : -1)
                       .arg(main->checkUpdatesAvailable() ? 1 : 0)
                       .arg(windows ? 1 : 0));
            step = 3;
            return false;
        }
        default:
            return true;
        }
    });
}

QByteArray routine() {
    const QByteArray name = qgetenv("TRALUME_DRIVER_ROUTINE");
    return name.isEmpty() ? QByteArray("convert") : name;
}

// The order in which the application object's start-up routines registered the modules: the
// type numbers grow with each registration.
void reportModuleOrder() {
    struct Module {
        const char* uri;
        const char* type;
    };
    const Module modules[] = {{"corvane.base", "Platform"},
                              {"corvane.gui", "TooltipArea"},
                              {"corvane.mvvm", "Dialog"},
                              {"corvane.notification", "UserNotificationCenterViewModel"},
                              {"corvane.multimedia", "VideoSurface"},
                              {"corvane.application", "MediaItemViewModel"}};
    for (const Module& module : modules)
        report(QStringLiteral("MODULE %1 %2").arg(module.uri).arg(qmlTypeId(module.uri, 1, 0, module.type)));
}

void drive() {
    // Qt runs the routine added last first: the registrations come after this one.
    QTimer::singleShot(0, reportModuleOrder);
    const QByteArray name = routine();
    if (name == "feeds") watchFeeds();
    else if (name == "agreement") refuseAgreement();
    else if (name == "convert-one") convertOne();
    else if (name == "queue") convertQueue();
    else if (name == "language") chooseLanguage();
    else if (name == "font") reportFont();
    else if (name == "keys") closeKeysAndQuestions();
    else if (name == "rows") reportRowsOnce();
    else if (name == "bin") watchBin();
    else if (name == "menus") reportMenus();
    else if (name == "banner") fetchBanner();
    else if (name == "check") checkAtOnce();
    else if (name == "ask") askToQuit();
    else if (name == "remove-held") removeAndHold();
    else if (name == "play") playRows();
    else if (name == "commands") runCommands();
    else convertTwo();
}

}  // namespace

int main(int argc, char** argv) {
    sinceStart.start();
    int count = argc;
    const QByteArray name = routine();
    const bool oneClip = name == "convert-one" || name == "keys" || name == "ask";
    const int clips = name == "convert" ? 2
                      : oneClip         ? 1
                      : name == "queue" ? qEnvironmentVariableIntValue("TRALUME_DRIVER_CLIPS")
                                        : 0;
    if (clips < 0 || argc < 1 + clips) return 2;
    if (name == "queue") {
        for (int i = argc - clips; i < argc; ++i) queueClips << QString::fromLocal8Bit(argv[i]);
    } else {
        if (clips == 2) firstClip = QString::fromLocal8Bit(argv[argc - 2]);
        if (clips >= 1) secondClip = QString::fromLocal8Bit(argv[argc - 1]);
    }
    count -= clips;
    argv[count] = nullptr;
    qAddPreRoutine(drive);
    return Tralume::runProgram(count, argv);
}
