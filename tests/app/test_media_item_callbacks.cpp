// The hand-over from the SDK's threads to a media item: the conversion's callback keeps writing into a progress object the item has let go of, which then dies on the GUI thread, answers reach an item only while it exists, and a finished file is in place before its answer is posted.
#include "MediaItem.h"
#include "MediaItemCallbacks.h"
#include "OutputReservation.h"

#include "KrConversionState.h"

#include "temp_folder.h"

#include "base/ImageProvider.h"
#include "base/ObjectLessor.h"
#include "base/Progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using ViewModel::MediaItem;
using namespace ViewModel::Pipeline;

namespace {

QSharedPointer<MediaItem> idleItem() {
    return MediaItem::createRestored(QSharedPointer<Base::Qml::ImageProvider>::create(),
                                     QSharedPointer<Base::ObjectLessor>::create(nullptr));
}

// Runs f on a thread of its own, as the SDK calls the callbacks, and waits for its end.
template <typename F>
void onWorker(F f) {
    std::thread(std::move(f)).join();
}

}  // namespace

TEST(MediaItemCallbacks, TheProgressOutlivesTheItemsReferenceAndDiesOnTheGuiThread) {
    auto item = idleItem();
    ensureCourier();
    auto* raw = new Base::Progress(0, 100000, 2000, 2000);
    QPointer<Base::Progress> watch(raw);
    QThread* diedOn = nullptr;
    QObject::connect(raw, &QObject::destroyed, [&] { diedOn = QThread::currentThread(); });

    auto functor = std::make_unique<ConvertStateFunctor>(ConvertStateFunctor{item.data(), makeSharedProgress(raw)});
    // Only the job's callback owns it, as once the item has ended or gone.
    onWorker([&] { (*functor)(0, 0.25); });
    EXPECT_EQ(raw->completeness(), 25);
    onWorker([&] { (*functor)(0, 0.5); });
    EXPECT_EQ(raw->completeness(), 50);

    // The job ends on its thread and drops the callback, the last owner.
    onWorker([&] { functor.reset(); });
    EXPECT_FALSE(watch.isNull()) << "deleted on the worker";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(diedOn, QCoreApplication::instance()->thread());
}

TEST(MediaItemCallbacks, AnswersReachAnItemOnlyWhileItExists) {
    auto item = idleItem();
    item->setState(MediaItem::ConvertState);
    ensureCourier();
    const ConvertStateFunctor functor{item.data(), {}};

    onWorker([&] { functor(3, 0.0); });
    EXPECT_EQ(item->state(), MediaItem::ConvertState) << "handed over on the GUI thread, not on the worker";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(item->state(), MediaItem::PauseState);

    // Posted while the item lived, delivered after it died: dropped by the courier.
    onWorker([&] { functor(1, 1.0); });
    item.reset();
    QCoreApplication::sendPostedEvents();

    // Code 0 without a progress object, and any code for a gone item: nothing at all.
    onWorker([&] {
        functor(0, 0.5);
        functor(4, 1.0);
    });
    QCoreApplication::sendPostedEvents();
}

// The conversion's thread puts a finished file under its final name and writes its folder to the
// disk before it posts the answer, so that a slow or network folder never holds the window.
TEST(MediaItemCallbacks, AFinishedFileIsPlacedOnTheConversionsThread) {
    tralume::test::temp_folder folder;
    const QString path = QString::fromStdString(folder.path());
    auto item = idleItem();
    item->setState(MediaItem::ConvertState);
    ensureCourier();
    auto output = ViewModel::OutputFile::reserve(path, QStringLiteral("song"), QStringLiteral(".mp3"));
    ASSERT_TRUE(output);
    tralume::test::temp_folder::write(output->partialPath().toStdString(), "converted");
    {
        const ConvertStateFunctor functor{item.data(), {}, output};
        onWorker([&] { functor(corvane::media::Finished, 1.0); });
    }
    EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList{"song.mp3"}) << "not yet placed when the answer left";
    EXPECT_EQ(item->state(), MediaItem::ConvertState) << "the answer waits for the GUI thread";
    QCoreApplication::sendPostedEvents();
}
