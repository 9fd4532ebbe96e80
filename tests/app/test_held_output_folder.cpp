// The list beside a folder whose calls hang (a network mount whose server went away, held by a FUSE mount): adding a file, removing a converting row, deleting rows with their files and restoring the last run's list leave the window's thread free; the rows wait to begin or go at once; once the mount is back the chores finish (a reservation given up leaves nothing, files are deleted), and every save and the end keep the stored items not yet looked at beside this run's.
#include "MainViewModel.h"

#include "alsa_device.h"
#include "converted_items_file.h"
#include "hang_guard.h"
#include "held_mount.h"
#include "isolated_home.h"
#include "main_view_model_support.h"
#include "media_item_support.h"
#include "qstring_print.h"
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using ViewModel::Main;
using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;
alsa_device device(alsa_device::null_device());

// How long a step of the window's thread beside a held call may take before the test calls it
// hung: far above what the step takes, it only stops the hang that a wait for the call would be.
constexpr std::chrono::seconds window_hang_limit{30};

QString q(const std::string& s) { return QString::fromStdString(s); }

class HeldFolder : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_FUSE();
        mount.emplace(source.path());
        ASSERT_TRUE(mount->ok()) << mount->error();
    }
    ~HeldFolder() override {
        if (mount) mount->release();
        model.reset();
        settle_sdk_work();
    }

    // The list, converting onto the mount.
    void make_list() { model = scene.make(q(mount->path())); }
    // What the mount's folder holds, partial files too.
    QStringList on_mount() const { return QDir(q(source.path())).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Guards a step of the window's thread. On a hang the daemon goes first: its end fails the
    // held calls, and this process's exit (which closes files on the mount) is not held too.
    std::unique_ptr<hang_guard> guard(const std::string& what) {
        const pid_t daemon = mount->daemon();
        return std::make_unique<hang_guard>(what + " beside a held folder", window_hang_limit,
                                            [daemon] { ::kill(daemon, SIGKILL); });
    }
    ::testing::AssertionResult held() {
        if (wait_until([&] { return mount->held_calls() > 0; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no call of the mount was held";
    }

    main_scene scene;
    temp_folder inputs;
    temp_folder source;
    std::optional<held_mount> mount;
    std::unique_ptr<Main> model;
};

}  // namespace

// The first file's start asks the folder for its output and holds there, on a thread of its own:
// both rows wait to begin, counted as unfinished work, and the first one, removed meanwhile,
// goes at once. Once the mount is back, the first's reservation is given up (its partial file
// removed) and the second converts.
TEST_F(HeldFolder, AddingFilesLeavesThemWaitingToBegin) {
    make_list();
    ASSERT_TRUE(mount->hold());
    QSharedPointer<MediaItem> first, second;
    {
        const auto guarded = guard("adding files");
        model->addItem(q(sound_named(inputs, "first.mp3")));
        first = main_scene::item(*model, 0);
        ASSERT_TRUE(held());
        model->addItem(q(sound_named(inputs, "second.mp3")));
        second = main_scene::item(*model, 0);
        // Its quality is chosen as its output is asked for.
        ASSERT_TRUE(wait_until([&] { return !second->quality().isEmpty(); }));
        for (const auto& item : {first, second}) EXPECT_EQ(item->state(), MediaItem::OpenState) << "waits to begin";
        EXPECT_EQ(model->convertCount(), 2);
        EXPECT_TRUE(model->hasUnfinishedConversions());

        first->deleteItem();
        EXPECT_EQ(model->itemsCount(), 1);
        EXPECT_EQ(model->convertCount(), 1);
    }
    ASSERT_TRUE(mount->release());
    ASSERT_TRUE(state_record(*second).wait_final());
    EXPECT_EQ(second->state(), MediaItem::DoneState);
    settle_sdk_work();
    EXPECT_EQ(on_mount(), QStringList{"second.mp3"});
}

TEST_F(HeldFolder, RemovingAConvertingRowLeavesAtOnce) {
    make_list();
    model->addItem(q(long_clip()));
    const auto item = main_scene::item(*model, 0);
    ASSERT_TRUE(wait_until([&] { return item->state() == MediaItem::ConvertState && item->converterCompleteness() > 0; }));
    ASSERT_EQ(on_mount().size(), 1);
    ASSERT_TRUE(mount->hold());
    {
        const auto guarded = guard("removing a converting row");
        item->deleteItem();
        EXPECT_EQ(model->itemsCount(), 0);
        EXPECT_EQ(model->convertCount(), 0);
        EXPECT_FALSE(model->hasUnfinishedConversions());
    }
    ASSERT_TRUE(mount->release());
    settle_sdk_work();
    EXPECT_TRUE(on_mount().isEmpty()) << on_mount().join(", ").toStdString();
}

// Delete with its file, and Remove All with Delete Files.
TEST_F(HeldFolder, DeletingRowsWithTheirFilesLeavesAtOnce) {
    make_list();
    struct Case {
        const char* what;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"deleteItem(true)",
         [&] {
             for (const auto& item : main_scene::items(*model)) item->deleteItem(true);
         }},
        {"clearItems(true)", [&] { model->clearItems(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"x.mp3", "y.mp3"}) model->addItem(q(sound_named(inputs, name)));
        ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
        ASSERT_EQ(on_mount(), (QStringList{"x.mp3", "y.mp3"}));
        ASSERT_TRUE(mount->hold());
        {
            const auto guarded = guard(c.what);
            c.remove();
            EXPECT_EQ(model->itemsCount(), 0);
        }
        ASSERT_TRUE(mount->release());
        ASSERT_TRUE(file_chores_done());
        EXPECT_TRUE(on_mount().isEmpty()) << on_mount().join(", ").toStdString();
    }
}

// The stored list names a file on the mount, held from the start: the restore holds in its look
// at it. This run's conversion is saved at once with the stored items, those not looked at as
// they were stored; the end saves the same without waiting for the look, and the next start with
// the mount back shows them all.
TEST_F(HeldFolder, ARestoreHeldInALookKeepsEveryItemAndHoldsNoEnd) {
    temp_folder outputs;
    sound_named(source, "held.mp3");
    const std::string localFile = sound_named(outputs, "local.mp3");
    const QString store = q(home.data() + "/held-list.xml");
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<Items><Item title=\"Held\" outputPath=\"%1\" duration=\"10000\" quality=\"MP3\"/>"
                                  "<Item title=\"Local\" outputPath=\"%2\" duration=\"10000\" quality=\"MP3\"/></Items>")
                       .arg(q(*mount / "held.mp3"), q(localFile))
                       .toUtf8());
    }
    QSettings().setValue(QStringLiteral("Convert/convertedItems"), store);
    ASSERT_TRUE(mount->hold());
    {
        const auto guarded = guard("a list whose restore is held");
        model = scene.make(q(outputs.path()), false);
        ASSERT_TRUE(held());
        EXPECT_TRUE(model->restoring());
        EXPECT_EQ(model->itemsCount(), 0);

        model->addItem(q(sound_named(inputs, "new.mp3")));
        ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
        model->flushConvertedItems();
        EXPECT_EQ(stored_titles(store), (QStringList{"new", "Held", "Local"})) << "saved at its completion";

        model.reset();
        EXPECT_EQ(stored_titles(store), (QStringList{"new", "Held", "Local"})) << "saved at the end";
    }
    ASSERT_TRUE(mount->release());
    settle_sdk_work();
    model = scene.make(q(outputs.path()));
    EXPECT_EQ(main_scene::titles(*model), (QStringList{"new", "Held", "Local"}));
}
