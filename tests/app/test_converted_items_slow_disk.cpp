// A long list of converted items written to a slow disk as the program ends is written whole: the
// end's bound cuts only an end that stands still, and the list goes to the disk piece by piece,
// each piece moving the end on, where one write of many megabytes would stand still for as long
// as the disk took.
#include "ConvertedItemsStore.h"

#include "gui/EndGuard.h"
#include "gui/SessionEnd.h"

#include "held_mount.h"
#include "in_child.h"
#include "temp_folder.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using ViewModel::StoredItem;
using ViewModel::StoredItems;

// About 7 MB of list: 330 items whose pictures take 16 KiB each.
StoredItems longList() {
    StoredItems items;
    QByteArray picture(16 << 10, '\0');
    for (int i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 + i / 251);
    picture.replace(0, 4, QByteArray("\0\0\0\1", 4));
    for (int i = 0; i < 330; ++i) {
        StoredItem item;
        item.title = QStringLiteral("clip %1").arg(i);
        item.outputPath = QStringLiteral("/music/clip %1.mp3").arg(i);
        item.quality = QStringLiteral("MP3");
        item.duration = 1000 + i;
        item.hasThumbnail = true;
        item.thumbnail = picture;
        items.append(item);
    }
    return items;
}

TEST(ConvertedItemsSlowDisk, ALongListWrittenToASlowDiskAsTheProgramEndsIsNotCut) {
    SKIP_WITHOUT_FUSE();
    tralume::test::temp_folder source;
    tralume::test::held_mount mount(source.path());
    ASSERT_TRUE(mount.ok()) << mount.error();
    const StoredItems items = longList();
    const QString list = QString::fromStdString(mount / "list.xml");
    // A disk that writes 1 MiB a second: the list, written in one go, would take longer than the
    // end's bound without a word of progress.
    ASSERT_TRUE(mount.slow(10, 1000));
    const int status = tralume::test::in_child(
        [&] {
            // As the program's end: the end signals on their thread, whose watcher bounds the end.
            Mvvm::Qml::SessionEnd::takeSignals();
            Gui::EndGuard::enable();
            Gui::EndGuard::begin();
            return ViewModel::ConvertedItemsStore::write(list, items) ? 0 : 2;
        },
        std::chrono::seconds(600));
    ASSERT_TRUE(mount.slow(0));
    EXPECT_EQ(status, 0) << "1: the end was cut while the list was written";
    StoredItems read;
    ASSERT_TRUE(ViewModel::ConvertedItemsStore::read(list, &read));
    ASSERT_EQ(read.size(), items.size());
    EXPECT_EQ(read.last().title, items.last().title);
    EXPECT_EQ(read.last().thumbnail, items.last().thumbnail);
}

}  // namespace
