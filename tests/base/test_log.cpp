// The process's log set-up: file name, line format, channel levels, the class loggers, the
// console split, the shut-down, a set-up after it, and the protection of earlier logs.
#include "helper_qprocess.h"
#include "Application.h"
#include "Log.h"
#include "Logger.h"

#include "media_fixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <boost/log/core/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

struct FeedbackChannel {
    static const char* name() { return "Feedback"; }
};
struct SoftwareUpdateChannel {
    static const char* name() { return "SoftwareUpdate"; }
};

}  // namespace

namespace SoftwareUpdate {
struct Manager {};
}  // namespace SoftwareUpdate
namespace Feedback {
template <class T>
struct MessageCenter {};
}  // namespace Feedback

namespace {

QString dataHome;
QStringList earlierLogs;

// Local UTC offset as the log writes it.
QString utcOffset() {
    const int seconds = QDateTime::currentDateTime().offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2%3")
        .arg(seconds < 0 ? '-' : '+')
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The whole log written so far.
QString logText() {
    boost::log::core::get()->flush();
    QFile file(Base::Log::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The one log line that holds `marker`, or an empty text.
QString lineWith(const QString& marker) {
    for (const QString& line : logText().split('\n')) {
        if (line.contains(marker)) return line;
    }
    return QString();
}

const QString kLinePrefix = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{6} [+-]\\d{4} \\(0x[0-9a-f]{8}\\) ");

// Files an earlier start left in `folder` for this second and the next 29: whatever second
// a start falls in, it finds its file name taken.
QStringList seedEarlierLogs(const QString& folder) {
    QStringList paths;
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 30; ++s) {
        const QString name = "app" + now.addSecs(s).toString("_MM_dd_yyyy__hh_mm_ss") + utcOffset() + ".log";
        tralume::test::write_file((folder + "/" + name).toStdString(), "earlier start\n");
        paths << folder + "/" + name;
    }
    return paths;
}

// Logging is set up once for this process, the way the shell does it.
void initLogging() {
    if (Base::Log::instance()) return;
    dataHome = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("logdata")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString app = QCoreApplication::applicationName();
    earlierLogs = seedEarlierLogs(dataHome + "/" + app + "/" + app);
    Base::Log::init({"Feedback=trace", "SoftwareUpdate=w", "", "Broken=Debug", "NoLevel"});
}

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct HelperRun {
    QStringList out;  // standard output, by lines
    QString err;
    QStringList paths;  // the log files of the first and the second set-up
    QString log;        // the first log file's content
    QString again;      // the second one's
};

// The helper logs at every level to a new file in `dir`, shuts the logging down, logs again,
// then sets up anew in `dir`/again and logs there.
HelperRun runLogHelper(const QString& dir) {
    HelperRun run;
    tralume::test::helper_qprocess helper;
    helper.start(QStringLiteral(BASE_APP_HELPER), {"log", dir});
    EXPECT_TRUE(helper.waitForFinished(tralume::test::helper_wait_ms));
    EXPECT_EQ(helper.exitCode(), 0);
    run.out = QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(helper.readAllStandardError());
    run.paths = run.out.filter(QRegularExpression("^/.*\\.log$"));
    EXPECT_EQ(run.paths.size(), 2) << run.out.join('\n').toStdString();
    run.log = contentOf(run.paths.value(0));
    run.again = contentOf(run.paths.value(1));
    return run;
}

}  // namespace

TEST(Log, FilePathIsEmptyBeforeInit) {
    if (Base::Log::instance()) GTEST_SKIP() << "logging already set up in this process";
    EXPECT_TRUE(Base::Log::filePath().isEmpty());
    // Writing before the set-up goes nowhere and returns normally.
    Base::Log::info("before the set-up");
}

TEST(Log, FileNameAndFolder) {
    initLogging();
    ASSERT_NE(Base::Log::instance(), nullptr);
    const QString path = Base::Log::filePath();
    const QString app = QCoreApplication::applicationName();
    EXPECT_EQ(QFileInfo(path).absolutePath(), dataHome + "/" + app + "/" + app);
    // This start found a file of its own second already, so its name carries the process id.
    const QRegularExpression name(QStringLiteral("^app_\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d_\\d\\d[+-]\\d{4}_%1\\.log$")
                                      .arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().contains(utcOffset()));
    for (const QString& earlier : earlierLogs) {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier start\n") << earlier.toStdString();
    }
}

TEST(Log, LineFormat) {
    initLogging();
    Base::Log::info("plain info line");
    EXPECT_TRUE(QRegularExpression(kLinePrefix + "\\[info\\] plain info line$").match(lineWith("plain info line")).hasMatch())
        << lineWith("plain info line").toStdString();

    // Carriage return + line feed become a line feed; one line break ends every record.
    Base::Log::warning("first\r\nsecond\n");
    const QString text = logText();
    EXPECT_TRUE(text.contains("[warning] first\nsecond\n"));
    EXPECT_FALSE(text.contains("second\n\n"));
    EXPECT_FALSE(text.contains('\r'));

    // Class loggers add channel and class blocks; a tag follows the class as 16 hex digits.
    Base::Logger<SoftwareUpdateChannel, SoftwareUpdate::Manager, 0, 1> manager;
    manager.log(boost::log::trivial::warning, "manager warning");
    EXPECT_TRUE(QRegularExpression(kLinePrefix + "\\[warning\\] \\[SoftwareUpdate\\] \\[Manager\\] manager warning$")
                    .match(lineWith("manager warning"))
                    .hasMatch())
        << lineWith("manager warning").toStdString();

    Base::Logger<FeedbackChannel, Feedback::MessageCenter<int>, 0, 0> center;
    center.log(boost::log::trivial::info, "center info");
    EXPECT_TRUE(lineWith("center info").contains("[info] [Feedback] [MessageCenter<...>] center info"));

    int owner = 0;
    corvane::logger_t<0> tagged("app_Gui", "Translator", &owner);
    tagged.log(boost::log::trivial::info, "tagged info");
    char tag[32];
    std::snprintf(tag, sizeof tag, "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&owner)));
    EXPECT_TRUE(lineWith("tagged info").contains(QStringLiteral("[info] [app_Gui] [Translator_%1] tagged info").arg(tag)))
        << lineWith("tagged info").toStdString();
}

TEST(Log, WritersUseTheirSeverity) {
    initLogging();
    const struct {
        void (*write)(const QString&);
        const char* name;
    } writers[] = {{&Base::Log::trace, "trace"}, {&Base::Log::debug, "debug"}, {&Base::Log::info, "info"},
                   {&Base::Log::warning, "warning"}, {&Base::Log::error, "error"}, {&Base::Log::fatal, "fatal"}};
    for (const auto& w : writers) w.write(QStringLiteral("writer %1").arg(w.name));
    Base::Log::write("where", "located", Base::Log::ErrorLevel);
    Base::Log::write("default level");
    Base::Log::write("beyond", static_cast<Base::Log::Level>(7));

    // Records without a channel pass from debug: the option does not lower that.
    EXPECT_TRUE(lineWith("writer trace").isEmpty());
    for (const char* level : {"debug", "info", "warning", "error", "fatal"})
        EXPECT_TRUE(lineWith(QStringLiteral("writer %1").arg(level)).contains(QStringLiteral("[%1] writer").arg(level)));
    EXPECT_TRUE(lineWith("located").contains("[error] located"));
    EXPECT_FALSE(lineWith("located").contains("where"));
    EXPECT_TRUE(lineWith("default level").contains("[info] default level"));
    EXPECT_TRUE(lineWith("beyond").contains("[7] beyond"));
}

TEST(Log, ChannelLevelsFromTheOption) {
    initLogging();
    const struct {
        const char* channel;
        boost::log::trivial::severity_level severity;
        bool written;
    } cases[] = {
        {"Feedback", boost::log::trivial::trace, true},         // Feedback=trace
        {"SoftwareUpdate", boost::log::trivial::info, false},   // SoftwareUpdate=w
        {"SoftwareUpdate", boost::log::trivial::warning, true},
        {"Broken", boost::log::trivial::trace, true},           // "Debug" is no level name: trace
        {"NoLevel", boost::log::trivial::trace, true},          // no "=": trace
        {"Other", boost::log::trivial::trace, false},           // the default: debug
        {"Other", boost::log::trivial::debug, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        corvane::logger_t<1> logger(c.channel);
        const QString marker = QStringLiteral("channel case %1 ").arg(n++);
        logger.log(c.severity, marker.toStdString());
        EXPECT_EQ(!lineWith(marker).isEmpty(), c.written) << c.channel << " " << c.severity;
    }

    // Levels set later apply at once.
    Base::setLogChannelLevel("Other", 4);
    corvane::logger_t<1>("Other").log(boost::log::trivial::warning, "other warning now hidden");
    EXPECT_TRUE(lineWith("other warning now hidden").isEmpty());
}

TEST(Log, LevelNames) {
    const std::pair<const char*, int> names[] = {{"trace", 0}, {"t", 0},       {"debug", 1}, {"d", 1},
                                                 {"info", 2},  {"i", 2},       {"warning", 3}, {"w", 3},
                                                 {"error", 4}, {"e", 4},       {"fatal", 5}, {"f", 5},
                                                 {"Info", 0},  {"", 0},        {"warn", 0}};
    for (const auto& n : names) EXPECT_EQ(Base::Log::parseLevel(n.first), n.second) << n.first;
}

TEST(Log, ConsolesSplitAtWarningAndShutDownStopsEverything) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("logconsole")));
    const HelperRun run = runLogHelper(dir);
    ASSERT_EQ(run.paths.size(), 2);
    // A start that finds no file of its second uses the plain name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/app_\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d_\\d\\d[+-]\\d{4}\\.log$")
                                       .arg(QRegularExpression::escape(dir)))
                    .match(run.paths.first())
                    .hasMatch())
        << run.paths.first().toStdString();

    const QString out = run.out.join('\n');
    EXPECT_TRUE(out.contains("[info] to the file and standard output"));
    EXPECT_FALSE(out.contains("standard error"));
    EXPECT_TRUE(run.err.contains("[warning] to the file and standard error"));
    EXPECT_TRUE(run.err.contains("[error] an error"));
    EXPECT_FALSE(run.err.contains("standard output"));
    EXPECT_TRUE(run.log.contains("[info] to the file and standard output"));
    EXPECT_TRUE(run.log.contains("[warning] to the file and standard error"));
    // Debug records reach the console only from channels that the log option named.
    EXPECT_TRUE(run.log.contains("[debug] debug stays in the file"));
    EXPECT_FALSE(out.contains("debug stays in the file"));
    EXPECT_TRUE(run.log.contains("[debug] [Asked] debug the log option asked for"));
    EXPECT_TRUE(out.contains("[debug] [Asked] debug the log option asked for")) << out.toStdString();
    for (const QString& text : {out, run.err, run.log, run.again}) {
        EXPECT_FALSE(text.contains("trace is below"));
        EXPECT_FALSE(text.contains("after the shut-down"));
    }

    // A set-up after the shut-down writes its file and the consoles as the first one did.
    EXPECT_TRUE(run.paths.last().startsWith(dir + "/again/")) << run.paths.last().toStdString();
    EXPECT_TRUE(run.again.contains("[info] second set-up to standard output")) << run.again.toStdString();
    EXPECT_TRUE(run.again.contains("[warning] second set-up to standard error"));
    EXPECT_FALSE(run.log.contains("second set-up"));
    EXPECT_TRUE(out.contains("[info] second set-up to standard output"));
    EXPECT_TRUE(run.err.contains("[warning] second set-up to standard error"));
}

TEST(Log, ASecondSetUpWithoutAShutDownReplacesTheSinks) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("logtwice")));
    tralume::test::helper_qprocess helper;
    helper.start(QStringLiteral(BASE_APP_HELPER), {"setup-twice", dir});
    ASSERT_TRUE(helper.waitForFinished(tralume::test::helper_wait_ms)) << "timed out after a minute waiting for the logging helper's end";
    EXPECT_EQ(helper.exitCode(), 0);
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    const QString err = QString::fromUtf8(helper.readAllStandardError());
    const QStringList paths = out.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^/.*\\.log$"));
    ASSERT_EQ(paths.size(), 2) << out.toStdString();
    EXPECT_NE(paths[0], paths[1]);
    const QString first = contentOf(paths[0]);
    const QString second = contentOf(paths[1]);
    // Each record is written once to each place: no sink of the first set-up is left.
    EXPECT_EQ(out.count("[info] once to standard output"), 1) << out.toStdString();
    EXPECT_EQ(err.count("[warning] once to standard error"), 1) << err.toStdString();
    EXPECT_EQ(second.count("[info] once to standard output"), 1) << second.toStdString();
    EXPECT_EQ(second.count("[warning] once to standard error"), 1) << second.toStdString();
    EXPECT_TRUE(first.contains("[info] first set-up")) << first.toStdString();
    EXPECT_FALSE(first.contains("once to")) << first.toStdString();
}

TEST(Log, ADataFolderThatCannotBeMadeLosesTheFileRecords) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("lognofolder")));
    tralume::test::write_file((dir + "/data").toStdString(), "a file where the data folder would go\n");
    const QString work = dir + "/work";
    ASSERT_TRUE(QDir().mkpath(work));
    tralume::test::helper_qprocess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir + "/data/home");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    helper.setProcessEnvironment(env);
    helper.setWorkingDirectory(work);
    helper.start(QStringLiteral(BASE_APP_HELPER), {"init"});
    ASSERT_TRUE(helper.waitForFinished(tralume::test::helper_wait_ms));
    EXPECT_EQ(helper.exitCode(), 0);
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    // The console still gets the record; no file is made anywhere, least of all in the
    // working folder.
    EXPECT_TRUE(out.contains("[info] logged after init")) << out.toStdString();
    EXPECT_TRUE(out.contains("\nfile:\n")) << out.toStdString();
    EXPECT_TRUE(QDir(work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}

TEST(Log, TheThreadFieldIsTheKernelThreadId) {
    initLogging();
    std::uint32_t tid = 0;
    std::thread writer([&] {
        tid = static_cast<std::uint32_t>(::gettid());
        Base::Log::info("from a thread of its own");
    });
    writer.join();
    char field[96];
    std::snprintf(field, sizeof field, " (0x%08x) [info] from a thread of its own", tid);
    const QString line = lineWith("from a thread of its own");
    EXPECT_TRUE(line.endsWith(QLatin1String(field))) << line.toStdString() << "\n" << field;
    EXPECT_TRUE(QRegularExpression(kLinePrefix).match(line).hasMatch()) << line.toStdString();
}

// A sink whose filter throws on every record.
struct ThrowingSink {
    ThrowingSink() {
        sink = boost::make_shared<boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>>();
        sink->set_filter([](const boost::log::attribute_value_set&) -> bool { throw std::runtime_error("filter"); });
        boost::log::core::get()->add_sink(sink);
    }
    ~ThrowingSink() { boost::log::core::get()->remove_sink(sink); }
    boost::shared_ptr<boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>> sink;
};

TEST(Log, AThrowingRecordNeverEscapesAWriter) {
    initLogging();
    {
        ThrowingSink throwing;
        EXPECT_NO_THROW(Base::Log::error("thrown away"));
        const QtMessageHandler previous = qInstallMessageHandler(&Base::Application::messageHandler);
        EXPECT_NO_THROW(qWarning("thrown away inside the Qt message handler"));
        qInstallMessageHandler(previous);
    }
    Base::Log::info("written again");
    EXPECT_FALSE(lineWith("written again").isEmpty());
    EXPECT_TRUE(lineWith("thrown away").isEmpty());
}

// Qt's messages pass on outside text (an address a window asked for, a file's name): each
// is one line, and what a terminal or an editor acts on is written as an escape.
TEST(Log, QtMessagesAreOneEscapedLine) {
    initLogging();
    const QtMessageHandler previous = qInstallMessageHandler(&Base::Application::messageHandler);
    qWarning("%s", "from Qt: a\xe2\x80\xa8" "b\xc2\x9b" "31mc\xe2\x80\xae" "d\x1b[2J\nforged line");
    qInstallMessageHandler(previous);
    const QString line = lineWith(QStringLiteral("from Qt: "));
    EXPECT_TRUE(line.contains(QStringLiteral("[warning] from Qt: a\\u2028b\\u009b31mc\\u202ed\\x1b[2J\\nforged line")))
        << line.toStdString();
    EXPECT_EQ(lineWith(QStringLiteral("forged line")), line);
    for (const QChar c : {QChar(0x2028), QChar(0x9b), QChar(0x202e), QChar(0x1b)})
        EXPECT_FALSE(logText().contains(c)) << c.unicode();
}

TEST(Log, StartsInTheSameSecondKeepEachOthersLogs) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("logsame")));
    const QStringList earlier = seedEarlierLogs(dir);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const HelperRun run = runLogHelper(dir);
        ASSERT_FALSE(run.paths.isEmpty());
        paths << run.paths.first();
        EXPECT_FALSE(earlier.contains(paths.last())) << paths.last().toStdString();
        EXPECT_EQ(run.log.count("to the file and standard output"), 1) << paths.last().toStdString();
    }
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 3);
    for (const QString& path : earlier) EXPECT_EQ(contentOf(path), "earlier start\n") << path.toStdString();
}

// Runs last in this file: nothing is written once logging is shut down.
TEST(Log, ZZShutdownEndsWriting) {
    initLogging();
    Base::Log::info("before shut-down");
    const QString path = Base::Log::filePath();
    Base::shutdownLogging();
    Base::Log::error("after shut-down");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("before shut-down"));
    EXPECT_FALSE(text.contains("after shut-down"));
    boost::log::core::get()->set_logging_enabled(true);
}
