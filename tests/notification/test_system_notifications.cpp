// Desktop notifications over a private session bus: what the service is sent, which of its signals count, and the centre's use of them.
#include "UserNotificationCenter.h"

#include "event_wait.h"
#include "feedback_test_support.h"
#include "gui/SystemNotificationCenter.h"
#include "gui/WinSystemNotificationCenter.h"
#include "isolated_home.h"
#include "media_fixtures.h"
#include "private_dbus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Someone who watches the picture folder and wins the race: when a file is created there, a link
// to another file has just appeared under that very name. Every open of this program passes here.
namespace planting {

// Read without the lock, because every open in the program, on whichever thread, comes past it.
// The other four belong together and are touched under the lock; a test fills them in first and
// arms last.
std::atomic<bool> armed{false};
std::mutex lock;
QByteArray folder;  // with its trailing "/"
QByteArray target;
int planted = 0;

void before_create(const char* path, int flags) {
    // Opens that cannot create a file are let through, so merely reading in the folder plants
    // nothing.
    if (!armed || !path || !(flags & O_CREAT)) return;
    std::lock_guard<std::mutex> guard(lock);
    // The trailing "/" in folder keeps a sibling such as "pictures-old/a" from matching
    // "pictures". symlink fails if the name already exists, so planted counts only links really
    // put in place.
    if (!QByteArray(path).startsWith(folder) || ::symlink(target.constData(), path) != 0) return;
    ++planted;
}

using open_function = int (*)(const char*, int, ...);

int forward(open_function next, const char* path, int flags, va_list args) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    // The link has to be there before the real open runs, so that the caller meets it just as if
    // someone else had won the race after the name was chosen.
    before_create(path, flags);
    return next(path, flags, mode);
}

}  // namespace planting

// The dynamic linker finds the executable's own open before libc's, so calls from shared libraries
// such as Qt land here too. RTLD_NEXT then looks up the definition that comes after this one; the
// static keeps it after the first call.
extern "C" int open(const char* path, int flags, ...) {
    static const auto next = reinterpret_cast<planting::open_function>(dlsym(RTLD_NEXT, "open"));
    va_list args;
    va_start(args, flags);
    const int fd = planting::forward(next, path, flags, args);
    va_end(args);
    return fd;
}

// Code built for large files binds to open64 instead of open, so both names are covered; otherwise
// its creations would slip past the planting.
extern "C" int open64(const char* path, int flags, ...) {
    static const auto next = reinterpret_cast<planting::open_function>(dlsym(RTLD_NEXT, "open64"));
    va_list args;
    va_start(args, flags);
    const int fd = planting::forward(next, path, flags, args);
    va_end(args);
    return fd;
}

namespace {

// Globals in one file are constructed top to bottom: the home is isolated first, then the private
// bus is installed, and both are ready before the first test.
tralume::test::isolated_home home;
tralume::test::PrivateDbus* bus = tralume::test::PrivateDbus::install();

// The notification specification uses the same text for the bus name and the interface, so
// emitFrom passes this as the interface of its signals.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

using tralume::test::settle;

// The desktop's notification service as the test plays it, on a connection of its own.
class fake_service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct shown {
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<shown> notified;
    QList<uint> closed;
    // Notify appends to this list and to notified together, so ids[n] is the answer to
    // notified[n].
    QList<uint> ids;  // what Notify answered, in order
    // Static because each test gets a new fake_service while the kit is one instance for the whole
    // process: a repeated id could match a notice still open from an earlier test. The first one
    // handed out is 101.
    static inline uint lastId = 100;  // unique over every test of the program
    static inline int capabilityQueries = 0;  // the kit asks once per process
    // With "body-markup" announced, the kit has to escape the body text, which the tests below
    // expect.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};

public slots:
    QStringList GetCapabilities() {
        ++capabilityQueries;
        return capabilities;
    }
    // Qt derives the D-Bus signature from the parameter types, here susssasa{sv}i, so the unnamed
    // parameters must stay even though nothing reads them.
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        notified.append({app, summary, body, actions, hints});
        // The id is recorded before the reply leaves. A test that sees it here cannot assume the
        // kit has it yet, which is why several tests also wait for kit.openIds().
        ids.append(++lastId);
        return lastId;
    }
    void CloseNotification(uint id) { closed.append(id); }
};

unsigned modeOf(const QString& path) {
    struct stat info {};
    // lstat describes a link itself, not what it points at. The mask drops the file type, so
    // 0100600 gives 0600; a missing path gives 0, which matches no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

struct system_notifications : ::testing::Test {
    void SetUp() override {
        tralume::test::set_test_application();
        tralume::test::clear_test_settings();
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The environment belongs to the process, so each test points the variable at its own
        // fresh folder before anything is delivered.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override {
        // A test that never called startService has no connection to clean up. The name is given
        // back explicitly because the member still holds the connection here, and the next test
        // may need the service to be absent.
        if (connection.isConnected()) {
            connection.unregisterService(serviceName);
            connection.unregisterObject(objectPath);
        }
        // connectToBus returns an existing connection when the name is already known, so it is
        // dropped here to let the next test open a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    // Called by the tests that want a service, not by SetUp, since one test needs the bus without
    // it. The object is registered before the name is taken: as soon as the name is visible, calls
    // may arrive.
    void startService() {
        connection = QDBusConnection::connectToBus(bus->address, QStringLiteral("fake-notifications"));
        ASSERT_TRUE(connection.registerObject(objectPath, &service, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(serviceName));
    }
    // Builds the signal by hand so that a test can choose the connection and the arguments freely.
    // The bus itself stamps the sender, so the same signal from another connection differs in its
    // sender.
    static void emitFrom(QDBusConnection& from, const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, name);
        signal.setArguments(arguments);
        from.send(signal);
    }

    fake_service service;
    // QDBusConnection has no default constructor, so this starts as an unconnected one until
    // startService replaces it. Declared after service, it is destroyed first, and the exported
    // object outlives it.
    QDBusConnection connection{QString()};
    QTemporaryDir runtime;
};

Notification::ViewModel::UserNotificationData notice(const QString& title, const QString& description) {
    Notification::ViewModel::UserNotificationData data;
    data.title = title;
    data.description = description;
    return data;
}

}  // namespace

TEST_F(system_notifications, WithoutTheServiceNothingIsSentOrStored) {
    EXPECT_FALSE(Gui::SystemNotificationCenter::isAvailable());
    auto center = Notification::ViewModel::UserNotificationCenter::create();
    EXPECT_FALSE(center->systemNotificationsEnabled());
    center->setSystemNotificationsEnabled(true);
    EXPECT_FALSE(center->systemNotificationsEnabled());
    // The refused switch must leave no stored value behind, so that the setting goes on following
    // whether a service is available.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Settings/systemNotificationsEnabled")));
    // Compared with the count before, not with zero, because the kit is shared by all tests of the
    // process.
    const int open = Gui::Win::WinSystemNotificationCenter::instance().openIds().size();
    Gui::SystemNotificationCenter::deliver({QStringLiteral("t"), QString(), QStringLiteral("x"), QPixmap()});
    EXPECT_EQ(Gui::Win::WinSystemNotificationCenter::instance().openIds().size(), open);
}

TEST_F(system_notifications, CentreDeliversInTheBackgroundOnly) {
    startService();
    // The label of each notice's analytics hit says whether it went to the desktop too.
    const tralume::test::services_config config{
        QStringLiteral("[Analytics]\nCorvaneCollector=http://127.0.0.1:9/collect\nTrackingId=UA-T-1\n")};
    tralume::test::request_log hits;
    const auto analytics =
        Feedback::Analytics::create(hits.sender(), QStringLiteral("UA-T-1"), QStringLiteral("cid-1"),
                                    QStringLiteral("Tralume Test"), QStringLiteral("1.0"), Feedback::Analytics::CorvaneBackend);
    // Each call is expected to return only the hits since the last one, which is why the later
    // check lists "front" alone. Decoding fully matters for the first title: its "<", ">" and "&"
    // travel percent-encoded in the URL.
    const auto shownLabels = [&] {
        QStringList labels;
        for (const auto& entry : hits.take()) {
            const QUrlQuery query(QUrl(QString::fromStdString(entry.request.url)).query());
            if (query.queryItemValue(QStringLiteral("ea")) == QStringLiteral("Show"))
                labels << query.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded);
        }
        return labels;
    };
    auto center = Notification::ViewModel::UserNotificationCenter::create();
    EXPECT_TRUE(center->systemNotificationsEnabled()) << "with nothing stored it follows availability";
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    center->showNotification(notice(QStringLiteral("a<b>&c"), QStringLiteral("Done <i>now</i>")));
    center->showNotification(notice(QStringLiteral("second"), QStringLiteral("two")));
    ASSERT_TRUE(settle([&] { return service.notified.size() == 2; }));
    // The summary is plain text in the notification specification and goes out as it is; only the
    // body is escaped.
    EXPECT_EQ(service.notified[0].summary, QStringLiteral("a<b>&c"));
    EXPECT_EQ(service.notified[0].body, QStringLiteral("Done &lt;i&gt;now&lt;/i&gt;")) << "the server reads markup";
    // A click on the notice, and no button: an activation has no effect that a button could name.
    for (const auto& shown : service.notified)
        EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("default"), QString()})) << shown.summary.toStdString();
    // The counter is static, so 1 holds whether the query came from this test or from an earlier
    // one in the same process.
    EXPECT_EQ(service.capabilityQueries, 1) << "several deliveries initialise once";
    EXPECT_EQ(shownLabels(), (QStringList{QStringLiteral("a<b>&c|system"), QStringLiteral("second|system")}));

    QWindow window;
    window.show();
    window.requestActivate();
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == &window; }));
    center->showNotification(notice(QStringLiteral("front"), QString()));
    // The list takes every notice, whether or not the desktop got it too: two from the background
    // and this one.
    EXPECT_EQ(center->userNotificationList()->rowCount(), 3);
    EXPECT_EQ(shownLabels(), QStringList{QStringLiteral("front")}) << "a window in front: no \"system\"";
    // A later delivery would land behind this one; none may arrive.
    window.close();
    ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == nullptr; }));
    center->showNotification(notice(QStringLiteral("back"), QString()));
    // D-Bus keeps the order of messages from one sender, so "back" serves as a fence: had "front"
    // been sent, it would be notified[2] and "back" would come after it.
    ASSERT_TRUE(settle([&] { return service.notified.size() == 3; }));
    EXPECT_EQ(service.notified[2].summary, QStringLiteral("back"));
}

// A feed message is markup (up to the feed's 2 MiB): the desktop gets its text alone, a few
// lines of it, escaped for a server that reads markup.
TEST_F(system_notifications, AFeedMessageGoesAsAFewLinesOfItsText) {
    startService();
    auto center = Notification::ViewModel::UserNotificationCenter::create();
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    Feedback::Message message;
    message.id = QStringLiteral("feed-1");
    message.title = QStringLiteral("News");
    // The long paragraph is 400000 times 5 characters, so about 2 million, just below the feed's
    // limit.
    message.content = QStringLiteral("<p><b>New:</b> f&uuml;r gro&szlig;e Dateien &amp; mehr</p><ul><li>one</li></ul>"
                                     "<p style=\"color: red\">%1</p>")
                          .arg(QStringLiteral("word ").repeated(400000));
    center->showMessage(message);
    ASSERT_TRUE(settle([&] { return service.notified.size() == 1; }));
    // The first two lines take 34 characters with their line breaks, leaving 266 for the words: 53
    // whole ones and a "w". The ellipsis comes on top, making 301. The cut is made before
    // escaping, so "&amp;" counts as one character and no entity is split.
    const QString text = (QStringLiteral("New: f\u00fcr gro\u00dfe Dateien & mehr\none\n") +
                          QStringLiteral("word ").repeated(100))
                             .left(300) +
                         QChar(0x2026);
    EXPECT_EQ(service.notified[0].summary, QStringLiteral("News"));
    EXPECT_EQ(service.notified[0].body, text.toHtmlEscaped());
}

TEST_F(system_notifications, ActivationClosingAndQuit) {
    startService();
    // Two centres on one kit: an activation has to reach both, which the two spies check.
    auto first = Gui::SystemNotificationCenter::create();
    auto second = Gui::SystemNotificationCenter::create();
    QSignalSpy firstSpy(first.data(), &Gui::SystemNotificationCenter::notificationActivated);
    QSignalSpy secondSpy(second.data(), &Gui::SystemNotificationCenter::notificationActivated);
    auto& kit = Gui::Win::WinSystemNotificationCenter::instance();

    QPixmap picture(4, 4);
    picture.fill(Qt::red);
    Gui::SystemNotificationCenter::deliver({QStringLiteral("t"), QString(), QStringLiteral("x"), picture});
    Gui::SystemNotificationCenter::deliver({QStringLiteral("u"), QStringLiteral("sub"), QStringLiteral("y"), QPixmap()});
    // Waits for the kit as well as the service, because a signal for an id whose reply the kit has
    // not processed yet would count as unknown.
    ASSERT_TRUE(settle([&] {
        return service.ids.size() == 2 && kit.openIds().contains(service.ids[0]) && kit.openIds().contains(service.ids[1]);
    }));
    // The picture is a thumbnail of the user's media: in a folder of their own, theirs alone.
    const QString imageUrl = service.notified[0].hints.value(QStringLiteral("image-path")).toString();
    const QFileInfo image(QUrl(imageUrl).toLocalFile());
    EXPECT_TRUE(image.isFile()) << imageUrl.toStdString();
    EXPECT_EQ(image.suffix(), QStringLiteral("jpg"));
    EXPECT_EQ(image.absolutePath(), QDir(runtime.path()).absoluteFilePath(
                                        QCoreApplication::applicationName() + QStringLiteral("-notification-pictures")));
    EXPECT_EQ(modeOf(image.absoluteFilePath()), 0600u);
    EXPECT_EQ(modeOf(image.absolutePath()), 0700u);
    EXPECT_EQ(service.notified[1].body, QStringLiteral("sub\ny"));
    EXPECT_FALSE(service.notified[1].hints.contains(QStringLiteral("image-path")));
    const uint id = service.ids.at(0);

    // Someone else on the bus and ids this process never got count for nothing.
    QDBusConnection intruder = QDBusConnection::connectToBus(bus->address, QStringLiteral("intruder"));
    // The first has a valid id but the wrong sender, the second the right sender but an id never
    // handed out. Only the third has both right.
    emitFrom(intruder, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    emitFrom(connection, QStringLiteral("ActionInvoked"), {uint(9999), QStringLiteral("default")});
    emitFrom(connection, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    ASSERT_TRUE(settle([&] { return firstSpy.count() >= 1; }));
    // The service's own signal came last on the same path; anything earlier was delivered before it.
    EXPECT_EQ(firstSpy.count(), 1);
    EXPECT_EQ(secondSpy.count(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));

    emitFrom(connection, QStringLiteral("NotificationClosed"), {id, uint(2)});
    ASSERT_TRUE(settle([&] { return !kit.openIds().contains(id); }));
    EXPECT_FALSE(QFile::exists(image.absoluteFilePath())) << "removed when its notification closed";
    // A new notice with a picture, since the first picture is already gone, so that the quit below
    // has a file to remove.
    Gui::SystemNotificationCenter::deliver({QStringLiteral("v"), QString(), QStringLiteral("z"), picture});
    ASSERT_TRUE(settle([&] { return service.ids.size() == 3 && kit.openIds().contains(service.ids[2]); }));
    const QFileInfo third(QUrl(service.notified[2].hints.value(QStringLiteral("image-path")).toString()).toLocalFile());
    EXPECT_TRUE(third.isFile());

    // Copied before the quit empties the kit's list. It is taken from the kit and not written out
    // by hand, as notices from earlier tests may still be open.
    const QList<uint> open = kit.openIds();
    // Emits the signal by name without ending the application. The direct connection runs the
    // handlers living on this thread before the call returns.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    ASSERT_TRUE(settle([&] { return service.closed.size() == open.size(); }));
    // The sizes already match, so equal sets also mean that no id was closed twice in place of
    // another.
    EXPECT_EQ(QSet<uint>(service.closed.begin(), service.closed.end()), QSet<uint>(open.begin(), open.end()));
    EXPECT_TRUE(kit.openIds().isEmpty());
    EXPECT_FALSE(QFile::exists(third.absoluteFilePath())) << "removed at quit";
}

// A link planted where the picture folder goes is not followed: the notification goes out
// without its picture and nothing is written where the link points.
TEST_F(system_notifications, PlantedLinkForThePictureFolderIsNotFollowed) {
    startService();
    QTemporaryDir elsewhere;
    // The link takes the folder's name before the first delivery, so the kit finds it where it
    // would make the folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(runtime.path()).absoluteFilePath(
                                                  QCoreApplication::applicationName() +
                                                  QStringLiteral("-notification-pictures"))));
    auto centre = Gui::SystemNotificationCenter::create();
    QPixmap picture(4, 4);
    picture.fill(Qt::blue);
    const int before = service.ids.size();
    Gui::SystemNotificationCenter::deliver({QStringLiteral("w"), QString(), QStringLiteral("x"), picture});
    ASSERT_TRUE(settle([&] { return service.ids.size() == before + 1; }));
    EXPECT_FALSE(service.notified.last().hints.contains(QStringLiteral("image-path")));
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    auto& kit = Gui::Win::WinSystemNotificationCenter::instance();
    // The quit closes only ids the kit knows, so the reply has to be in first; otherwise this
    // notice could stay open into the next test.
    ASSERT_TRUE(settle([&] { return kit.openIds().contains(service.ids.last()); }));
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(kit.openIds().isEmpty());
}

// The picture's file is made fresh: a link planted under its name after the name was chosen is
// not followed; the notification goes out without its picture, and the file the link points at
// keeps its content.
TEST_F(system_notifications, ALinkPlantedUnderThePicturesNameIsNotFollowed) {
    startService();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("the user's file"));
    tralume::test::write_file(victim.toStdString(), "kept as it was");
    const QString folder = QDir(runtime.path()).absoluteFilePath(QCoreApplication::applicationName() +
                                                                 QStringLiteral("-notification-pictures"));
    {
        std::lock_guard<std::mutex> guard(planting::lock);
        // Encoded as Qt encodes file names for the system, because before_create compares the raw
        // bytes passed to open.
        planting::folder = QFile::encodeName(folder) + '/';
        planting::target = QFile::encodeName(victim);
        planting::planted = 0;
    }
    auto centre = Gui::SystemNotificationCenter::create();
    QPixmap picture(4, 4);
    picture.fill(Qt::green);
    const int before = service.ids.size();
    // Armed around the delivery alone, so other files the program creates are left out of it. This
    // relies on the picture being written before deliver returns; the count below would show if it
    // were not.
    planting::armed = true;
    Gui::SystemNotificationCenter::deliver({QStringLiteral("p"), QString(), QStringLiteral("x"), picture});
    planting::armed = false;
    ASSERT_TRUE(settle([&] { return service.ids.size() == before + 1; }));
    {
        std::lock_guard<std::mutex> guard(planting::lock);
        // Without this the remaining checks could pass with no link ever planted. Exactly 1 also
        // means that no second attempt was made under another new name.
        EXPECT_EQ(planting::planted, 1) << "the picture's file was never created";
    }
    EXPECT_TRUE(tralume::test::read_file(victim.toStdString()) == "kept as it was") << "the link was followed";
    EXPECT_FALSE(service.notified.last().hints.contains(QStringLiteral("image-path")));
    auto& kit = Gui::Win::WinSystemNotificationCenter::instance();
    ASSERT_TRUE(settle([&] { return kit.openIds().contains(service.ids.last()); }));
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(kit.openIds().isEmpty());
    // QDir::System also lists links whose target is missing. Removing a link deletes the link
    // itself, not the file it points at.
    for (const QString& name : QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        QFile::remove(QDir(folder).filePath(name));
}

#include "test_system_notifications.moc"
