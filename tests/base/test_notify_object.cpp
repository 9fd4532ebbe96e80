// Notifying objects, their signal arguments and the framework's meta types.
#include "BaseMetaTypes.h"
#include "NotifyList.h"
#include "NotifyObject.h"
#include "Progress.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using Base::PropertyChangedSignalArgs;

// Checks how change notifications carry their arguments: default values, direct emission, queued
// delivery after the sender is gone, and delivery between threads. Signals are captured by a
// QSignalSpy or by small receiver objects that store copies, and the assertions read those copies.
// Queued deliveries to the test's own thread arrive while processEvents runs, so that call stands
// between the emission and the final checks. Meta types are looked up by their string names, and
// nothing here registers them before the first lookup, so the names must already be known when the
// tests start.
TEST(PropertyChangedSignalArgs, DefaultsAreEmpty) {
    const PropertyChangedSignalArgs args;
    EXPECT_EQ(args.sender(), nullptr);
    EXPECT_TRUE(args.propertyName().isEmpty());
    EXPECT_FALSE(args.value().isValid());
    EXPECT_FALSE(args.secondValue().isValid());

    // A null copy pointer makes QVariant default-construct a value of the type with this id, so
    // the defaults are read as the meta-type system builds them.
    const QVariant fromMetaType(QMetaType::type("Base::PropertyChangedSignalArgs"), nullptr);
    const auto constructed = fromMetaType.value<PropertyChangedSignalArgs>();
    EXPECT_EQ(constructed.sender(), nullptr);
    EXPECT_TRUE(constructed.propertyName().isEmpty());
    EXPECT_FALSE(constructed.value().isValid());

    const auto list = QVariant(QMetaType::type("Base::ListChangedSignalArgs"), nullptr)
                          .value<Base::ListChangedSignalArgs>();
    EXPECT_EQ(list.action(), Base::ListChangedSignalArgs::None);
    // -1 stands for no position, because 0 is a real index: the append to an empty list further
    // down reports 0.
    EXPECT_EQ(list.index(), -1);
    EXPECT_EQ(list.targetIndex(), -1);
    EXPECT_TRUE(list.newItems().isEmpty());
    EXPECT_TRUE(list.oldItems().isEmpty());
}

TEST(NotifyObject, EveryCallEmitsEvenWithTheSameValue) {
    Base::NotifyObject object;
    QSignalSpy spy(&object, &Base::NotifyObject::propertyChanged);
    object.notifyPropertyChanged("title", QStringLiteral("x"));
    object.notifyPropertyChanged("title", QStringLiteral("x"));
    // ASSERT rather than EXPECT, because spy.at(1) below would be out of range with fewer than two
    // emissions.
    ASSERT_EQ(spy.count(), 2);
    const auto args = spy.at(1).at(0).value<PropertyChangedSignalArgs>();
    EXPECT_EQ(args.sender(), &object);
    EXPECT_EQ(args.propertyName(), "title");
    EXPECT_EQ(args.value(), QVariant(QStringLiteral("x")));
    EXPECT_FALSE(args.secondValue().isValid());
}

TEST(NotifyObject, MetaObjectName) {
    Base::NotifyObject object;
    EXPECT_STREQ(object.metaObject()->className(), "Base::NotifyObject");
    EXPECT_TRUE(object.inherits("Base::NotifyObject"));
}

// Receives arguments queued in the GUI thread.
struct Receiver : QObject {
    // Holds copies, since the argument of a queued call lives only as long as its delivery.
    QList<PropertyChangedSignalArgs> received;
    void take(const PropertyChangedSignalArgs& args) { received << args; }
};

// A queued connection copies the arguments into an event posted to the receiver, so deleting the
// sender does not withdraw the delivery. The copy keeps the name and both values, while its
// sender() reads as null instead of pointing at the deleted object.
TEST(NotifyObject, QueuedCopyOutlivesItsSender) {
    Receiver receiver;
    auto* object = new Base::NotifyObject;
    QObject::connect(object, &Base::NotifyObject::propertyChanged, &receiver, &Receiver::take,
                     Qt::QueuedConnection);
    object->notifyPropertyChanged("state", 3, 4);
    // Must come before processEvents: the arguments have to be waiting in the queue when their
    // sender dies.
    delete object;
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.received.count(), 1);
    const auto& args = receiver.received.first();
    EXPECT_EQ(args.sender(), nullptr);
    EXPECT_EQ(args.propertyName(), "state");
    EXPECT_EQ(args.value(), QVariant(3));
    EXPECT_EQ(args.secondValue(), QVariant(4));
}

TEST(BaseMetaTypes, EveryNameIsRegistered) {
    struct Expected {
        const char* name;
        bool enumeration;
    };
    const Expected table[] = {
        {"Base::PropertyBinding::Mode", true},
        {"Base::ListChangedSignalArgs", false},
        {"Base::ListChangedSignalArgs::Action", true},
        {"Base::Platform::Architecture", true},
        {"Base::Platform::WindowsVersion", true},
        {"Base::PropertyChangedSignalArgs", false},
        {"Base::SignalArgs", false},
        {"Base::NotifyListModel::Role", true},
        {"Base::NotifySelectionModel::NotifySelectionFlags", true},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.name);
        const int id = QMetaType::type(expected.name);
        // QMetaType::type answers UnknownType for a name it does not know. The ASSERT ends the
        // whole test at the first such name, and the trace above tells which one it was.
        ASSERT_NE(id, QMetaType::UnknownType);
        EXPECT_EQ(bool(QMetaType::typeFlags(id) & QMetaType::IsEnumeration), expected.enumeration);
        if (expected.enumeration) {
            EXPECT_EQ(QMetaType::sizeOf(id), 4);
        }
    }
    // Installing again from another object file keeps the same ids.
    const int before = QMetaType::type("Base::SignalArgs");
    Base::addBaseMetaTypesPreRoutine();
    Base::registerBaseMetaTypes();
    EXPECT_EQ(QMetaType::type("Base::SignalArgs"), before);
}

// Records list changes in a thread of its own.
class ListWatcher : public QObject {
    Q_OBJECT
public:
    Base::ListChangedSignalArgs args;
    QStringList names;
    Qt::HANDLE thread = nullptr;
public slots:
    // Runs in the watcher's thread. The test reads the fields without a lock, which works because
    // the emission blocks until this slot has returned.
    void onChanged(Base::ListChangedSignalArgs changed) {
        args = changed;
        thread = QThread::currentThreadId();
        for (const auto& item : changed.newItems()) names << item->objectName();
    }
};

TEST(BaseMetaTypes, QueuedListChangeCrossesThreadsIntact) {
    QThread thread;
    thread.start();
    ListWatcher watcher;
    // From here on queued slots run in the worker's event loop. An object can only be pushed from
    // the thread it lives in, and it must have no parent.
    watcher.moveToThread(&thread);
    Base::NotifyList list;
    // String-based, as the meta-object system resolves it: only a registered type can queue.
    ASSERT_TRUE(QObject::connect(&list, SIGNAL(listChanged(Base::ListChangedSignalArgs)),
                                 &watcher, SLOT(onChanged(Base::ListChangedSignalArgs)),
                                 Qt::BlockingQueuedConnection));
    auto a = QSharedPointer<QObject>::create();
    a->setObjectName("a");
    // Returns after onChanged has finished in the worker. The blocking connection would deadlock
    // if the watcher lived in the emitting thread.
    list.append(a);
    thread.quit();
    // The worker has to end before the locals go: the watcher is destroyed first, then the
    // QThread, which must not be running at that point.
    ASSERT_TRUE(thread.wait(30000)) << "timed out after 30 s waiting for the worker thread to end";

    EXPECT_NE(watcher.thread, QThread::currentThreadId());
    EXPECT_EQ(watcher.args.sender(), &list);
    EXPECT_EQ(watcher.args.action(), Base::ListChangedSignalArgs::Add);
    EXPECT_EQ(watcher.args.index(), 0);
    EXPECT_EQ(watcher.names, QStringList{"a"});
}

TEST(BaseMetaTypes, CompletenessFromAWorkerReachesTheGuiThreadQueued) {
    Base::Progress progress(0, 100, 2000, 1);
    Receiver receiver;
    // The default connection type is decided at each emission. setValue emits in the worker while
    // the receiver lives in the test's thread, so the call is queued.
    QObject::connect(&progress, &Base::Progress::completenessChanged, &receiver, &Receiver::take);
    std::unique_ptr<QThread> worker(QThread::create([&] { progress.setValue(42); }));
    worker->start();
    // Blocks without running this thread's event loop, so the queued call stays pending until
    // processEvents.
    worker->wait();
    EXPECT_TRUE(receiver.received.isEmpty());  // not delivered in the worker
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.received.count(), 1);
    EXPECT_EQ(receiver.received.first().sender(), &progress);
    EXPECT_EQ(receiver.received.first().propertyName(), "completeness");
    EXPECT_EQ(receiver.received.first().value(), QVariant(42));
}

#include "test_notify_object.moc"
