// Media items deleted at every stage of their pipeline (before the open answer, between open and thumbnail answers, while converting, while paused, at random moments) leave nothing behind that crashes: the SDK's late answers find no item.
#include "MediaItem.h"

#include "isolated_home.h"
#include "media_fixtures.h"
#include "media_item_support.h"
#include "temp_folder.h"

#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>

using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;

// Items that each delete themselves at one moment; the deletion is queued, as the list's
// own removal comes from the interface and never from inside an item's signal.
struct doomed_items {
    explicit doomed_items(const item_env& env) : env(env) {}

    QSharedPointer<MediaItem>& add(const std::string& path) {
        items.push_back(env.add(path));
        return items.back();
    }
    // Deletes the item with the next turn of the event loop.
    void drop_soon(const QSharedPointer<MediaItem>& item) {
        MediaItem* raw = item.data();
        QMetaObject::invokeMethod(
            &context,
            [this, raw] {
                for (auto& held : items)
                    if (held.data() == raw) held.reset();
            },
            Qt::QueuedConnection);
    }
    // Deletes the item the first time the signal comes.
    template <typename Signal>
    void drop_on(const QSharedPointer<MediaItem>& item, Signal signal) {
        auto fired = std::make_shared<bool>(false);
        QObject::connect(item.data(), signal, &context, [this, item = item.data(), fired] {
            if (*fired) return;
            *fired = true;
            for (auto& held : items)
                if (held.data() == item) drop_soon(held);
        });
    }
    void drop_in_state(const QSharedPointer<MediaItem>& item, MediaItem::State state) {
        QObject::connect(item.data(), &MediaItem::stateChanged, &context, [this, raw = item.data(), state] {
            if (raw->state() != state) return;
            for (auto& held : items)
                if (held.data() == raw) drop_soon(held);
        });
    }
    bool all_gone() const {
        return std::all_of(items.begin(), items.end(), [](const auto& item) { return item.isNull(); });
    }

    const item_env& env;
    QObject context;
    std::vector<QSharedPointer<MediaItem>> items;
};

}  // namespace

TEST(MediaItemLifetime, ItemsDeletedAtEachStageOfTheirPipeline) {
    temp_folder folder;
    item_env env(QString::fromStdString(folder.path()));
    doomed_items doomed(env);
    const std::string video = clip("h264_aac_320x240_10s.mp4");

    // Before the open answer.
    doomed.items.push_back(env.add(video));
    doomed.items.back().reset();
    doomed.drop_soon(doomed.add(video));
    // Between the open answer and the thumbnail answer.
    doomed.drop_on(doomed.add(video), &MediaItem::durationChanged);
    // The conversion just started, converting, paused.
    doomed.drop_in_state(doomed.add(long_clip()), MediaItem::ConvertState);
    doomed.drop_on(doomed.add(long_clip()), &MediaItem::converterCompletenessChanged);
    auto& paused = doomed.add(long_clip());
    QObject::connect(paused.data(), &MediaItem::stateChanged, &doomed.context, [raw = paused.data()] {
        if (raw->state() == MediaItem::ConvertState) raw->pauseConverter();
    });
    doomed.drop_in_state(paused, MediaItem::PauseState);

    ASSERT_TRUE(wait_until([&] { return doomed.all_gone(); }));
    settle_sdk_work();
    // A conversion cut short takes what it has written with it.
    EXPECT_TRUE(item_env::files(QString::fromStdString(folder.path())).isEmpty())
        << item_env::files(QString::fromStdString(folder.path())).join(", ").toStdString();
}

TEST(MediaItemLifetime, ItemsDeletedAtRandomMoments) {
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 400);

    temp_folder folder;
    item_env env(QString::fromStdString(folder.path()));
    doomed_items doomed(env);
    const std::string inputs[] = {clip("h264_aac_320x240_10s.mp4"), clip("sine_1k_44k_stereo_10s.ogg"), long_clip()};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 8; ++i) {
            auto& item = doomed.add(inputs[i % 3]);
            QTimer::singleShot(delay(random), &doomed.context, [&doomed, raw = item.data()] {
                for (auto& held : doomed.items)
                    if (held.data() == raw) held.reset();
            });
        }
        ASSERT_TRUE(wait_until([&] { return doomed.all_gone(); }));
        settle_sdk_work();
        doomed.items.clear();
    }
}
