#pragma once
// The program's QApplication: its arguments, single-instance control with hand-over of a later
// start's command line, routing of Qt's messages into the log, activation notices and the
// shut-down of the logging.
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
    // messages go to the log.
    void setSingleInstance(const QString& key, bool installMessageHandler);
    // Another live process owns the single-instance block.
    bool isRunning() const;
    // Hands a text to the first instance; false (nothing written) in the first instance.
    bool sendMessage(const QString& message);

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
    void releaseInstance();

    bool m_setUp = false;
    bool m_running = false;
    QString m_blockPath;
    char* m_block = nullptr;  // the shared block, mapped from its file
    int m_instanceLock = -1;
    int m_blockLock = -1;  // the block's cross-process lock file
    QTimer* m_poll = nullptr;
};

}  // namespace Base
