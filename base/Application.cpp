#include "Application.h"

#include "KrTrivialLog.h"
#include "KrJobRegistry.h"
#include "KrLogText.h"
#include "Log.h"

#include <QDir>
#include <QtGui/qevent.h>
#include <QGuiApplication>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <boost/log/core/core.hpp>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Base {
namespace {

const int kBlockSize = 1024;
const int kPollInterval = 1000;

// Each user has an instance of their own, as each Windows session has.
QString userKey(const QString& key) { return key + QLatin1Char('.') + QString::number(::getuid()); }

// A folder of this user's that nobody else can enter, for everything of the single instance:
// in a shared folder another local user could make the block first, read the command lines
// handed over through it or stall the program on its lock. XDG_RUNTIME_DIR when it is such a
// folder, else one named after the uid in the temporary folder, made when missing. Empty when
// neither can be had: the process then runs without single-instance control.
QString privateFolder() {
    const uid_t uid = ::geteuid();
    const auto isPrivate = [uid](const QByteArray& path, bool followLink) {
        struct stat st;
        const int rc = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
        return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivate(runtime, true)) return QFile::decodeName(runtime);
    const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tralume-%1").arg(uid));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) return QString();
    return isPrivate(own, false) ? QFile::decodeName(own) : QString();
}

// Maps the block file at `path`, which must be a regular file of this user's open to nobody
// else. `create` (only the holder of the instance lock) makes it when missing and grows it to
// the block's size; a start that merely attaches needs a whole block. A file rather than a
// System V segment: those are keyed by ftok, which folds the file's inode into 16 bits, so
// two keys can meet on one segment.
char* mapOwnBlock(const QString& path, bool create) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    bool sized = own && st.st_size >= kBlockSize;
    if (own && !sized && create) sized = ::ftruncate(fd, kBlockSize) == 0;
    void* data = sized ? ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);  // the mapping keeps the file
    return data == MAP_FAILED ? nullptr : static_cast<char*>(data);
}

// Holds the block's cross-process lock (a lock file beside it) for one copy in or out.
class BlockLock {
public:
    explicit BlockLock(int fd) : m_fd(fd) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~BlockLock() { ::flock(m_fd, LOCK_UN); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    int m_fd;
};

int openLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Takes the instance lock, which tells a live first instance from a block left behind by a
// crashed one (the kernel drops it when its holder ends, however it ends): >= 0 (the
// descriptor) when this process is the one instance, -1 when a live process holds it, -2 when
// no lock could be made at all.
int takeInstanceLock(const QString& path) {
    const int fd = openLockFile(path);
    if (fd < 0) return -2;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // The owner's process id, for people looking at the file.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        (void)::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    }
    return fd;
}

QString messageText(const QString& message, const QMessageLogContext& context) {
    return QStringLiteral("%1 (%2:%3, %4)")
        .arg(message, QString::fromUtf8(context.file ? context.file : ""), QString::number(context.line),
             QString::fromUtf8(context.function ? context.function : ""));
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // QCoreApplication takes the user's whole locale (setlocale(LC_ALL, "")): text follows
    // it, numbers stay in the "C" form, or printf and FFmpeg's option parser read and write
    // decimal commas.
    std::setlocale(LC_NUMERIC, "C");
}

Application::~Application() {
    // Conversions still queued, paused or running end now, each reporting Cancelled, while
    // the logging they use is still there.
    corvane::cancel_all_jobs();
    shutdownLogging();
    releaseInstance();
    if (m_blockLock >= 0) ::close(m_blockLock);
}

QStringList Application::arguments(int& argc) {
    QStringList list;
    list.reserve(argc);
    // The kernel keeps the arguments as they were started, whatever Qt took out of argv since.
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        QByteArray bytes = cmdline.readAll();
        if (bytes.endsWith('\0')) bytes.chop(1);
        if (!bytes.isEmpty()) {
            for (const QByteArray& argument : bytes.split('\0')) list.append(QFile::decodeName(argument));
        }
        return list;
    }
    if (QCoreApplication::instance()) return QCoreApplication::arguments();
    return list;
}

void Application::setSingleInstance(const QString& key, bool installMessageHandler) {
    if (m_setUp) return;
    m_setUp = true;
    if (installMessageHandler) qInstallMessageHandler(&Application::messageHandler);

    const QString folder = privateFolder();
    const QString base = folder.isEmpty()
                             ? QString()
                             : QDir(folder).filePath(QString::fromLatin1(QUrl::toPercentEncoding(userKey(key))));
    if (!base.isEmpty()) m_blockLock = openLockFile(base + QStringLiteral(".block.lock"));
    if (m_blockLock < 0) {
        qDebug("Unable to create single instance.");
        return;
    }
    m_blockPath = base + QStringLiteral(".block");
    const int lock = takeInstanceLock(base + QStringLiteral(".instance.lock"));
    if (lock == -1) {
        // A live instance holds the lock; its block may be moments away from existing.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attachOwnBlock()) {
                m_running = true;
                return;
            }
            QThread::msleep(50);
        }
        m_running = false;
        qDebug("Unable to create single instance.");
        return;
    }
    m_instanceLock = lock >= 0 ? lock : -1;
    if (lock == -2 && attachOwnBlock()) {
        // No lock to tell a live owner from a stale block: trust the block, as before locks.
        m_running = true;
        return;
    }

    m_running = false;
    if (!claimBlock()) {
        qDebug("Unable to create single instance.");
        return;
    }
    {
        BlockLock guard(m_blockLock);
        m_block[0] = '0';
    }
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &Application::checkForMessage);
    m_poll->start(kPollInterval);
    // The instance ends with its event loop, not with the object: a start during the rest of
    // the shut-down would hand its command line to a process that no longer reads it, and no
    // window would come up.
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::releaseInstance);
}

// Creates the block, or, as the holder of the instance lock, takes over the one a crashed
// instance left behind (no live process uses it). A file there that is not this user's own
// private one is left alone: the process then runs without single-instance control.
bool Application::claimBlock() {
    m_block = mapOwnBlock(m_blockPath, true);
    return m_block != nullptr;
}

// Attaches only to a block of this user's: whoever else made one under the same name never
// receives a command line.
bool Application::attachOwnBlock() {
    m_block = mapOwnBlock(m_blockPath, false);
    return m_block != nullptr;
}

void Application::detachBlock() {
    if (m_block) ::munmap(m_block, kBlockSize);
    m_block = nullptr;
}

// Gives up the single instance: no more polls, the block unmapped and the instance lock
// dropped, so that the next start is the first one itself.
void Application::releaseInstance() {
    delete m_poll;
    m_poll = nullptr;
    detachBlock();
    if (m_instanceLock >= 0) ::close(m_instanceLock);
    m_instanceLock = -1;
}

bool Application::isRunning() const { return m_running; }

bool Application::sendMessage(const QString& message) {
    if (!m_running || !m_block) return false;
    QByteArray bytes("1");
    bytes += message.toUtf8();
    bytes += '\0';
    const int size = std::min(bytes.size(), kBlockSize);
    BlockLock guard(m_blockLock);
    std::memcpy(m_block, bytes.constData(), static_cast<size_t>(size));
    return true;
}

void Application::checkForMessage() {
    if (!m_setUp || !m_block) return;
    // Taking the message and marking the block free happen under one lock, so that a message
    // written in between is not wiped unseen.
    QByteArray block;
    bool waiting = false;
    {
        BlockLock guard(m_blockLock);
        block = QByteArray(m_block, kBlockSize);
        waiting = block.at(0) != '0';
        if (waiting) m_block[0] = '0';
    }
    if (!waiting) return;

    const int end = block.indexOf('\0', 1);
    const QByteArray text = block.mid(1, end < 0 ? -1 : end - 1);
    emit messageAvailable(QString::fromUtf8(text));
}

Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    int severity;
    switch (type) {
    case QtDebugMsg: severity = Log::DebugLevel; break;
    case QtWarningMsg: severity = Log::WarningLevel; break;
    case QtCriticalMsg: severity = Log::ErrorLevel; break;
    case QtInfoMsg: severity = Log::InfoLevel; break;
    case QtFatalMsg: severity = Log::FatalLevel; break;
    default: return;
    }
    // Qt's messages carry outside text (an address a window asked for, a file's name): one
    // record per message, with nothing a terminal or an editor would act on.
    corvane::media::log_message(severity, corvane::log_escaped(messageText(message, context).toStdString()));
    if (type == QtFatalMsg) {
        // The sinks write on threads of their own: let them finish before the process goes.
        boost::log::core::get()->flush();
        std::abort();
    }
}

bool Application::event(QEvent* event) {
    static bool firstActivation = true;
    if (event->type() == QEvent::ApplicationStateChange &&
        static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive) {
        if (firstActivation)
            firstActivation = false;
        else
            emit dockIconClicked();
    }
    return QApplication::event(event);
}

}  // namespace Base
