// The completion notice and the converted-items file: one notice per busy period (its item's title or the count), none for a period ending in a failure; only converted items written, in list order, restored in the same order at the next start; the file replaced whole or not at all; broken or partial files restore what they can.
#include "MainViewModel.h"
#include "PlayerViewModel.h"

#include "ConvertedItemsStore.h"
#include "KrEncoderRegistry.h"

#include "alsa_device.h"
#include "base/FileSystem.h"
#include "installed_translation.h"
#include "base/ImageProvider.h"
#include "base/NotifyList.h"
#include "base/Transform.h"
#include "isolated_home.h"
#include "main_view_model_support.h"
#include "media_item_support.h"
#include "temp_folder.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using ViewModel::Main;
using ViewModel::MediaItem;
using namespace tralume::test;

namespace {

isolated_home home;
alsa_device device(alsa_device::null_device());

// Set before the conversion pool is first used, which sizes it once: two workers on any
// machine, so that a short file converts beside a long one (on two processors there is one
// worker, and the short file waited for the long one to end).
const bool three_processors = (corvane::media::set_processor_count_for_tests(3), true);

const QString kKey = QStringLiteral("Convert/convertedItems");

QString q(const std::string& s) { return QString::fromStdString(s); }



struct saved_item {
    QString title, outputPath, duration, quality, thumbnail;
    bool hasThumbnail;
};

// The "Item" elements of a converted-items file, in file order.
std::vector<saved_item> read_store(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QDomDocument document;
    EXPECT_TRUE(document.setContent(&file));
    std::vector<saved_item> result;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        result.push_back({e.attribute("title"), e.attribute("outputPath"), e.attribute("duration"),
                          e.attribute("quality"), e.attribute("thumbnail"), e.hasAttribute("thumbnail")});
    }
    return result;
}

QString store_path() { return QSettings().value(kKey).toString(); }

// A converted-items file as an earlier run left it, named by the settings.
void write_store(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QSettings().setValue(kKey, path);
}

QByteArray item_xml(const QString& title, const QString& output, const QString& extra = QString()) {
    return QStringLiteral("<Item title=\"%1\" outputPath=\"%2\" duration=\"10000\" quality=\"MP3 \u00b7 320k\" %3/>\n")
        .arg(title.toHtmlEscaped(), output.toHtmlEscaped(), extra)
        .toUtf8();
}

QPixmap coloured(const QColor& colour) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// A store of `count` converted items named "Item 0000"... over small files, each with a
// picture in one of seven colours (item i in colour i % 7) and a duration of i seconds.
struct long_store {
    long_store(const temp_folder& folder, int count) : path(q(folder / "long.xml")) {
        for (int c = 0; c < 7; ++c) pictures << Base::Transform::pixmapToBase64(coloured(QColor::fromHsv(c * 50, 255, 200)));
        QByteArray text = "<Items>\n";
        for (int i = 0; i < count; ++i) {
            const QString title = QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'));
            const std::string output = folder / (title.toStdString() + ".mp3");
            temp_folder::write(output, "sound");
            titles << title;
            text += QStringLiteral("<Item thumbnail=\"%1\" title=\"%2\" outputPath=\"%3\" duration=\"%4\" "
                                   "quality=\"MP3 \u00b7 192k\"/>\n")
                        .arg(pictures[i % 7], title, q(output))
                        .arg(i * 1000)
                        .toUtf8();
        }
        text += "</Items>\n";
        write_store(path, text);
    }
    static QColor colour(int i) { return QColor::fromHsv((i % 7) * 50, 255, 200); }

    QString path;
    QStringList titles;
    QStringList pictures;
};

// Every saved item is whole: all five attributes, its file there, its picture one of the store's.
void expect_whole(const std::vector<saved_item>& saved, const long_store& store) {
    for (const saved_item& item : saved) {
        EXPECT_TRUE(item.title.startsWith(QLatin1String("Item ")) || item.title == QLatin1String("new"))
            << item.title.toStdString();
        EXPECT_TRUE(QFileInfo::exists(item.outputPath)) << item.outputPath.toStdString();
        EXPECT_FALSE(item.duration.isEmpty());
        if (item.title == QLatin1String("new")) {
            EXPECT_FALSE(item.quality.isEmpty());
            continue;
        }
        EXPECT_EQ(item.quality, QString::fromUtf8("MP3 \xc2\xb7 192k"));
        EXPECT_TRUE(store.pictures.contains(item.thumbnail));
    }
}

class ConvertedItems : public ::testing::Test {
protected:
    ~ConvertedItems() override { settle_sdk_work(); }

    std::vector<Notification::ViewModel::UserNotification*> done_notices() const { return scene.notices(); }

    // The program always has its English translation at least: the plural texts read as English.
    installed_translation english{QStringLiteral("en")};
    main_scene scene;
    temp_folder inputs;
    temp_folder outputs;
};

}  // namespace

TEST_F(ConvertedItems, OneNoticePerBusyPeriod) {
    ASSERT_TRUE(english.loaded());
    auto model = scene.make(q(outputs.path()));
    QSignalSpy alerts(model.get(), &AppUtils::Qml::MainViewModel::alertTriggered);

    for (const char* name : {"first.mp3", "second.mp3"}) {
        model->addItem(q(sound_named(inputs, name)));
        ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
    }
    for (const char* name : {"x.mp3", "y.mp3", "z.mp3"}) model->addItem(q(sound_named(inputs, name)));
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));

    const auto notices = scene.notices();
    ASSERT_EQ(notices.size(), 3u);
    const QString descriptions[] = {"3 items were converted", "second", "first"};  // newest first
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i]->title(), QStringLiteral("Conversion is completed"));
        EXPECT_EQ(notices[i]->description(), descriptions[i]);
        EXPECT_EQ(notices[i]->type(), Notification::NotificationType::Done);
        EXPECT_FALSE(notices[i]->pin());
    }
    EXPECT_EQ(alerts.count(), 3);
}

// In German the notice is German, with the German plural; one item is still told by its title.
TEST_F(ConvertedItems, NoticeSpeaksTheLanguageOfTheInterface) {
    installed_translation german(QStringLiteral("de"));
    ASSERT_TRUE(german.loaded());
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(sound_named(inputs, "eins.mp3")));
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
    for (const char* name : {"zwei.mp3", "drei.mp3"}) model->addItem(q(sound_named(inputs, name)));
    ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));

    const auto notices = scene.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]->description(), QString::fromUtf8("2 Einträge wurden konvertiert"));
    EXPECT_EQ(notices[1]->description(), QStringLiteral("eins"));
    for (const auto* notice : notices) EXPECT_EQ(notice->title(), QStringLiteral("Konvertierung abgeschlossen"));
}

// The completion before the failure is told with the next period's.
TEST_F(ConvertedItems, APeriodEndingInAFailureGivesNoNoticeAndPassesItsCompletionsOn) {
    auto model = scene.make(q(outputs.path()));
    model->addItem(q(very_long_clip()));
    auto holder = main_scene::item(*model, 0);
    // Converting already: the next file takes the other worker and finishes long before it.
    ASSERT_TRUE(wait_until([&] { return holder->converterCompleteness() > 0; }));
    model->addItem(q(sound_named(inputs, "done.mp3")));
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
    ASSERT_EQ(model->convertCount(), 1) << "the period is still open; the long clip's state " << holder->state()
                                        << ", error " << holder->error();

    // The last running conversion of the period fails: its output folder takes no file.
    model->settingsViewModel()->setPath(QStringLiteral("/proc/self"));
    model->addItem(q(sound_named(inputs, "fails.mp3")));
    holder->deleteItem();
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
    EXPECT_EQ(main_scene::item(*model, 0)->state(), MediaItem::ErrorState);
    EXPECT_EQ(model->convertCount(), 0);
    EXPECT_TRUE(scene.notices().empty());

    model->settingsViewModel()->setPath(q(outputs.path()));
    model->addItem(q(sound_named(inputs, "later.mp3")));
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
    const auto notices = scene.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->description(), QStringLiteral("2 items were converted"));
}

TEST_F(ConvertedItems, OnlyConvertedItemsAreWrittenInListOrder) {
    auto model = scene.make(q(outputs.path()));
    temp_folder::write(inputs / "noise.mp4", std::string(4096, 'Z'));
    model->addItem(q(clip("h264_aac_320x240_10s.mp4")));
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
    model->addItem(q(inputs / "noise.mp4"));
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
    model->addItem(q(sound_named(inputs, "top.mp3")));
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
    model->addItem(q(long_clip()));
    ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_for(MediaItem::ConvertState));

    model->saveConvertedItems();
    const QString path = store_path();
    EXPECT_TRUE(path.startsWith(q(home.data()))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QLatin1String(".xml")));
    const auto saved = read_store(path);
    ASSERT_EQ(saved.size(), 2u) << "not the converting and the failed item";
    EXPECT_EQ(saved[0].title, QStringLiteral("top"));
    EXPECT_FALSE(saved[0].hasThumbnail) << "a sound file has no picture";
    EXPECT_EQ(saved[1].title, QStringLiteral("h264_aac_320x240_10s"));
    EXPECT_EQ(saved[1].outputPath, main_scene::item(*model, 3)->outputPath());
    EXPECT_EQ(saved[1].quality, QStringLiteral("MP3"));
    EXPECT_NEAR(saved[1].duration.toLongLong(), 10000, 100);
    // The picture as a QDataStream pixmap: version 1, then a PNG file.
    EXPECT_TRUE(saved[1].thumbnail.startsWith(QLatin1String("AAAAAYlQTkcNChoK"))) << saved[1].thumbnail.left(20).toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("<Items>\n    <Item ")) << "no declaration, four spaces";
    model->clearItems();
}

// Saved A, B and restored A, B: every start keeps the top on top.
TEST_F(ConvertedItems, TheNextStartShowsTheItemsInTheSameOrderUnchanged) {
    const QString odd = QString::fromUtf8("\xc3\x9c" "ber \xe6\x97\xa5\xe6\x9c\xac & <\"quotes\">");
    const std::string folder = outputs / "\xc3\xa9t\xc3\xa9";
    QDir().mkpath(q(folder));
    const QString a = q(sound_named(outputs, "\xc3\xa9t\xc3\xa9/a.mp3"));
    const QString b = q(sound_named(outputs, "b.mp3"));
    const QString gone = q(outputs / "gone.mp3");
    const QString storePath = q(home.data() + "/earlier.xml");
    write_store(storePath, "<Anything>\n" + item_xml(odd, a) + item_xml("gone", gone) + item_xml("B", b) +
                               "</Anything>\n");
    {
        auto model = scene.make(q(outputs.path()));
        EXPECT_EQ(main_scene::titles(*model), (QStringList{odd, "B"})) << "the missing output is skipped";
        EXPECT_EQ(model->convertCount(), 0);
        EXPECT_EQ(model->itemsCount(), 2);
        EXPECT_EQ(main_scene::item(*model, 0)->state(), MediaItem::DoneState);
        EXPECT_EQ(main_scene::item(*model, 0)->quality(), QString::fromUtf8("MP3 \xc2\xb7 320k"));
        EXPECT_TRUE(model->clearItemsAction()->isEnabled());
        model->addItem(q(sound_named(inputs, "new.mp3")));
        ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
        main_scene::item(*model, 1)->deleteItem();  // the odd one, removed without a save of its own
    }
    // The list at exit is in the file, at the same place.
    EXPECT_EQ(store_path(), storePath);
    const auto saved = read_store(storePath);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].title, QStringLiteral("new"));
    EXPECT_EQ(saved[1].title, QStringLiteral("B"));
    EXPECT_EQ(saved[1].quality, QString::fromUtf8("MP3 \xc2\xb7 320k"));
    EXPECT_TRUE(saved[1].hasThumbnail) << "a restored item keeps an (empty) picture";

    write_store(storePath, "<Items>\n" + item_xml(odd, a) + item_xml("B", b) + "</Items>\n");
    {
        auto model = scene.make();
        EXPECT_EQ(main_scene::titles(*model), (QStringList{odd, "B"}));
        EXPECT_EQ(main_scene::item(*model, 0)->outputPath(), a);
    }
    const auto again = read_store(storePath);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].title, odd);
    EXPECT_EQ(again[0].outputPath, a);
    EXPECT_EQ(again[0].quality, QString::fromUtf8("MP3 \xc2\xb7 320k"));
}

// A finished file kept under its partial name comes back after a restart with its error, is not
// what the player plays next, and is written again with its mark.
TEST_F(ConvertedItems, AFileKeptUnderItsPartialNameIsRestoredWithItsError) {
    const QString kept = q(sound_named(outputs, "kept.mp3.Ab12Cd.part"));
    const QString b = q(sound_named(outputs, "b.mp3"));
    const QString storePath = q(home.data() + "/kept.xml");
    write_store(storePath, "<Items>\n" + item_xml("kept", kept, "partial=\"true\"") + item_xml("B", b) + "</Items>\n");
    {
        auto model = scene.make(q(outputs.path()));
        ASSERT_EQ(main_scene::titles(*model), (QStringList{"kept", "B"}));
        const QSharedPointer<MediaItem> first = main_scene::item(*model, 0);
        EXPECT_EQ(first->state(), MediaItem::ErrorState);
        EXPECT_EQ(first->error(), MediaItem::PartialOutputError);
        EXPECT_EQ(first->outputPath(), kept);
        EXPECT_TRUE(first->showOutputAvailable());
        EXPECT_EQ(main_scene::item(*model, 1)->state(), MediaItem::DoneState);
        EXPECT_EQ(model->convertCount(), 0);
        auto* player = qobject_cast<ViewModel::Player*>(model->playerViewModel());
        ASSERT_TRUE(player);
        EXPECT_EQ(player->findNext(), main_scene::item(*model, 1));
    }
    QFile file(storePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_NE(text.indexOf("title=\"kept\""), -1) << text.toStdString();
    EXPECT_EQ(text.count("partial=\"true\""), 1) << text.toStdString();
}

TEST_F(ConvertedItems, BrokenFilesRestoreWhatTheyCan) {
    const QString b = q(sound_named(outputs, "b.mp3"));
    const QString storePath = q(home.data() + "/broken.xml");
    struct Case {
        const char* what;
        QByteArray text;
        QStringList titles;
    } cases[] = {
        {"not XML", "<Items><Item title=\"x\"", {}},
        {"empty", "", {}},
        {"no output path", "<Items><Item title=\"nothing\" duration=\"5\"/>" + item_xml("B", b) + "</Items>", {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_store(storePath, c.text);
        auto model = scene.make();
        EXPECT_EQ(main_scene::titles(*model), c.titles);
    }

    write_store(storePath, "<Items><Item outputPath=\"" + b.toUtf8() + "\" duration=\"long\"/></Items>");
    {
        auto model = scene.make();
        ASSERT_EQ(model->itemsCount(), 1);
        EXPECT_EQ(main_scene::item(*model, 0)->duration(), 0) << "not a number";
        EXPECT_EQ(main_scene::item(*model, 0)->title(), QString());
        EXPECT_EQ(main_scene::item(*model, 0)->quality(), QString());
    }

    QSettings().setValue(kKey, q(home.data() + "/missing.xml"));
    auto model = scene.make();
    EXPECT_EQ(model->itemsCount(), 0);
}

// The file is replaced whole or not at all; a place that takes no file changes nothing.
TEST_F(ConvertedItems, AFailedSaveLeavesTheEarlierFileAndKey) {
    const QString b = q(sound_named(outputs, "b.mp3"));
    const QString storePath = q(home.data() + "/kept.xml");
    QByteArray many = "<Items>\n";
    for (int i = 0; i < 400; ++i) many += item_xml(QString(200, QChar('a' + i % 26)), b);
    many += "</Items>\n";
    write_store(storePath, "<Items>\n" + item_xml("B", b) + "</Items>\n");
    const QByteArray before = QByteArray(temp_folder::read(storePath.toStdString()).c_str());
    auto model = scene.make();
    ASSERT_EQ(model->itemsCount(), 1);
    model->clearItems();

    // Restore a long list, then save it where the file may grow no further than the old one:
    // the write fails midway.
    write_store(storePath, many);
    auto big = scene.make();
    ASSERT_EQ(big->itemsCount(), 400);
    write_store(storePath, before);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    big->saveConvertedItems();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(QByteArray(temp_folder::read(storePath.toStdString()).c_str()), before) << "the earlier list is intact";
    EXPECT_EQ(store_path(), storePath);

    // A folder that is gone.
    const QString nowhere = q(outputs / "gone/items.xml");
    QSettings().setValue(kKey, nowhere);
    big->saveConvertedItems();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(store_path(), nowhere);
    big->clearItems();
    QSettings().remove(kKey);
}

// No data folder can be made: nothing is written anywhere, least of all beside the program.
TEST_F(ConvertedItems, WithoutADataFolderNothingIsSaved) {
    temp_folder::write(outputs / "file", "a file, not a folder");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (outputs / "file/data").c_str());
    const QStringList before = QDir::current().entryList(QStringList{"*.xml"}, QDir::Files);
    {
        auto model = scene.make(q(outputs.path()));
        model->addItem(q(sound_named(inputs, "one.mp3")));
        ASSERT_TRUE(wait_until([&] { return main_scene::all_final(*model); }));
        model->saveConvertedItems();
    }
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_TRUE(store_path().isEmpty());
    EXPECT_EQ(QDir::current().entryList(QStringList{"*.xml"}, QDir::Files), before);
}

// The rows come after the window, in batches, in the saved order; the pictures stay encoded
// until asked for and go back into the file as they came.
TEST_F(ConvertedItems, AThousandRestoredItemsArriveInBatchesInTheSavedOrder) {
    const long_store store(outputs, 1000);
    auto model = scene.make(q(outputs.path()), false);
    EXPECT_EQ(model->itemsCount(), 0) << "no row is built before the event loop runs";
    EXPECT_TRUE(model->restoring());
    QSignalSpy batches(model->items(), &Base::NotifyList::listChanged);
    QSignalSpy done(model.get(), &Main::convertedItemsRestored);
    ASSERT_TRUE(wait_until([&] { return !model->restoring(); })) << "the restored items never all arrived";
    EXPECT_GT(batches.count(), 1) << "one change per batch";
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(main_scene::titles(*model), store.titles);
    EXPECT_EQ(model->convertCount(), 0);

    auto* thumbnails = static_cast<Base::Qml::ImageProvider*>(model->thumbnailProvider());
    for (int i : {0, 537, 999}) {
        SCOPED_TRACE(i);
        const auto item = main_scene::item(*model, i);
        EXPECT_EQ(item->state(), MediaItem::DoneState);
        EXPECT_EQ(item->duration(), i * 1000);
        QSize size;
        const QImage picture = thumbnails->requestPixmap(item->thumbnail(), &size, QSize()).toImage();
        EXPECT_EQ(size, QSize(160, 90));
        EXPECT_EQ(picture.pixelColor(80, 45).rgb(), long_store::colour(i).rgb());
    }

    model->saveConvertedItems();
    const auto saved = read_store(store.path);
    ASSERT_EQ(saved.size(), 1000u);
    for (size_t i : {size_t(0), size_t(537), size_t(999)}) {
        EXPECT_EQ(saved[i].title, store.titles[int(i)]);
        EXPECT_EQ(saved[i].thumbnail, store.pictures[int(i % 7)]) << "the picture goes back as it came";
    }
    model->clearItems();
}

// Snapshots taken while restored rows arrive and rows leave: every file written is whole, and the
// last snapshot is what stays.
TEST_F(ConvertedItems, BackgroundSavesWriteWholeSnapshotsWhileTheListChanges) {
    const long_store store(outputs, 1000);
    auto model = scene.make(q(outputs.path()), false);
    // Asked for before the file is read: it waits for the restored items instead of dropping them.
    model->saveConvertedItemsInBackground();
    int rounds = 0;
    QElapsedTimer guard;
    guard.start();
    while (model->restoring() || rounds < 30) {
        ASSERT_LT(guard.elapsed(), kItemGuard) << "the restored items never all arrived";
        QCoreApplication::processEvents();
        if (model->itemsCount() > 0) main_scene::item(*model, model->itemsCount() / 2)->deleteItem();
        model->saveConvertedItemsInBackground();
        if (++rounds % 5 == 0) {
            // Read while the writer may be writing: the file in place is always a whole one.
            const auto saved = read_store(store.path);
            EXPECT_GE(saved.size(), 1u);
            expect_whole(saved, store);
        }
    }
    model->flushConvertedItems();
    const auto saved = read_store(store.path);
    ASSERT_EQ(int(saved.size()), model->itemsCount());
    expect_whole(saved, store);
    QStringList savedTitles;
    for (const saved_item& item : saved) savedTitles << item.title;
    EXPECT_EQ(savedTitles, main_scene::titles(*model)) << "the last snapshot wins";
    model->clearItems();
}

// A save while the restored rows are still arriving keeps every one of them, the last included,
// in the saved order: those in the list and those still on their way.
TEST_F(ConvertedItems, ASaveDuringTheRestoreKeepsEveryRestoredItem) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "at once");
        const long_store store(outputs, 250);
        auto model = scene.make(q(outputs.path()), false);
        // Saved as the first batch of rows arrives; what that save wrote is read at once.
        int rowsAtSave = -1;
        QStringList savedTitles;
        QObject context;
        QObject::connect(model->items(), &Base::NotifyList::listChanged, &context, [&] {
            if (rowsAtSave >= 0 || model->itemsCount() == 0) return;
            rowsAtSave = model->itemsCount();
            if (background) model->saveConvertedItemsInBackground();
            else model->saveConvertedItems();
            model->flushConvertedItems();
            for (const saved_item& item : read_store(store.path)) savedTitles << item.title;
        });
        ASSERT_TRUE(wait_until([&] { return !model->restoring(); }));
        EXPECT_GT(rowsAtSave, 0);
        EXPECT_LT(rowsAtSave, 250) << "the whole store came in one batch";
        EXPECT_EQ(savedTitles, store.titles);
        model->clearItems();
    }
}

// The writer keeps only the newest snapshot waiting, and one written at once replaces whatever
// waits: an older snapshot never lands over a newer one.
TEST_F(ConvertedItems, TheNewestSnapshotIsTheOneThatStays) {
    const QString path = q(outputs / "snapshots.xml");
    const auto snapshot = [&](const QString& title) {
        const std::string output = outputs / (title.toStdString() + ".mp3");
        temp_folder::write(output, "sound");
        ViewModel::StoredItem item;
        item.title = title;
        item.outputPath = q(output);
        return ViewModel::StoredItems{item};
    };
    const auto written = [&] {
        const auto saved = read_store(path);
        return saved.size() == 1 ? saved[0].title : QString();
    };
    ViewModel::ConvertedItemsWriter writer(kKey);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        writer.post(path, snapshot("older"));
        writer.post(path, snapshot("old"));
        writer.post(path, snapshot("newest"));
        writer.flush();
        EXPECT_EQ(written(), "newest");
        writer.post(path, snapshot("waiting"));
        EXPECT_TRUE(writer.writeNow(path, snapshot("now")));
        writer.flush();
        EXPECT_EQ(written(), "now");
        EXPECT_EQ(store_path(), path);
    }
}

TEST_F(ConvertedItems, AQuitRightAfterACompletionKeepsTheCompletedItem) {
    const long_store store(outputs, 1000);
    {
        auto model = scene.make(q(outputs.path()));
        // A background save of the long list is on its way when the next completion comes.
        model->saveConvertedItemsInBackground();
        model->addItem(q(sound_named(inputs, "new.mp3")));
        ASSERT_TRUE(state_record(*main_scene::item(*model, 0)).wait_final());
        ASSERT_EQ(main_scene::item(*model, 0)->state(), MediaItem::DoneState);
    }
    const auto saved = read_store(store.path);
    ASSERT_EQ(saved.size(), 1001u);
    EXPECT_EQ(saved[0].title, QStringLiteral("new"));
    EXPECT_EQ(saved[1].title, store.titles[0]);
    EXPECT_EQ(saved[1000].title, store.titles[999]);
    expect_whole(saved, store);
}
