// The converter's main view model on real conversions: files added (VOB refused, "file:" URLs decoded once), counted, paused, resumed, removed, cleared with and without their files; one overall progress that stays within 0..100; the player's current item when it leaves; links, feed messages and image providers.
#include "MainViewModel.h"

#include "alsa_device.h"
#include "apputils/ApplicationLinks.h"
#include "feedback_test_support.h"
#include "isolated_home.h"
#include "main_view_model_support.h"
#include "media_item_support.h"
#include "pool_blocker.h"
#include "temp_folder.h"
#include "trivial_log_capture.h"

#include <QDomDocument>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using ViewModel::Main;
using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;
alsa_device device(alsa_device::null_device());

QString q(const std::string& s) { return QString::fromStdString(s); }



class MainViewModelTest : public ::testing::Test {
protected:
    ~MainViewModelTest() override { settle_sdk_work(); }
    main_scene scene;
    temp_folder inputs;
    temp_folder outputs;
};

}  // namespace

TEST_F(MainViewModelTest, VobFilesAreRefusedOnlyInLowerCase) {
    auto model = scene.make(q(outputs.path()));
    QSignalSpy counts(model.get(), &Main::convertCountChanged);
    EXPECT_FALSE(model->addItem(q(sound_named(inputs, "movie.vob"))));
    EXPECT_FALSE(model->addItem(QUrl::fromLocalFile(q(inputs / "disc.vob")).toString()));
    EXPECT_EQ(model->itemsCount(), 0);
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_EQ(counts.count(), 0);

    EXPECT_TRUE(model->addItem(q(sound_named(inputs, "movie.VOB"))));
    EXPECT_EQ(model->itemsCount(), 1);
    EXPECT_EQ(model->convertCount(), 1);
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
}

// The window hands a drop over as the URL's text: decoded exactly once; plain paths stay.
TEST_F(MainViewModelTest, FileUrlsAreDecodedOncePlainPathsStayAsTheyAre) {
    auto model = scene.make(q(outputs.path()));
    const std::string names[] = {"a#b.mp3", "what?.mp3", "100%25 sure.mp3", "two  spaces.mp3",
                                 "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.mp3"};
    QStringList expected;
    for (const std::string& name : names) {
        const QString path = q(sound_named(inputs, name));
        expected.prepend(path);
        ASSERT_TRUE(model->addItem(QUrl::fromLocalFile(path).toString(), false));
    }
    const QString plain = q(sound_named(inputs, "plain%20name.mp3"));
    expected.prepend(plain);
    ASSERT_TRUE(model->addItem(plain));

    QStringList inputsSeen;
    for (const auto& item : main_scene::items(*model)) inputsSeen << item->inputPath();
    EXPECT_EQ(inputsSeen, expected);
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
    for (const auto& item : main_scene::items(*model))
        EXPECT_EQ(item->state(), MediaItem::DoneState) << item->inputPath().toStdString();
}

TEST_F(MainViewModelTest, NewFilesGoOnTopAndAreCountedUntilTheyFinish) {
    auto model = scene.make(q(outputs.path()));
    QSignalSpy itemCounts(model.get(), &Main::itemsCountChanged);
    EXPECT_EQ(model->convertProgress(), -1.0) << "idle";
    EXPECT_FALSE(model->clearItemsAction()->isEnabled());
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) model->addItem(q(sound_named(inputs, name)));
    EXPECT_EQ(model->itemsCount(), 3);
    EXPECT_EQ(model->convertCount(), 3);
    EXPECT_EQ(itemCounts.count(), 3);
    EXPECT_EQ(main_scene::titles(*model), (QStringList{"three", "two", "one"}));
    EXPECT_TRUE(model->clearItemsAction()->isEnabled());
    EXPECT_FALSE(model->pauseItemsAction()->isEnabled()) << "opening items enable neither";

    QObject::connect(model.get(), &Main::convertProgressChanged, model.get(), [&] {
        const double p = model->convertProgress();
        EXPECT_TRUE(p == -1.0 || (p >= 0.0 && p <= 100.0)) << p;
    });
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_EQ(model->convertProgress(), -1.0);
}

TEST_F(MainViewModelTest, PausingAndResumingMoveTheCountAndTheActions) {
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(long_clip()));
    auto item = main_scene::item(*model, 0);
    state_record states(*item);
    ASSERT_TRUE(states.wait_for(MediaItem::ConvertState));
    EXPECT_TRUE(model->pauseItemsAction()->isEnabled());
    EXPECT_FALSE(model->resumeItemsAction()->isEnabled());

    model->pauseItemsAction()->trigger();
    ASSERT_TRUE(states.wait_for(MediaItem::PauseState));
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_EQ(model->convertProgress(), -1.0);
    EXPECT_FALSE(model->pauseItemsAction()->isEnabled());
    EXPECT_TRUE(model->resumeItemsAction()->isEnabled());

    model->resumeItemsAction()->trigger();
    ASSERT_TRUE(states.wait_for(MediaItem::ConvertState));
    EXPECT_EQ(model->convertCount(), 1);
    EXPECT_TRUE(model->pauseItemsAction()->isEnabled());
    EXPECT_FALSE(model->resumeItemsAction()->isEnabled());

    model->pauseItemsAction()->trigger();
    ASSERT_TRUE(states.wait_for(MediaItem::PauseState));
    EXPECT_TRUE(model->hasUnfinishedConversions()) << "paused work is unfinished, though nothing converts";

    item->deleteItem(true);
    EXPECT_EQ(model->itemsCount(), 0);
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_FALSE(model->pauseItemsAction()->isEnabled());
    EXPECT_FALSE(model->hasUnfinishedConversions());
}

// With one conversion at a time the second file waits for its turn: it follows Pause All at
// once (shown paused, no longer counted), and converts again after Resume All.
TEST_F(MainViewModelTest, QueuedItemsFollowPauseAllAndResumeAll) {
    const pool_blocker oneWorkerFree(1);
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(very_long_clip()));
    const auto running = main_scene::item(*model, 0);
    ASSERT_TRUE(state_record(*running).wait_for(MediaItem::ConvertState));
    model->addItem(q(long_clip()));
    const auto queued = main_scene::item(*model, 0);
    state_record queuedStates(*queued);
    ASSERT_TRUE(queuedStates.wait_for(MediaItem::ConvertState));
    EXPECT_EQ(model->convertCount(), 2);

    model->pauseItemsAction()->trigger();
    EXPECT_EQ(queued->state(), MediaItem::PauseState) << "at once, though its conversion has not started";
    ASSERT_TRUE(state_record(*running).wait_for(MediaItem::PauseState));
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_FALSE(model->pauseItemsAction()->isEnabled());
    EXPECT_TRUE(model->resumeItemsAction()->isEnabled());
    EXPECT_TRUE(model->hasUnfinishedConversions());

    // Meanwhile the waiting one may have taken the worker the paused one gave up, and paused as
    // it began. Resumed, each is shown converting at once and waits for its turn.
    model->resumeItemsAction()->trigger();
    EXPECT_EQ(queued->state(), MediaItem::ConvertState);
    EXPECT_EQ(running->state(), MediaItem::ConvertState);
    ASSERT_TRUE(queuedStates.wait_for(MediaItem::ConvertState));
    ASSERT_TRUE(state_record(*running).wait_for(MediaItem::ConvertState));
    EXPECT_EQ(model->convertCount(), 2);
    // The long one leaves; the other converts to the end.
    running->deleteItem();
    ASSERT_TRUE(queuedStates.wait_final());
    EXPECT_EQ(queuedStates.states, (std::vector<MediaItem::State>{MediaItem::ConvertState, MediaItem::PauseState,
                                                                 MediaItem::ConvertState, MediaItem::DoneState}));
    EXPECT_EQ(model->convertCount(), 0);
}

// Pause All over a file half converted and two waiting for their turn, then Resume All, with one
// conversion at a time and the worker free: the half-converted file, though lowest in the list,
// is resumed first and goes on to its end before the others begin, which follow in the order
// they were handed to the engine.
TEST_F(MainViewModelTest, ResumeAllGoesOnWithTheFilesBegunFirst) {
    const pool_blocker oneWorkerFree(1);
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(long_clip()));
    const auto begun = main_scene::item(*model, 0);
    ASSERT_TRUE(wait_until([&] { return begun->converterCompleteness() > 0; }));
    begun->pauseConverter();
    ASSERT_TRUE(state_record(*begun).wait_for(MediaItem::PauseState));
    const std::size_t allButOne = corvane::media::conversion_pool().thread_count() - 1;
    std::optional<pool_blocker> lastWorkerBusy(std::in_place, allButOne);
    model->addItem(q(long_clip()));
    const auto second = main_scene::item(*model, 0);
    model->addItem(q(long_clip()));
    const auto third = main_scene::item(*model, 0);
    // The order in which the engine gets them, which is the order of their thumbnails' answers.
    std::vector<std::string> handedOver;
    {
        QObject context;  // ends the connections
        for (const auto& [item, name] : {std::make_pair(second, "second"), std::make_pair(third, "third")}) {
            QObject::connect(item.data(), &MediaItem::stateChanged, &context, [&, item = item.data(), name = name] {
                if (item->state() == MediaItem::ConvertState) handedOver.push_back(name);
            });
        }
        ASSERT_TRUE(wait_until([&] { return handedOver.size() == 2; }));
    }
    model->pauseItemsAction()->trigger();
    EXPECT_EQ(second->state(), MediaItem::PauseState);
    EXPECT_EQ(third->state(), MediaItem::PauseState);
    // The waiting ones take their pause on the worker and give it up: a task queued after them
    // runs once they have.
    lastWorkerBusy.reset();
    lastWorkerBusy.emplace(allButOne);
    lastWorkerBusy.reset();

    std::vector<std::string> resumed, done;
    QObject context;
    for (const auto& [item, name] : {std::make_pair(begun, "begun"), std::make_pair(second, "second"),
                                     std::make_pair(third, "third")}) {
        QObject::connect(item.data(), &MediaItem::stateChanged, &context, [&, item = item.data(), name = name] {
            if (item->state() == MediaItem::ConvertState) resumed.push_back(name);
            if (item->state() == MediaItem::DoneState) done.push_back(name);
        });
    }
    model->resumeItemsAction()->trigger();
    EXPECT_EQ(resumed, (std::vector<std::string>{"begun", "third", "second"})) << "resumed in this order";
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
    EXPECT_EQ(done, (std::vector<std::string>{"begun", handedOver[0], handedOver[1]})) << "finished in this order";
}

// A paused file does not hold back the ones behind it: with one conversion at a time, the
// file waiting for its turn converts while the first is paused, and the tool bar counts only
// what converts.
TEST_F(MainViewModelTest, APausedItemLetsTheNextOneConvert) {
    const pool_blocker oneWorkerFree(1);
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(long_clip()));
    const auto first = main_scene::item(*model, 0);
    state_record firstStates(*first);
    ASSERT_TRUE(wait_until([&] { return first->converterCompleteness() > 0; })) << "the first converting";
    model->addItem(q(sound_named(inputs, "next.mp3")));
    const auto next = main_scene::item(*model, 0);
    state_record nextStates(*next);
    ASSERT_TRUE(nextStates.wait_for(MediaItem::ConvertState));
    EXPECT_EQ(model->convertCount(), 2);

    // Read as the first turns paused: the next one, short, may be done soon after.
    int countAtPause = -1;
    QObject context;
    QObject::connect(first.data(), &MediaItem::stateChanged, &context, [&] {
        if (countAtPause < 0 && first->state() == MediaItem::PauseState) countAtPause = model->convertCount();
    });
    first->pauseConverter();  // the row's own pause
    ASSERT_TRUE(firstStates.wait_for(MediaItem::PauseState));
    EXPECT_EQ(countAtPause, 1) << "the paused file is not converting";
    ASSERT_TRUE(nextStates.wait_final());
    EXPECT_EQ(next->state(), MediaItem::DoneState);
    EXPECT_EQ(first->state(), MediaItem::PauseState);
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_TRUE(model->hasUnfinishedConversions());

    model->resumeItemsAction()->trigger();
    ASSERT_TRUE(firstStates.wait_for(MediaItem::ConvertState));
    EXPECT_EQ(model->convertCount(), 1);
    ASSERT_TRUE(firstStates.wait_final());
    EXPECT_EQ(firstStates.states, (std::vector<MediaItem::State>{MediaItem::ConvertState, MediaItem::PauseState,
                                                                MediaItem::ConvertState, MediaItem::DoneState}));
    EXPECT_EQ(model->convertCount(), 0);
}

// A paused or removed item no longer counts in the divisor, so it must not count in the sum
// either. Each figure is read at the moment of the state change, while the other item runs
// (or waits for its turn, with one conversion at a time). The item to pause is handed to the
// engine first, so that it converts first however many workers there are.
TEST_F(MainViewModelTest, PausedAndRemovedItemsTakeTheirProgressBack) {
    auto model = scene.make(q(outputs.path()));
    std::optional<pool_blocker> everyWorkerBusy(std::in_place);
    model->addItem(q(long_clip()));
    auto paused = main_scene::item(*model, 0);
    ASSERT_TRUE(state_record(*paused).wait_for(MediaItem::ConvertState));
    model->addItem(q(very_long_clip()));
    auto running = main_scene::item(*model, 0);
    ASSERT_TRUE(state_record(*running).wait_for(MediaItem::ConvertState));
    QObject context;

    int countedBeforePause = 0;
    QObject::connect(paused.data(), &MediaItem::converterCompletenessChanged, &context, [&] {
        if (countedBeforePause > 0 || paused->countedCompleteness() == 0) return;
        countedBeforePause = paused->countedCompleteness();
        paused->pauseConverter();
    });
    struct reading {
        bool taken = false;
        MediaItem::State other;
        double progress, counted;
    } atPause, atResume;
    QObject::connect(paused.data(), &MediaItem::stateChanged, &context, [&] {
        if (paused->state() == MediaItem::PauseState && !atPause.taken) {
            atPause = {true, running->state(), model->convertProgress(), double(running->countedCompleteness())};
        } else if (paused->state() == MediaItem::ConvertState && atPause.taken) {
            atResume = {true, running->state(), model->convertProgress(), double(paused->countedCompleteness())};
        }
    });

    everyWorkerBusy.reset();
    ASSERT_TRUE(state_record(*paused).wait_for(MediaItem::PauseState));
    ASSERT_GT(countedBeforePause, 0);
    ASSERT_EQ(atPause.other, MediaItem::ConvertState) << "the other item still runs";
    EXPECT_EQ(paused->countedCompleteness(), 0);
    EXPECT_DOUBLE_EQ(atPause.progress, atPause.counted) << "the running item alone";

    // The running item leaves while converting: the busy period is over.
    model->items()->removeAt(model->items()->indexOf(running.data()));
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_EQ(model->convertProgress(), -1.0);

    paused->resumeConverter();
    ASSERT_TRUE(wait_until([&] { return atResume.taken; }));
    EXPECT_GT(atResume.progress, 0.0) << "counted again after resuming";
    EXPECT_DOUBLE_EQ(atResume.progress, atResume.counted);
    EXPECT_LE(model->convertProgress(), 100.0);
    model->clearItems();
}

TEST_F(MainViewModelTest, RemovingItemsWhileOpeningOrFailedLowersTheCountOnlyOnce) {
    auto model = scene.make(q(outputs.path()));
    temp_folder::write(inputs / "noise.mp4", std::string(4096, 'Z'));
    model->addItem(q(inputs / "noise.mp4"));
    ASSERT_TRUE(wait_until([&] { return main_scene::item(*model, 0)->state() == MediaItem::ErrorState; }));
    EXPECT_EQ(model->convertCount(), 0) << "a failed file leaves the count";
    EXPECT_EQ(model->itemsCount(), 1) << "and stays in the list";

    model->addItem(q(long_clip()));
    EXPECT_EQ(main_scene::item(*model, 0)->state(), MediaItem::OpenState);
    main_scene::item(*model, 0)->deleteItem();
    EXPECT_EQ(model->convertCount(), 0);
    main_scene::item(*model, 0)->deleteItem();
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_EQ(model->itemsCount(), 0);
    EXPECT_FALSE(model->clearItemsAction()->isEnabled());
}

TEST_F(MainViewModelTest, ClearingDeletesFilesOnlyWhenAsked) {
    auto model = scene.make(q(outputs.path()));
    auto convert_two = [&] {
        for (const char* name : {"x.mp3", "y.mp3"}) model->addItem(q(sound_named(inputs, name)));
        EXPECT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
        QStringList outputsMade;
        for (const auto& item : main_scene::items(*model)) outputsMade << item->outputPath();
        for (const QString& path : outputsMade) EXPECT_TRUE(QFileInfo::exists(path));
        return outputsMade;
    };
    const QStringList kept = convert_two();
    model->clearItemsAction()->trigger();
    EXPECT_EQ(model->itemsCount(), 0);
    ASSERT_TRUE(file_chores_done());
    for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << "the action deletes no file";

    const QStringList deleted = convert_two();
    model->clearItems(true);
    EXPECT_EQ(model->itemsCount(), 0);
    // Deleted on the file chores' thread.
    ASSERT_TRUE(file_chores_done());
    for (const QString& path : deleted) EXPECT_FALSE(QFileInfo::exists(path));
    for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << "only the list's own files";
}

TEST_F(MainViewModelTest, DeletingAnItemWithItsFileAndAStrangersRequest) {
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(sound_named(inputs, "mine.mp3")));
    auto mine = main_scene::item(*model, 0);
    ASSERT_TRUE(state_record(*mine).wait_final());
    const QString output = mine->outputPath();

    // An item the list does not hold, asking the list to delete it and its file.
    const std::string foreign = outputs / "foreign.mp3";
    temp_folder::write(foreign, read_file(clip("sine_1k_44k_stereo_10s.mp3")));
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("outputPath"), q(foreign));
    auto stranger = MediaItem::createRestored(nullptr, nullptr);
    ASSERT_TRUE(stranger->read(element));
    QObject::connect(stranger.data(), SIGNAL(deleteRequested(bool)), model.get(), SLOT(deleteItemRequested(bool)));
    stranger->deleteItem(true);
    ASSERT_TRUE(file_chores_done());
    EXPECT_TRUE(QFileInfo::exists(q(foreign)));
    EXPECT_EQ(model->itemsCount(), 1);

    mine->deleteItem(true);
    EXPECT_EQ(model->itemsCount(), 0);
    // Deleted on the file chores' thread.
    ASSERT_TRUE(file_chores_done());
    EXPECT_FALSE(QFileInfo::exists(output));
}

// A finished file that cannot be deleted (a folder stands under its name now) is logged with its
// reason, not dropped in silence; the row goes all the same.
TEST_F(MainViewModelTest, AFileThatCannotBeDeletedIsLogged) {
    auto model = scene.make(q(outputs.path()));
    struct Case {
        const char* what;
        std::function<void(const QSharedPointer<MediaItem>&)> remove;
    };
    const Case cases[] = {
        {"deleteItem(true)", [](const QSharedPointer<MediaItem>& item) { item->deleteItem(true); }},
        {"clearItems(true)", [&](const QSharedPointer<MediaItem>&) { model->clearItems(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->addItem(q(sound_named(inputs, "kept.mp3")));
        const auto item = main_scene::item(*model, 0);
        ASSERT_TRUE(state_record(*item).wait_final());
        const QString output = item->outputPath();
        ASSERT_TRUE(QFile::remove(output));
        ASSERT_TRUE(QDir().mkpath(output + "/inside"));
        trivial_log_capture log;
        c.remove(item);
        EXPECT_EQ(model->itemsCount(), 0);
        ASSERT_TRUE(file_chores_done());
        EXPECT_TRUE(QFileInfo(output).isDir());
        QStringList warnings;
        for (const log_line& line : log.lines())
            if (line.severity == int(boost::log::trivial::warning)) warnings << QString::fromStdString(line.message);
        EXPECT_EQ(warnings, QStringList{"Cannot delete the file " + output + " (Is a directory)"});
        QDir(output).removeRecursively();
    }
}

// The player's current item leaving the list: the first converted row becomes current without
// playing; without converted rows there is none and the player's actions go off.
TEST_F(MainViewModelTest, RemovingThePlayersCurrentItem) {
    auto model = scene.make(q(outputs.path()));
    for (const char* name : {"c.mp3", "b.mp3", "a.mp3"}) model->addItem(q(sound_named(inputs, name)));
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
    auto* player = qobject_cast<ViewModel::Player*>(model->playerViewModel());
    ASSERT_NE(player, nullptr);
    auto a = main_scene::item(*model, 0);
    auto b = main_scene::item(*model, 1);
    QSignalSpy counts(model.get(), &Main::convertCountChanged);

    b->play();
    ASSERT_TRUE(wait_until([&] { return player->currentItem() == b.data(); }));
    b->pause();
    b->deleteItem();
    EXPECT_EQ(player->currentItem(), a.data());
    EXPECT_EQ(a->state(), MediaItem::DoneState) << "made current, not started";
    a->play();
    EXPECT_TRUE(wait_until([&] { return a->state() == MediaItem::PlayerPlayState; }));
    a->deleteItem();
    EXPECT_EQ(counts.count(), 0) << "playback states change no count";
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_EQ(player->currentItem(), main_scene::item(*model, 0).data());
    main_scene::item(*model, 0)->deleteItem();
    EXPECT_EQ(player->currentItem(), nullptr);
    EXPECT_FALSE(player->playAction()->isEnabled());
    EXPECT_FALSE(player->nextAction()->isEnabled());
    EXPECT_FALSE(player->previousAction()->isEnabled());
}

namespace {
// The product's links as the family layer gives them, with its own video page.
struct product_links : Pelorin::ApplicationLinks {
    QString appcastUrl() override { return {}; }
    QString storeUrl() override { return {}; }
    QString helpCenterUrl() override { return help; }
    QString messagesUrl() override { return {}; }
    QString crashUploadUrl() override { return {}; }
    QString crashSettingsUrl() override { return {}; }
    QString videoTutorialUrl() override { return video; }
    QString advertisementUrl() override { return {}; }
    QString custom1() override { return {}; }
    QString custom2() override { return {}; }
    QString help;
    QString video;
};
}  // namespace

TEST_F(MainViewModelTest, CommandsOpenTheLinksAndEmptyLinksOpenNothing) {
    auto model = scene.make();
    struct Case {
        const char* command;
        const char* expected;
    } cases[] = {
        {"showSite", "https://family.example.test"},
        {"showHelpCenter", "http://help.example.test/howto/mp3"},
        {"showVideoTutorial", "http://help.example.test/video/tralume"},
        {"showFeedback", "https://feedback.example.test/form"},
        {"showSupport", "mailto:support@example.test"},
        {"showFacebook", "https://facebook.example.test/p"},
        {"showTwitter", "https://twitter.example.test/p"},
        {"showReddit", "https://reddit.example.test/r/p"},
        {"showYoutube", "https://youtube.example.test/c/p"},
        {"showInstagram", "https://instagram.example.test/p"},
    };
    {
        services_config config(QStringLiteral(
            "[Links]\nSite=https://family.example.test/\nFeedback=https://feedback.example.test/form\n"
            "SupportAddress=support@example.test\nFacebook=https://facebook.example.test/p\n"
            "Twitter=https://twitter.example.test/p\nYouTube=https://youtube.example.test/c/p\n"
            "Reddit=https://reddit.example.test/r/p\nInstagram=https://instagram.example.test/p\n"));
        auto links = std::make_unique<product_links>();
        links->help = QStringLiteral("http://help.example.test/howto/mp3");
        links->video = QStringLiteral("http://help.example.test/video/tralume");
        Feedback::Links::setInstance(std::move(links));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            url_recorder recorder;
            EXPECT_TRUE(model->pageAvailable(QString::fromLatin1(c.command)));
            ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), c.command));
            ASSERT_EQ(recorder.opened.size(), 1);
            EXPECT_TRUE(recorder.opened.first().startsWith(QLatin1String(c.expected)))
                << recorder.opened.first().toStdString();
        }
    }
    // Nothing configured: no host to open.
    services_config empty(QString{});
    Feedback::Links::setInstance(std::make_unique<product_links>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Its entry is off: the page has no address.
        EXPECT_FALSE(model->pageAvailable(QString::fromLatin1(c.command)));
        url_recorder recorder;
        QMetaObject::invokeMethod(model.get(), c.command);
        EXPECT_TRUE(recorder.opened.isEmpty()) << recorder.opened.join(' ').toStdString();
    }
    Feedback::Links::setInstance(nullptr);
}

TEST_F(MainViewModelTest, FeedMessagesBecomePinnedNotices) {
    auto model = scene.make();
    Feedback::Message message;
    message.id = QStringLiteral("m-7");
    message.title = QStringLiteral("News");
    message.content = QStringLiteral("Something new");
    emit scene.messageCenter->messageReceived(message);
    emit scene.messageCenter->messageReceived(message);
    const auto notices = scene.notices();
    ASSERT_EQ(notices.size(), 1u) << "the same message once";
    EXPECT_EQ(notices[0]->title(), QStringLiteral("News"));
    EXPECT_EQ(notices[0]->description(), QStringLiteral("Something new"));
    EXPECT_TRUE(notices[0]->pin());
}

TEST_F(MainViewModelTest, ImageProvidersAndSubViewModelsForTheWindow) {
    auto model = scene.make();
    auto* thumbnails = model->property("thumbnailProvider").value<QQuickImageProvider*>();
    auto* banners = model->property("bannerProvider").value<QQuickImageProvider*>();
    ASSERT_NE(thumbnails, nullptr);
    ASSERT_NE(banners, nullptr);
    EXPECT_NE(thumbnails, banners);
    EXPECT_EQ(banners, model->adReceiver()->bannerProvider());
    EXPECT_EQ(model->property("mediaItems").value<QObject*>(), model->mediaItems());
    EXPECT_EQ(model->property("settingsViewModel").value<QObject*>(), model->settingsViewModel());
    EXPECT_NE(model->property("playerViewModel").value<QObject*>(), nullptr);
    EXPECT_EQ(model->property("adReceiver").value<QObject*>(), model->adReceiver());
}

// An item that leaves the list while it converts takes its partial file along (removed on the
// file chores' thread), whether the files were to be deleted or not, and even while someone else
// still holds the item; a finished file of the list is deleted only when asked.
TEST_F(MainViewModelTest, ConvertingItemsLeaveWithTheirPartialFiles) {
    auto model = scene.make(q(outputs.path()));
    const auto converting = [&](int row) {
        auto item = main_scene::item(*model, row);
        EXPECT_TRUE(wait_until([&] { return item->state() == MediaItem::ConvertState; }));
        EXPECT_TRUE(QFileInfo::exists(item->partialOutputPath()));
        return item;
    };
    struct Case {
        const char* what;
        std::function<void(const QSharedPointer<MediaItem>&)> remove;
    };
    const Case cases[] = {
        {"deleteItem(true)", [](const QSharedPointer<MediaItem>& item) { item->deleteItem(true); }},
        {"deleteItem(false)", [](const QSharedPointer<MediaItem>& item) { item->deleteItem(false); }},
        {"clearItems(true)", [&](const QSharedPointer<MediaItem>&) { model->clearItems(true); }},
        {"clearItems(false)", [&](const QSharedPointer<MediaItem>&) { model->clearItems(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->addItem(q(very_long_clip()));
        const QSharedPointer<MediaItem> held = converting(0);
        const QString partial = held->partialOutputPath();
        c.remove(held);
        EXPECT_EQ(model->itemsCount(), 0);
        ASSERT_TRUE(file_chores_done());
        EXPECT_FALSE(QFileInfo::exists(partial)) << "though the item lives on";
        settle_sdk_work();
        EXPECT_TRUE(QDir(q(outputs.path())).entryList(QDir::Files).isEmpty())
            << QDir(q(outputs.path())).entryList(QDir::Files).join(", ").toStdString();
    }
}
