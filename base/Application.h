#pragma once
// The program's QApplication: its arguments, single-instance control with hand-over of a later
// start's command line, routing of Qt's messages into the log, activation notices and the
// shut-down of the logging.
//
// The instance is held from its claim until the application object goes, after everything the
// program writes at its end (the converted-items list, the start of a prepared update); from the
// end of its event loop on it is marked as ending and reads no more messages. A start that finds
// it ending waits, bounded, until it has gone and is then the first itself, so that no two
// processes write the same files and every start ends with a window on screen.
#include <QApplication>
#include <QString>
#include <QStringList>

class QTimer;

namespace Base {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    using QCoreApplication::arguments;
    // The process's arguments as started, the program first, decoded as the locale's file
    // names. `argc` is only a capacity hint. Callable before the object exists.
    static QStringList arguments(int& argc);

    // The first call claims the single-instance block under `key` (per user) or finds the one
    // of a running instance; later calls change nothing. With installMessageHandler Qt's
    // messages go to the log until the log ends with this object; then to where they went before.
    void setSingleInstance(const QString& key, bool installMessageHandler);
    // Another live process owns the single-instance block and reads messages.
    bool isRunning() const;
    // Another process holds the single instance and was still ending when this start gave up
    // waiting for it: this process must not run beside it.
    bool isEnding() const;
    // Hands a text to the first instance; false (nothing written) in the first instance. When
    // the first has begun to end since this start found it, the start waits for it as
    // setSingleInstance does: false, and this process is then the first itself (or ending).
    bool sendMessage(const QString& message);

    // While one lives, a program this process starts holds the single instance with it (the
    // instance lock's descriptor stays open across the start) and takes it over when it sets
    // up the same key: at the end, the run that installs a prepared update keeps the instance
    // from its start on, so that no start in between clears the update folder it installs from.
    // Does nothing in a process that does not hold the instance.
    class InstanceShare {
    public:
        InstanceShare();
        ~InstanceShare();
        InstanceShare(const InstanceShare&) = delete;
        InstanceShare& operator=(const InstanceShare&) = delete;

    private:
        int m_fd = -1;
    };

    static Application* instance();

    // Writes Qt's message with its source location at the matching severity; aborts after a
    // fatal message.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

signals:
    // A later start handed over this text. It comes from any process of the same user:
    // treat it as untrusted input (file paths at most, never switches to act on).
    void messageAvailable(QString message);
    // The program became active again after its first activation.
    void dockIconClicked();

public slots:
    void checkForMessage();

protected:
    bool event(QEvent* event) override;

private:
    bool claimBlock();
    bool attachOwnBlock();
    void detachBlock();
    void joinInstance();
    // The end of the event loop: no more polls, the block marked as ending; the lock is kept.
    void markEnding();
    void releaseInstance();
    // A live process holds the instance lock `lockFd` tries: hands over to it while it reads
    // messages, waits (bounded) while it ends, then takes the lock. True when this process
    // holds the lock now.
    bool settleWithHolder(int lockFd);

    bool m_setUp = false;
    bool m_running = false;
    bool m_ending = false;
    QString m_blockPath;
    QString m_lockPath;
    char* m_block = nullptr;  // the shared block, mapped from its file
    int m_instanceLock = -1;
    int m_blockLock = -1;  // the block's cross-process lock file
    QTimer* m_poll = nullptr;
    bool m_ownsHandler = false;  // setSingleInstance installed messageHandler
    QtMessageHandler m_previousHandler = nullptr;
};

}  // namespace Base
