// The application object in processes of its own: single instance with hand-over of the
// command line, recovery after a crashed first instance, arguments, activation and the Qt
// message handler.
#include "media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

namespace {

const QString kHelper = QStringLiteral(BASE_APP_HELPER);

// A key no other test run uses.
QString newKey() { return QStringLiteral("TRALUMETEST") + QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper(); }

struct Helper {
    explicit Helper(const QStringList& arguments, const QList<QPair<QString, QString>>& environment = {}) {
        process = std::make_unique<QProcess>();
        process->setProgram(kHelper);
        process->setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& entry : environment) env.insert(entry.first, entry.second);
        process->setProcessEnvironment(env);
        process->start();
    }
    // The next line of standard output, or an empty text after `ms`.
    QString line(int ms = 10000) {
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(ms)) return QString();
        }
        return QString::fromUtf8(process->readLine()).chopped(1);
    }
    int finish(int ms = 20000) {
        if (!process->waitForFinished(ms)) return -100;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -200;
    }
    std::unique_ptr<QProcess> process;
};

// Runs the helper to its end; returns its exit code and standard output.
int run(const QStringList& arguments, QString* output = nullptr) {
    Helper helper(arguments);
    const int code = helper.finish();
    if (output) *output = QString::fromUtf8(helper.process->readAllStandardOutput());
    return code;
}

}  // namespace

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
    const QString key = newKey();
    Helper first({"instance", key, "2"});
    ASSERT_EQ(first.line(), "first refused");  // the first instance cannot send to itself

    // A later start exits 0 at once; the first announces its joined arguments within a poll.
    EXPECT_EQ(run({"instance", key, "/music/a song.mp4", "--flag"}), 0);
    EXPECT_EQ(first.line(3000), "message:" + kHelper + " instance " + key + " /music/a song.mp4 --flag");

    // The block is free again afterwards: the next start is delivered too.
    EXPECT_EQ(run({"instance", key, QString::fromUtf8("Видео.mkv")}), 0);
    EXPECT_EQ(first.line(3000), "message:" + kHelper + " instance " + key + QString::fromUtf8(" Видео.mkv"));
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, MessagesOfAnyLength) {
    const QString key = newKey();
    Helper first({"instance", key, "3"});
    ASSERT_EQ(first.line(), "first refused");

    EXPECT_EQ(run({"send", key, ""}), 0);
    EXPECT_EQ(first.line(3000), "message:");

    // Past 1022 bytes the NUL no longer fits: the first 1023 bytes arrive, a character cut in
    // the middle becomes a replacement character.
    const QString longText = QString(1022, 'a') + QString::fromUtf8("ж") + QString(10, 'b');
    EXPECT_EQ(run({"send", key, longText}), 0);
    EXPECT_EQ(first.line(3000), "message:" + QString(1022, 'a') + QChar(0xFFFD));

    // A shorter message after a long one ends at its own NUL.
    EXPECT_EQ(run({"send", key, "short"}), 0);
    EXPECT_EQ(first.line(3000), "message:short");
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, TwoMessagesWithinOnePollDeliverTheLater) {
    const QString key = newKey();
    Helper first({"instance", key, "2"});
    ASSERT_EQ(first.line(), "first refused");
    EXPECT_EQ(run({"send", key, "earlier", "later"}), 0);
    EXPECT_EQ(first.line(3000), "message:later");
    EXPECT_EQ(run({"send", key, "next"}), 0);
    EXPECT_EQ(first.line(3000), "message:next");
    EXPECT_EQ(first.finish(), 0);
}

TEST(SingleInstance, ACrashedFirstInstanceNeverBlocksLaterStarts) {
    const QString key = newKey();
    Helper crashed({"instance", key});
    ASSERT_EQ(crashed.line(), "first refused");
    ::kill(static_cast<pid_t>(crashed.process->processId()), SIGKILL);
    crashed.finish();

    // The block outlives the crash; the next start takes it over and works as the first.
    Helper next({"instance", key});
    ASSERT_EQ(next.line(), "first refused");
    EXPECT_EQ(run({"send", key, "after the crash"}), 0);
    EXPECT_EQ(next.line(3000), "message:after the crash");
    EXPECT_EQ(next.finish(), 0);

    // With nobody left, a start is the first again.
    EXPECT_EQ(run({"send", key, "nobody"}), 3);
}

TEST(SingleInstance, OnlyTheFirstSetUpCounts) {
    const QString key = newKey();
    Helper first({"instance", key});
    ASSERT_EQ(first.line(), "first refused");
    QString output;
    // Claiming another key first makes this process a first instance; the later call for the
    // running key changes nothing.
    EXPECT_EQ(run({"twice", newKey(), key}, &output), 0);
    EXPECT_EQ(output, "first\n");
    EXPECT_EQ(run({"twice", key, newKey()}, &output), 0);
    EXPECT_EQ(output, "running\n");
    EXPECT_EQ(run({"send", key, "done"}), 0);
    EXPECT_EQ(first.line(3000), "message:done");
    EXPECT_EQ(first.finish(), 0);

    EXPECT_EQ(run({"check"}, &output), 0);
    EXPECT_EQ(output, "emitted 0 sent 0\n");
}

TEST(Application, ArgumentsAsStarted) {
    QString output;
    const QStringList arguments{"args", "plain", "with space", QString::fromUtf8("Видео €.mp4"), "", "-platform"};
    EXPECT_EQ(run(arguments, &output), 0);
    EXPECT_EQ(output, (QStringList{kHelper} + arguments).join('\n') + '\n');
}

TEST(Application, EveryActivationButTheFirstEmitsDockIconClicked) {
    QString output;
    EXPECT_EQ(run({"activation"}, &output), 0);
    EXPECT_EQ(output, "2\n");
}

TEST(Application, QtMessagesGoToTheLog) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("handler")));
    QString output;
    ASSERT_EQ(run({"handler", dir}, &output), 0);
    // One line names the log file; the others are the console copies of the records.
    const QStringList lines = output.split('\n').filter(QRegularExpression("^/.*\\.log$"));
    ASSERT_EQ(lines.size(), 1) << output.toStdString();
    QFile file(lines.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << output.toStdString();
    const QString log = QString::fromUtf8(file.readAll());
    const struct {
        const char* severity;
        const char* text;
    } expected[] = {{"debug", "debug 1"},
                    {"info", "info two"},
                    {"warning", "warning 100% keeps %1 and %2"},
                    {"error", "critical"}};
    for (const auto& e : expected) {
        const QRegularExpression line(QStringLiteral("\\[%1\\] %2 \\(.*app_helper\\.cpp:\\d+, .*handler.*\\)\\n")
                                          .arg(e.severity, QRegularExpression::escape(e.text)));
        EXPECT_TRUE(line.match(log).hasMatch()) << e.text << "\n" << log.toStdString();
    }
}

TEST(Application, AFatalQtMessageIsLoggedThenAborts) {
    const QString dir = QDir::cleanPath(QString::fromStdString(tralume::test::temp_dir("fatal")));
    Helper helper({"handler", dir, "fatal"});
    EXPECT_EQ(helper.finish(), -200);  // ended by a signal
    const QStringList logs = QDir(dir).entryList({"app_*.log"});
    ASSERT_EQ(logs.size(), 1);
    QFile file(dir + "/" + logs.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QRegularExpression("\\[fatal\\] fatal end \\(")));
}

TEST(Application, NumbersStayInTheCFormUnderADecimalCommaLocale) {
    const std::string dir = tralume::test::temp_dir("locale");
    Helper helper({"locale", QString::fromStdString(tralume::test::clip("h264_aac_320x240_10s.mp4")),
                   QString::fromStdString(dir + "/out.mp3")},
                  {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
    EXPECT_EQ(helper.finish(120000), 0);
    // The SDK's own info lines go to the same output.
    const QStringList lines = QString::fromUtf8(helper.process->readAllStandardOutput())
                                  .split('\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression("^(?!\\[corvane\\])"));
    EXPECT_EQ(lines.join('\n').toStdString(), "LC_NUMERIC C\nprintf 0.50\nsettings 0.25 equal\nqcomp 0.25\nconversion 1");
}

TEST(Application, ItsEndCancelsEveryJobOnce) {
    // A paused conversion would keep its worker, and so the process, waiting for a resume.
    const std::string dir = tralume::test::temp_dir("jobs_at_exit");
    Helper helper({"jobs-at-exit", QString::fromStdString(tralume::test::clip("h264_aac_320x240_10s.mp4")),
                   QString::fromStdString(dir + "/out.mp3")});
    EXPECT_EQ(helper.finish(), 0);
    const QStringList lines = QString::fromUtf8(helper.process->readAllStandardOutput())
                                  .split('\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression("^(?!\\[corvane\\])"));
    EXPECT_EQ(lines.join('\n').toStdString(), "state 3\nstate 2\ncancelled before exit 1");
}
