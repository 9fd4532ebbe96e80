// A small program around Base::Application and the log set-up, started by the tests as
// separate processes (one QApplication per process; single instance needs several).
//
//   instance KEY [COUNT]      claim KEY; a later instance sends its arguments and exits 0, the
//                             first prints "first", then "message:<text>" for COUNT messages
//   send KEY TEXT...          claim KEY and send each TEXT in turn (exit 3 when first)
//   twice KEY1 KEY2           claim KEY1, then KEY2; print whether running
//   check                     checkForMessage before any set-up
//   args ...                  print Application::arguments, one per line
//   activation                send activation changes; print how many dockIconClicked came
//   handler DIR [fatal]       log to DIR and route Qt messages into the log
//   log DIR                   log records, shut down, log more, set up in DIR/again, log,
//                             shut down, log with the core switched on; prints both log files
//   init                      Base::Log::init, one record, print Base::Log::filePath
#include "Application.h"
#include "Log.h"

#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qevent.h>

#include <boost/log/core/core.hpp>

#include <cstdio>
#include <iostream>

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

int send(Base::Application& app, const QStringList& args) {
    app.setSingleInstance(args.at(2), false);
    if (!app.isRunning()) return 3;
    for (int i = 3; i < args.size(); ++i) {
        if (!app.sendMessage(args.at(i))) return 4;
    }
    return 0;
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
    say(QString::fromStdWString(Base::logFilePath("app")));
    Base::shutdownLogging();
    return 0;
}

int log(const QStringList& args) {
    Base::setupLogging(args.at(2).toStdString(), "app", 1);
    Base::Log::trace("trace is below the default");
    Base::Log::info("to the file and standard output");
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

int init() {
    Base::Log::init({});
    Base::Log::info("logged after init");
    Base::shutdownLogging();
    say(QStringLiteral("file:") + Base::Log::filePath());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc;
    const QStringList args = Base::Application::arguments(count);
    const QString mode = args.value(1);
    if (mode == QLatin1String("log")) return log(args);

    Base::Application app(argc, argv);
    if (mode == QLatin1String("instance")) return instance(app, args, argc);
    if (mode == QLatin1String("send")) return send(app, args);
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
    return 2;
}
