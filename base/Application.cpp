#include "Application.h"

#include "KrTrivialLog.h"
#include "KrJobRegistry.h"
#include "KrLogText.h"
#include "Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtGui/qevent.h>
#include <QGuiApplication>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <boost/log/core/core.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Base {
namespace {

const int kBlockSize = 1024;
const int kPollInterval = 1000;
// The block's state byte: nothing waiting, or the instance ending (it reads no more messages).
const char kFree = '0';
const char kEnding = 'E';
// How long a start waits for an ending instance to go: its end is bounded to a few seconds, so
// one still there after this is stuck, and the start ends rather than run beside it.
const int kEndingWaitMs = 15000;
// How long a live instance's block may be in the making.
const int kBlockWaitMs = 1000;
const int kRetryMs = 50;

// Each user has an instance of their own, as each Windows session has.
QString userKey(const QString& key) { return key + QLatin1Char('.') + QString::number(::getuid()); }

// A folder of this user's that nobody else can enter, for everything of the single instance:
// in a shared folder another local user could make the block first, read the command lines
// handed over through it or stall the program on its lock. XDG_RUNTIME_DIR when it is such a
// folder, else one in the user's cache folder, made when missing, which nobody else can make;
// one named after the uid in the temporary folder only when the cache cannot be had. Nothing
// another user does may choose between them: a name in the temporary folder that another user
// made, or removed, between two starts would put them in two folders, each its own instance.
// Empty when none can be had: the process then runs without single-instance control.
QString privateFolder() {
    const uid_t uid = ::geteuid();
    const auto isPrivate = [uid](const QByteArray& path, bool followLink) {
        struct stat st;
        const int rc = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
        return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
    };
    // Made when missing; the name may be taken, but then it must pass as private.
    const auto ownFolder = [&isPrivate](const QByteArray& path) {
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
        return isPrivate(path, false);
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivate(runtime, true)) return QFile::decodeName(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.startsWith(QLatin1Char('/')) && QDir().mkpath(cache)) {
        const QByteArray cached = QFile::encodeName(cache + QStringLiteral("/tralume-instance"));
        if (ownFolder(cached)) return QFile::decodeName(cached);
    }
    const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tralume-%1").arg(uid));
    return ownFolder(own) ? QFile::decodeName(own) : QString();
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

// Tries the instance lock on `fd`, which tells a live instance from a block left behind by a
// crashed one (the kernel drops the lock when its last holder ends, however it ends): true when
// this process holds it now. The holder's process id goes into the file, for people looking.
bool tryInstanceLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        (void)::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    }
    return true;
}

// Calls `visit` with each descriptor this process has open until it answers true; false when
// the descriptors cannot be listed.
template <class Visit>
bool forEachDescriptor(Visit visit) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    const int listing = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == listing || number < 0 || number > INT_MAX) continue;
        if (visit(static_cast<int>(number))) break;
    }
    ::closedir(fds);
    return true;
}

bool setCloseOnExec(int fd, bool close) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, close ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC) == 0;
}

// A descriptor of the instance lock at `path` that this process inherited, holding the lock,
// from the instance that started it (Application::InstanceShare); -1 when there is none.
int inheritedInstanceLock(const QString& path) {
    struct stat lockFile;
    if (::stat(QFile::encodeName(path).constData(), &lockFile) != 0) return -1;
    int found = -1;
    forEachDescriptor([&](int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_dev != lockFile.st_dev || st.st_ino != lockFile.st_ino) return false;
        // The shared description holds the lock already: taking it again succeeds at once.
        if (!tryInstanceLock(fd)) return false;
        found = fd;
        return true;
    });
    return found;
}

// An instance lock inherited from the instance that started this process is this process's
// alone from the start: closed on exec before anything here starts a program of its own (the
// crash handler starts before the single instance is set up).
void keepInheritedLocksToThisProcess() {
    const QByteArray suffix(".instance.lock");
    forEachDescriptor([&](int fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0 || (flags & FD_CLOEXEC)) return false;
        char target[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        if (size <= 0 || size >= static_cast<ssize_t>(sizeof target)) return false;
        if (QByteArray(target, static_cast<int>(size)).endsWith(suffix) && !setCloseOnExec(fd, true))
            qWarning("An inherited single-instance lock stays open for started programs: %s", std::strerror(errno));
        return false;
    });
}

QString messageText(const QString& message, const QMessageLogContext& context) {
    return QStringLiteral("%1 (%2:%3, %4)")
        .arg(message, QString::fromUtf8(context.file ? context.file : ""), QString::number(context.line),
             QString::fromUtf8(context.function ? context.function : ""));
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    keepInheritedLocksToThisProcess();
    // QCoreApplication takes the user's whole locale (setlocale(LC_ALL, "")): text follows
    // it, numbers stay in the "C" form, or printf and FFmpeg's option parser read and write
    // decimal commas.
    std::setlocale(LC_NUMERIC, "C");
}

Application::~Application() {
    // Conversions still queued, paused or running end now, each reporting Cancelled, while
    // the logging they use is still there; one held in a read is not waited for, and what it
    // leaves undone (a file the user asked to delete, on a hung mount) is logged.
    if (!corvane::cancel_all_jobs(corvane::end_wait)) {
        for (const std::string& what : corvane::unended_jobs())
            Log::warning(QStringLiteral("Left undone as the program ends, held by its file system: ") +
                         QString::fromStdString(what));
    }
    shutdownLogging();
    // Qt still speaks while the application object and the statics go, the logger's own
    // statics among them: its messages are not dropped into an ended log, nor written through
    // a freed logger, but go where they went before. A handler installed since stays.
    if (m_ownsHandler) {
        const QtMessageHandler current = qInstallMessageHandler(m_previousHandler);
        if (current != &Application::messageHandler) qInstallMessageHandler(current);
    }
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
    if (installMessageHandler) {
        m_previousHandler = qInstallMessageHandler(&Application::messageHandler);
        m_ownsHandler = true;
    }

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
    m_lockPath = base + QStringLiteral(".instance.lock");
    joinInstance();
}

// Finds this process's place: the first instance (claiming the block), a later one (running),
// or one that found the instance ending for too long (ending).
void Application::joinInstance() {
    m_running = false;
    // Inherited from the instance that started this process, it is already closed on exec
    // (keepInheritedLocksToThisProcess).
    int lock = inheritedInstanceLock(m_lockPath);
    if (lock < 0) {
        lock = openLockFile(m_lockPath);
        if (lock >= 0 && !tryInstanceLock(lock) && !settleWithHolder(lock)) {
            ::close(lock);
            return;
        }
    }
    if (lock < 0 && attachOwnBlock()) {
        // No lock to tell a live owner from a stale block: trust the block, as before locks,
        // unless it says that its owner ends.
        char state;
        {
            BlockLock guard(m_blockLock);
            state = m_block[0];
        }
        if (state != kEnding) {
            m_running = true;
            return;
        }
        detachBlock();
    }
    m_instanceLock = lock;

    if (!claimBlock()) {
        qDebug("Unable to create single instance.");
        return;
    }
    {
        BlockLock guard(m_blockLock);
        m_block[0] = kFree;
    }
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &Application::checkForMessage);
    m_poll->start(kPollInterval);
    // From the end of the event loop on nothing reads the block: a start then waits for this
    // process to go instead of handing its command line to it.
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::markEnding, Qt::UniqueConnection);
}

bool Application::settleWithHolder(int lockFd) {
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        if (!m_block) attachOwnBlock();
        if (m_block) {
            char state;
            {
                BlockLock guard(m_blockLock);
                state = m_block[0];
            }
            if (state != kEnding) {
                m_running = true;
                return false;
            }
            if (!told) qInfo("The running instance is ending: this start waits for it to end.");
            told = true;
        } else if (waited.elapsed() >= kBlockWaitMs) {
            // A live holder that never made its block: run on alone, as without single instance.
            qDebug("Unable to create single instance.");
            return false;
        }
        if (tryInstanceLock(lockFd)) {
            detachBlock();
            return true;
        }
        if (waited.elapsed() >= kEndingWaitMs) {
            detachBlock();
            m_ending = true;
            qWarning("The running instance is still ending after %d s: this start ends instead of running beside it.",
                     kEndingWaitMs / 1000);
            return false;
        }
        QThread::msleep(kRetryMs);
    }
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

void Application::markEnding() {
    delete m_poll;
    m_poll = nullptr;
    // Only a holder of the lock says so: a start can wait for a lock, not for a bare block.
    if (m_block && m_instanceLock >= 0) {
        BlockLock guard(m_blockLock);
        m_block[0] = kEnding;
    }
    detachBlock();
}

// Gives up the single instance: the block unmapped and the instance lock dropped, so that the
// next start is the first one itself.
void Application::releaseInstance() {
    markEnding();
    if (m_instanceLock >= 0) ::close(m_instanceLock);
    m_instanceLock = -1;
}

bool Application::isRunning() const { return m_running; }

bool Application::isEnding() const { return m_ending; }

bool Application::sendMessage(const QString& message) {
    QByteArray bytes("1");
    bytes += message.toUtf8();
    bytes += '\0';
    const int size = std::min(bytes.size(), kBlockSize);
    while (m_running && m_block) {
        {
            BlockLock guard(m_blockLock);
            if (m_block[0] != kEnding) {
                std::memcpy(m_block, bytes.constData(), static_cast<size_t>(size));
                return true;
            }
        }
        // The first began to end after this start found it: it would never read the text.
        detachBlock();
        joinInstance();
    }
    return false;
}

Application::InstanceShare::InstanceShare() {
    Application* app = Application::instance();
    if (!app || app->m_instanceLock < 0) return;
    if (!setCloseOnExec(app->m_instanceLock, false)) {
        qWarning("The single instance cannot be shared with a program started now: %s", std::strerror(errno));
        return;
    }
    m_fd = app->m_instanceLock;
}

Application::InstanceShare::~InstanceShare() {
    if (m_fd >= 0 && !setCloseOnExec(m_fd, true))
        qWarning("The single instance stays shared with later programs: %s", std::strerror(errno));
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
