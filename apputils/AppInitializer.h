#pragma once
// The lowest layer of the start-up chain shared by the family's applications: the product
// description, the shared HTTP objects, the command line, the log files and the services every
// application has, and the start-up sequence itself. Higher layers fill the hooks.
#include "ApplicationInfo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>

class QApplication;
class QObject;

namespace corvane::http {
class HttpApplicationContext;
class HttpRequestDispatcher;
}  // namespace corvane::http
namespace SoftwareUpdate {
class Manager;
class Parameters;
}  // namespace SoftwareUpdate
namespace Feedback {
class Analytics;
class MessageCenter;
}  // namespace Feedback
namespace Gui {
class SystemNotificationCenter;
}

namespace AppUtils {

class AppInitializer {
public:
    AppInitializer(const ApplicationInfo& info, corvane::http::HttpApplicationContext* httpContext,
                   QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher);
    virtual ~AppInitializer();
    AppInitializer(const AppInitializer&) = delete;
    AppInitializer& operator=(const AppInitializer&) = delete;

    // The whole life of the process after `main` built the initializer; the exit code.
    int runApplication(int& argc, char** argv);

    // The shell's options: those of the layers, then "messages", "appcast", "locale", "log".
    QList<QCommandLineOption> options();
    // Declares the options, parses (ignoring unknown and malformed ones) and reads the update
    // hand-over switches.
    void parseCommandLine(const QStringList& arguments);

    // A feed given on the command line: a URL stays as it is, anything without a scheme is a
    // local path and becomes a file URL (the HTTP client opens only URLs).
    static QString feedLocation(const QString& value);
    // Enters a log file; the first entry of a channel wins.
    void addLogFile(const QString& channel, const QString& path);

    const ApplicationInfo& applicationInfo() const { return info; }
    const QCommandLineParser& commandLine() const { return parser; }
    const std::unordered_map<QString, QString>& logFileTable() const { return logFiles; }
    QSharedPointer<SoftwareUpdate::Parameters> updateParameters() const { return parameters; }

    // Only under a dark desktop theme: Fusion, the dark palette and the tool-tip style sheet.
    static void applyDarkPalette(QApplication& application);
    // The dark look itself, whatever the desktop says.
    static void setDarkPalette(QApplication& application);

protected:
    virtual QList<QCommandLineOption> commandLineOptions() = 0;
    virtual void initializeAttributes() = 0;
    virtual void initializeLogging() {}
    virtual void initializeServices() = 0;
    virtual void initializeQml() = 0;
    virtual int run(QSharedPointer<SoftwareUpdate::Manager>& manager,
                    std::unique_ptr<Feedback::MessageCenter>& messageCenter) = 0;

    void initializeLibraryPaths();
    int runInstaller();
    static void scheduleAgreementCheck();
    void initializeFeedback();

    ApplicationInfo info;
    corvane::http::HttpApplicationContext* httpContext;
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher;
    QCommandLineParser parser;
    std::unordered_map<QString, QString> logFiles;
    QSharedPointer<SoftwareUpdate::Parameters> parameters;
    QSharedPointer<Feedback::Analytics> analytics;
    QSharedPointer<Gui::SystemNotificationCenter> systemNotifications;
    bool startHidden = false;
};

}  // namespace AppUtils
