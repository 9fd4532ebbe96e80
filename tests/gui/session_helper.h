#pragma once
// The window-service helper program (dialog_helper.cpp) run as a process of its own, the way the
// session-end tests start it: what it printed, and how it ended.
#include "helper_qprocess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace guitest {

struct HelperRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString output;
};

// Starts the helper with `arguments` (its mode first), with the signals of `atDefault` at their
// default action; `whenReady` acts on it once it has shown its main window, given what it has
// printed so far (and adding to it what it reads).
inline HelperRun runHelper(const QStringList& arguments, const std::function<void(QProcess&, QString&)>& whenReady = {},
                           std::initializer_list<int> atDefault = {}) {
    tralume::test::helper_qprocess helper;
    helper.start_with_default_signals(atDefault);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    helper.setProcessEnvironment(env);
    helper.start(GUI_HELPER, arguments);
    HelperRun run;
    if (!helper.waitForStarted(tralume::test::helper_wait_ms)) return run;
    while (!run.output.contains("ready") && helper.waitForReadyRead(tralume::test::helper_wait_ms)) run.output += helper.readAll();
    if (whenReady && run.output.contains("ready")) whenReady(helper, run.output);
    if (!helper.waitForFinished(tralume::test::helper_wait_ms)) {
        helper.kill();
        helper.waitForFinished();
    }
    run.output += helper.readAll();
    run.exitCode = helper.exitCode();
    run.status = helper.exitStatus();
    return run;
}

// Reads what the helper prints into `seen` until it holds `text`; false when the helper ended or
// went quiet for the whole wait first.
inline bool readUntil(QProcess& helper, QString& seen, const QString& text) {
    while (!seen.contains(text) && helper.waitForReadyRead(tralume::test::helper_wait_ms)) seen += helper.readAll();
    return seen.contains(text);
}

}  // namespace guitest
