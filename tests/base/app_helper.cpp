// A small program around Base::Application and the log set-up, started by the tests as
// separate processes (one QApplication per process; single instance needs several).
//
//   instance KEY [COUNT]      claim KEY; a later instance sends its arguments and exits 0, the
//                             first prints "first", then "message:<text>" for COUNT messages
//   lingering KEY             as "instance" with COUNT 1; then, the event loop over and the
//                             application object still there, prints "loop over" and waits
//                             for a line on standard input
//   send KEY TEXT...          claim KEY and send each TEXT in turn (exit 3 when first, 6 when
//                             the instance was still ending when the start gave up on it)
//   send-later KEY TEXT       claim KEY, print "running" (or exit 3 when first), wait for a line
//                             on standard input, then send TEXT: exit 0 when sent, 3 when this
//                             process is the first by then, 6 when still ending
//   share KEY PROGRAM ARGS... claim KEY, end the event loop, start PROGRAM with the instance
//                             shared, print "started" and exit
//   adopt KEY FILE            once FILE exists, claim KEY and write "first", "running" or
//                             "ending" to FILE.state; as the first, append "message:<text>" for
//                             the first message and exit
//   once KEY                  claim KEY; print "first", then "message:<text>" for each message;
//                             after the first one check the block once more, print "checked"
//   twice KEY1 KEY2           claim KEY1, then KEY2; print whether running
//   check                     checkForMessage before any set-up
//   args ...                  print Application::arguments, one per line
//   activation                send activation changes; print how many dockIconClicked came
//   handler DIR [fatal]       log to DIR and route Qt messages into the log
//   handler-at-exit KEY DIR   log to DIR, claim KEY with Qt messages to the log; warn while
//                             running, after the application object and from a static
//                             destroyed after the logger's own
//   log DIR                   log records, shut down, log more, set up in DIR/again, log,
//                             shut down, log with the core switched on; prints both log files
//   setup-twice DIR           log to DIR, set up again in DIR/again without a shut-down, log one
//                             record to each console, shut down; prints both log files
//   init                      Base::Log::init, one record, print Base::Log::filePath
//   locale INPUT OUTPUT       print the numeric locale, a printed decimal, a settings round trip
//                             and the outcome of a conversion with a decimal option
//   jobs-at-exit INPUT OUTPUT start a conversion and pause it, then end the application;
//                             print every state and how many jobs were cancelled before exit
#include "Application.h"
#include "Launch.h"
#include "KrCoverArt.h"
#include "KrLogger.h"
#include "KrMediaSettings.h"
#include "KrVideoEncoderCreate.h"
#include "KrVideoToAudio.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QtGui/qevent.h>

#include <boost/log/core/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <mutex>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int instance(Base::Application& app, const QStringList& args, int argc) {
    const int expected = args.size() > 3 ? args.at(3).toInt() : 1;
    app.setSingleInstance(args.at(2), true);
    if (app.isRunning()) {
        int count = argc;
        return app.sendMessage(Base::Application::arguments(count).join(QLatin1Char(' '))) ? 0 : 4;
    }
    say(QStringLiteral("first %1").arg(app.sendMessage(QStringLiteral("to myself")) ? "sent" : "refused"));
    int received = 0;
    QObject::connect(&app, &Base::Application::messageAvailable, [&](const QString& message) {
        say(QStringLiteral("message:") + message);
        if (++received >= expected) app.quit();
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(5); });  // never hang a test run
    return app.exec();
}

int lingering(Base::Application& app, const QStringList& args, int argc) {
    const int code = instance(app, args, argc);
    say(QStringLiteral("loop over"));
    std::string line;
    std::getline(std::cin, line);
    return code;
}

int once(Base::Application& app, const QStringList& args) {
    app.setSingleInstance(args.at(2), true);
    if (app.isRunning()) return 3;
    say(QStringLiteral("first"));
    bool checked = false;
    QObject::connect(&app, &Base::Application::messageAvailable, [&](const QString& message) {
        say(QStringLiteral("message:") + message);
        if (checked) return;
        checked = true;
        // One more look at the block, after this delivery has returned: it is free now.
        QTimer::singleShot(0, &app, [&] {
            app.checkForMessage();
            say(QStringLiteral("checked"));
            app.quit();
        });
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(5); });  // never hang a test run
    return app.exec();
}

int send(Base::Application& app, const QStringList& args) {
    app.setSingleInstance(args.at(2), false);
    if (app.isEnding()) return 6;
    if (!app.isRunning()) return 3;
    for (int i = 3; i < args.size(); ++i) {
        if (!app.sendMessage(args.at(i))) return app.isEnding() ? 6 : app.isRunning() ? 4 : 3;
    }
    return 0;
}

int sendLater(Base::Application& app, const QStringList& args) {
    app.setSingleInstance(args.at(2), false);
    if (!app.isRunning()) return 3;
    say(QStringLiteral("running"));
    std::string line;
    std::getline(std::cin, line);
    if (app.sendMessage(args.at(3))) return 0;
    return app.isEnding() ? 6 : 3;
}

int share(Base::Application& app, const QStringList& args) {
    app.setSingleInstance(args.at(2), false);
    if (app.isRunning()) return 3;
    // As a program's end does: the loop ends first, the program is started after.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    const Base::Application::InstanceShare shared;
    if (!Base::launchProgram(args.at(3), args.mid(4), Base::NormalPrivilege, false)) return 4;
    say(QStringLiteral("started"));
    return 0;
}

int adopt(Base::Application& app, const QStringList& args) {
    const QString go = args.at(3);
    QFile state(go + QStringLiteral(".state"));
    if (!state.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return 4;
    // Started detached: nothing of the test's ends this process but the file it waits for.
    for (int waited = 0; !QFileInfo::exists(go); waited += 20) {
        if (waited > 60000) return 5;
        QThread::msleep(20);
    }
    app.setSingleInstance(args.at(2), false);
    state.write(app.isEnding() ? "ending\n" : app.isRunning() ? "running\n" : "first\n");
    if (app.isEnding() || app.isRunning()) return 0;
    QObject::connect(&app, &Base::Application::messageAvailable, [&](const QString& message) {
        state.write((QStringLiteral("message:") + message + QLatin1Char('\n')).toUtf8());
        app.quit();
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(5); });  // never outlive a test run
    return app.exec();
}

int activation(Base::Application& app) {
    int clicks = 0;
    QObject::connect(&app, &Base::Application::dockIconClicked, [&] { ++clicks; });
    const Qt::ApplicationState states[] = {Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive,
                                           Qt::ApplicationHidden, Qt::ApplicationActive};
    for (auto state : states) {
        QApplicationStateChangeEvent event(state);
        QCoreApplication::sendEvent(&app, &event);
    }
    say(QString::number(clicks));
    return 0;
}

int handler(const QStringList& args) {
    Base::setupLogging(args.at(2).toStdString(), "app", 0);
    qInstallMessageHandler(&Base::Application::messageHandler);
    qDebug("debug %d", 1);
    qInfo("info %s", "two");
    qWarning("warning 100%% keeps %%1 and %%2");
    qCritical("critical");
    if (args.size() > 3 && args.at(3) == QLatin1String("fatal")) qFatal("fatal end");
    // The console copies are written by the sinks' own thread: only after the shut-down has
    // flushed them can the path follow on a line of its own.
    Base::shutdownLogging();
    say(QString::fromStdWString(Base::logFilePath("app")));
    return 0;
}

int handlerAtExit(int& argc, char** argv, const QStringList& args) {
    // Made before anything logs, so destroyed after the logger's statics, as Qt's global
    // statics that warn at their end are.
    static const struct LateWarning {
        ~LateWarning() { qWarning("warned by a static at exit"); }
    } late;
    (void)late;
    {
        Base::Application app(argc, argv);
        Base::setupLogging(args.at(3).toStdString(), "app", 0);
        app.setSingleInstance(args.at(2), true);
        qWarning("warned while running");
    }
    qWarning("warned after the application");
    return 0;
}

int log(const QStringList& args) {
    Base::setupLogging(args.at(2).toStdString(), "app", 1);
    Base::Log::trace("trace is below the default");
    Base::Log::info("to the file and standard output");
    Base::Log::debug("debug stays in the file");
    const char* const asked = "Asked";
    Base::setLogChannelLevel(asked, 0);
    corvane::logger_t<1>(asked).log(corvane::severity_level::debug, std::string("debug the log option asked for"));
    Base::Log::warning("to the file and standard error");
    Base::Log::error("an error");
    Base::shutdownLogging();
    Base::Log::error("after the shut-down");
    say(QString::fromStdWString(Base::logFilePath("app")));

    // A set-up after the shut-down works as the first one did.
    const QString again = args.at(2) + QStringLiteral("/again");
    QDir().mkpath(again);
    Base::setupLogging(again.toStdString(), "app", 1);
    Base::Log::info("second set-up to standard output");
    Base::Log::warning("second set-up to standard error");
    Base::shutdownLogging();
    // A core without sinks would print to the console: the shut-down keeps that away too.
    boost::log::core::get()->set_logging_enabled(true);
    Base::Log::error("after the shut-down with the core on");
    say(QString::fromStdWString(Base::logFilePath("app")));
    return 0;
}

int setupTwice(const QStringList& args) {
    Base::setupLogging(args.at(2).toStdString(), "app", 1);
    Base::Log::info("first set-up");
    const QString first = QString::fromStdWString(Base::logFilePath("app"));
    const QString again = args.at(2) + QStringLiteral("/again");
    QDir().mkpath(again);
    Base::setupLogging(again.toStdString(), "app", 1);
    say(first);  // the second set-up has flushed the first one's console copy
    Base::Log::info("once to standard output");
    Base::Log::warning("once to standard error");
    Base::shutdownLogging();
    say(QString::fromStdWString(Base::logFilePath("app")));
    return 0;
}

int init() {
    Base::Log::init({});
    Base::Log::info("logged after init");
    Base::shutdownLogging();
    say(QStringLiteral("file:") + Base::Log::filePath());
    return 0;
}

// The final state of a conversion run to its end.
int convertAndWait(const QString& input, const QString& output, boost::shared_ptr<corvane::media_settings> settings) {
    auto done = std::make_shared<std::promise<int>>();
    auto result = done->get_future();
    corvane::media::convert_video_to_audio(
        input.toStdString(), output.toStdString(),
        [done](int code, double) {
            if (code == corvane::media::Finished || code == corvane::media::Failed ||
                code == corvane::media::Cancelled)
                done->set_value(code);
        },
        settings, false, {});
    return result.get();
}

int locale(const QStringList& args) {
    say(QStringLiteral("LC_NUMERIC %1").arg(QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr))));
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.2f", 0.5);
    say(QStringLiteral("printf %1").arg(QString::fromLatin1(printed)));
    auto round = corvane::media_settings::create();
    round->set<double>("x", 0.25);
    say(QStringLiteral("settings %1 %2")
            .arg(QString::fromStdString(round->get("x")))
            .arg(round->get_double("x") == 0.25 ? "equal" : "different"));
    // A decimal that FFmpeg's option parser reads itself (strtod).
    auto cover = corvane::media::cover_settings(240);
    cover->set("ffmpeg/video/qcomp[string]", "0.25");
    const auto encoder = corvane::media::create_video_encoder("corvane/ffmpeg", cover);
    say(QStringLiteral("qcomp %1").arg(static_cast<const AVCodecContext*>(encoder->codec_context())->qcompress));
    // A whole conversion with a cover, whose settings carry decimals.
    auto settings = corvane::media_settings::create()->set("preset", "mp3")->set("embed-cover", "1");
    say(QStringLiteral("conversion %1").arg(convertAndWait(args.value(2), args.value(3), settings)));
    return 0;
}

int jobsAtExit(int& argc, char** argv, const QStringList& args) {
    // Statics: without the application's cancel, the job ends only at static destruction.
    static std::atomic<int> cancelled{0};
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool paused = false;
    {
        Base::Application app(argc, argv);
        auto settings = corvane::media_settings::create()->set("preset", "mp3");
        auto controller = corvane::media::convert_video_to_audio(
            args.value(2).toStdString(), args.value(3).toStdString(),
            [](int code, double) {
                say(QStringLiteral("state %1").arg(code));
                if (code == corvane::media::Cancelled) ++cancelled;
                if (code == corvane::media::Paused) {
                    std::lock_guard<std::mutex> lock(mutex);
                    paused = true;
                    changed.notify_all();
                }
            },
            settings, false, {});
        controller->pause();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return paused; });
    }
    say(QStringLiteral("cancelled before exit %1").arg(cancelled.load()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc;
    const QStringList args = Base::Application::arguments(count);
    const QString mode = args.value(1);
    if (mode == QLatin1String("log")) return log(args);
    if (mode == QLatin1String("setup-twice")) return setupTwice(args);
    if (mode == QLatin1String("jobs-at-exit")) return jobsAtExit(argc, argv, args);
    if (mode == QLatin1String("handler-at-exit")) return handlerAtExit(argc, argv, args);

    Base::Application app(argc, argv);
    if (mode == QLatin1String("instance")) return instance(app, args, argc);
    if (mode == QLatin1String("lingering")) return lingering(app, args, argc);
    if (mode == QLatin1String("send")) return send(app, args);
    if (mode == QLatin1String("send-later")) return sendLater(app, args);
    if (mode == QLatin1String("share")) return share(app, args);
    if (mode == QLatin1String("adopt")) return adopt(app, args);
    if (mode == QLatin1String("once")) return once(app, args);
    if (mode == QLatin1String("twice")) {
        app.setSingleInstance(args.at(2), false);
        app.setSingleInstance(args.at(3), false);
        say(app.isRunning() ? QStringLiteral("running") : QStringLiteral("first"));
        return 0;
    }
    if (mode == QLatin1String("check")) {
        int emitted = 0;
        QObject::connect(&app, &Base::Application::messageAvailable, [&] { ++emitted; });
        app.checkForMessage();
        say(QStringLiteral("emitted %1 sent %2").arg(emitted).arg(app.sendMessage("x") ? 1 : 0));
        return 0;
    }
    if (mode == QLatin1String("args")) {
        for (const QString& a : args) say(a);
        return 0;
    }
    if (mode == QLatin1String("activation")) return activation(app);
    if (mode == QLatin1String("handler")) return handler(args);
    if (mode == QLatin1String("init")) return init();
    if (mode == QLatin1String("locale")) return locale(args);
    return 2;
}
