#pragma once
// The process's logging: the set-up of the one Boost.Log core (line format, the application
// log file, standard output and standard error, per-channel minimum severities, shut-down)
// and `Base::Log`, whose static operations write messages from C++ and QML.
#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

namespace Base {

// Sinks: the log file "<channel>_%m_%d_%Y__%H_%M_%S<+HHMM>.log" in `folder` (UTF-8) with every
// record, standard output with records below warning, standard error with warning and above.
// An existing file of that name is never truncated: the process id is added to the name.
// Records without a channel entry pass from `defaultMinimum` up.
void setupLogging(const std::string& folder, const std::string& channel, int defaultMinimum);
// Minimum severity of one channel, inserted or replaced.
void setLogChannelLevel(const std::string& channel, int level);
// The file that setupLogging opened for the channel; empty when none.
std::wstring logFilePath(const std::string& channel);
// Disables the core, writes out every queued record and removes the sinks.
void shutdownLogging();

class Log : public QObject {
    Q_OBJECT
public:
    enum Level { TraceLevel = 0, DebugLevel = 1, InfoLevel = 2, WarningLevel = 3, ErrorLevel = 4, FatalLevel = 5 };
    Q_ENUM(Level)

    explicit Log(QObject* parent = nullptr);

    // `where` names the caller's location; it is accepted and not written.
    Q_INVOKABLE static void write(const QString& message, Base::Log::Level level);
    Q_INVOKABLE static void write(const QString& message);
    Q_INVOKABLE static void write(const QString& where, const QString& message, Base::Log::Level level);
    Q_INVOKABLE static void write(const QString& where, const QString& message);
    Q_INVOKABLE static void fatal(const QString& message);
    Q_INVOKABLE static void fatal(const QString& where, const QString& message);
    Q_INVOKABLE static void error(const QString& message);
    Q_INVOKABLE static void error(const QString& where, const QString& message);
    Q_INVOKABLE static void warning(const QString& message);
    Q_INVOKABLE static void warning(const QString& where, const QString& message);
    Q_INVOKABLE static void info(const QString& message);
    Q_INVOKABLE static void info(const QString& where, const QString& message);
    Q_INVOKABLE static void debug(const QString& message);
    Q_INVOKABLE static void debug(const QString& where, const QString& message);
    Q_INVOKABLE static void trace(const QString& message);
    Q_INVOKABLE static void trace(const QString& where, const QString& message);

    // `sources` are "channel=level" entries (level "trace"/"t" ... "fatal"/"f"; anything else
    // is trace). Sets the channel levels, then logs to the "app" file in the program's data
    // folder with debug as the default minimum.
    static void init(const QStringList& sources);
    // The "app" log file, empty before init.
    static QString filePath();
    static Log* instance();

    // The severity named by a level text of the "log" option; 0 when it names none.
    static int parseLevel(const QString& name);
};

}  // namespace Base
