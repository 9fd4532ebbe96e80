#include "WinSystemNotificationCenter.h"

#include "ApplicationEnd.h"
#include "base/FileSystem.h"

#include "KrFileOpen.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Gui::Win {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage serviceCall(const QString& method) { return QDBusMessage::createMethodCall(service, path, interface, method); }

// How long the first notice of a run waits for the service to say what it can do. One that has
// the name but never answers would otherwise hold the program for D-Bus's 25 s.
constexpr int kCapabilitiesWaitMs = 250;
}  // namespace

WinSystemNotificationCenter& WinSystemNotificationCenter::instance() {
    static WinSystemNotificationCenter center;
    return center;
}

bool WinSystemNotificationCenter::isCompatible() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon->isServiceRegistered(service).value()) return true;
    const QDBusReply<QStringList> activatable =
        daemon->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(service);
}

bool WinSystemNotificationCenter::initializeToasts() {
    // Once the application has ended its event loop, a call made would outlive the bus connection
    // its answer needs. A test's application that goes on after a quit starts afresh.
    if (!Gui::ApplicationEnd::begun())
        ended_ = false;
    else if (ended_)
        return false;
    if (initialized_) {
        // Not asked yet when the first notice came while the program ended.
        askCapabilities();
        return true;
    }
    if (!quitHooked_ && QCoreApplication::instance()) {
        quitHooked_ = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                [this] { clear(); }, Qt::DirectConnection);
    }
    if (!isCompatible()) return false;
    if (!connectSignals(true)) {
        connectSignals(false);
        return false;
    }
    initialized_ = true;
    askCapabilities();
    return true;
}

bool WinSystemNotificationCenter::connectSignals(bool listen) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto change = [&](const QString& name, const char* slot) {
        // Connected by the service's name: the bus then passes only what that name's owner sends.
        return listen ? bus.connect(service, path, interface, name, this, slot)
                      : bus.disconnect(service, path, interface, name, this, slot);
    };
    const bool action = change(QStringLiteral("ActionInvoked"), SLOT(onActionInvoked(uint, QString)));
    const bool closed = change(QStringLiteral("NotificationClosed"), SLOT(onNotificationClosed(uint, uint)));
    return action && closed;
}

QDBusPendingCallWatcher* WinSystemNotificationCenter::watch(const QDBusMessage& call, const QString& picture) {
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    pending_.insert(watcher, picture);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        pending_.remove(answered);
        answered->deleteLater();
    });
    return watcher;
}

void WinSystemNotificationCenter::askCapabilities() {
    // Never while the program ends (a conversion that finishes then still gets its notice): the
    // wait runs a nested event loop, which the end must not.
    if (capabilitiesAsked_ || Gui::ApplicationEnd::begun()) return;
    capabilitiesAsked_ = true;
    // Asked once: an answer that comes after the wait below still counts for later notices, up to
    // the application's end, which ends the call.
    QDBusPendingCallWatcher* watcher = watch(serviceCall(QStringLiteral("GetCapabilities")));
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        // No answer, or not a list: the text stays escaped, as for a service that reads markup.
        if (reply.isError()) return;
        escapeBody_ = reply.value().contains(QStringLiteral("body-markup"));
    });
    // The first notice waits a moment for the answer. The event loop keeps running meanwhile, so
    // a service in this very process can answer.
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(watcher, &QDBusPendingCallWatcher::finished, &wait, &QEventLoop::quit);
    limit.start(kCapabilitiesWaitMs);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void WinSystemNotificationCenter::deliver(const SystemNotification& notification) {
    if (!initializeToasts()) return;

    // A thumbnail of the user's media: never in a shared folder.
    const QString imagePath = notification.image.isNull() ? QString() : writePicture(notification.image.toImage());

    // Three lines as in the templates: the title is the summary, subtitle and text the body.
    QStringList lines;
    for (const QString& line : {notification.subtitle, notification.text}) {
        // Outside text (a file name) is never read as markup by a service that reads it.
        if (!line.isEmpty()) lines << (escapeBody_ ? line.toHtmlEscaped() : line);
    }
    QVariantMap hints;
    if (!imagePath.isEmpty()) hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(imagePath).toString());

    // Only the default action, unlabelled: a click on the notice, which the desktop takes as
    // dismissal. Nothing follows an activation, so a labelled button ("Open") would promise an
    // effect that never comes.
    QDBusMessage notify = serviceCall(QStringLiteral("Notify"));
    notify << QCoreApplication::applicationName() << 0u << QString() << notification.title << lines.join('\n')
           << QStringList{QStringLiteral("default"), QString()} << hints << -1;

    QDBusPendingCallWatcher* watcher = watch(notify, imagePath);
    // Goes with the call until the service answers: a service that never does (or not before the
    // program ends) leaves nothing behind.
    auto* handler = new WinSystemNotificationHandler(watcher);
    connect(handler, &WinSystemNotificationHandler::activated, this, &WinSystemNotificationCenter::toastActivated);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handler, imagePath](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            if (!imagePath.isEmpty()) QFile::remove(imagePath);
            return;
        }
        const uint id = reply.value();
        delete handlers_.value(id);
        handler->setParent(nullptr);
        handlers_.insert(id, handler);
        removePicture(id);
        if (!imagePath.isEmpty()) pictures_.insert(id, imagePath);
    });
}

void WinSystemNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    WinSystemNotificationHandler* handler = handlers_.value(id);
    if (handler && actionKey == QLatin1String("default")) emit handler->activated();
}

void WinSystemNotificationCenter::onNotificationClosed(uint id, uint) {
    delete handlers_.take(id);
    removePicture(id);
}

void WinSystemNotificationCenter::removePicture(uint id) {
    const QString path = pictures_.take(id);
    if (!path.isEmpty()) QFile::remove(path);
}

QString WinSystemNotificationCenter::pictureFolder() {
    const QString base = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                             : qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir().mkpath(base)) return QString();
    const QString folder = QDir(base).absoluteFilePath(QCoreApplication::applicationName().isEmpty()
                                                          ? QStringLiteral("notification-pictures")
                                                          : QCoreApplication::applicationName() +
                                                                QStringLiteral("-notification-pictures"));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
    // One that was there already must be the user's own folder, not a link to elsewhere.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return QString();
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return QString();
    return folder;
}

QString WinSystemNotificationCenter::writePicture(const QImage& image) {
    const QString folder = pictureFolder();
    if (folder.isEmpty()) return QString();
    const QString file = Base::FileSystem::generateUniqueFilePath(folder, QString(), QStringLiteral(".jpg"));
    if (file.isEmpty()) return QString();
    // A fresh file of this user's alone: a link or file planted under the name is not used.
    const int fd = corvane::kr_create_exclusive(QFile::encodeName(file).constData(), 0600);
    if (fd < 0) return QString();
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(file);
        return QString();
    }
    const bool saved = image.save(&out, "JPG");
    out.close();
    if (!saved) {
        QFile::remove(file);
        return QString();
    }
    return file;
}

void WinSystemNotificationCenter::clear() {
    ended_ = true;
    // Every watcher goes now, answered or not: one left to this object's own end would drop its
    // call's reference after QtDBus has freed the call with the connection.
    const QList<QDBusPendingCallWatcher*> calls = findChildren<QDBusPendingCallWatcher*>(QString(), Qt::FindDirectChildrenOnly);
    for (QDBusPendingCallWatcher* call : calls) {
        const QString picture = pending_.take(call);
        if (!picture.isEmpty()) QFile::remove(picture);
        delete call;
    }
    if (initialized_) connectSignals(false);
    initialized_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (auto it = handlers_.cbegin(); it != handlers_.cend(); ++it) {
        QDBusMessage close = serviceCall(QStringLiteral("CloseNotification"));
        close << it.key();
        bus.send(close);
        delete it.value();
    }
    handlers_.clear();
    for (const QString& path : qAsConst(pictures_)) QFile::remove(path);
    pictures_.clear();
}

}  // namespace Gui::Win
