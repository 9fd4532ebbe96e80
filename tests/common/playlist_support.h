#pragma once
// A playlist as the program has it: the list, its shown rows and the player view model over the
// real preview player, tied as the main view model ties them, with converted items over copies
// of the 2-s tone. Header only: the shared test library has no Qt.
#include "MediaFilter.h"
#include "MediaItem.h"
#include "PlayerViewModel.h"

#include "audio_player_support.h"
#include "temp_folder.h"

#include "base/ImageProvider.h"
#include "base/NotifyList.h"
#include "base/NotifyListModel.h"

#include <QDomDocument>
#include <QSharedPointer>

#include <gtest/gtest.h>

#include <string>

namespace tralume::test {

class playlist_fixture : public ::testing::Test {
protected:
    playlist_fixture() {
        filter->setSourceModel(&model);
        QObject::connect(&list, &Base::NotifyList::listChanged, &context, [this] { player.updateActions(); });
    }

    // A converted item over a copy of the 2-s tone (or another sound file), added at the bottom.
    QSharedPointer<ViewModel::MediaItem> converted(const std::string& title, const std::string& source = tone_2s()) {
        const std::string path = folder / (title + ".wav");
        temp_folder::write(path, read_file(source));
        return restored(title, path);
    }
    // A converted item over the file at `path`, added at the bottom.
    QSharedPointer<ViewModel::MediaItem> restored(const std::string& title, const std::string& path) {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("Item"));
        element.setAttribute(QStringLiteral("title"), QString::fromStdString(title));
        element.setAttribute(QStringLiteral("outputPath"), QString::fromStdString(path));
        auto item = ViewModel::MediaItem::createRestored(thumbnails, player.playerLessor());
        EXPECT_TRUE(item->read(element));
        return add(item);
    }
    // An item that has not converted anything (as one still opening or converting).
    QSharedPointer<ViewModel::MediaItem> unconverted() {
        return add(ViewModel::MediaItem::createRestored(thumbnails, player.playerLessor()));
    }

    QSharedPointer<ViewModel::MediaItem> add(const QSharedPointer<ViewModel::MediaItem>& item) {
        player.connectItem(item.data());
        list.append(item);
        return item;
    }

    struct flags {
        bool play, next, previous;
        bool operator==(const flags& o) const { return play == o.play && next == o.next && previous == o.previous; }
    };
    flags actions() {
        return {player.playAction()->isEnabled(), player.nextAction()->isEnabled(),
                player.previousAction()->isEnabled()};
    }

    temp_folder folder;
    QSharedPointer<Base::Qml::ImageProvider> thumbnails = QSharedPointer<Base::Qml::ImageProvider>::create();
    Base::NotifyList list;
    Base::NotifyListModel model{&list};
    QSharedPointer<ViewModel::MediaFilter> filter = QSharedPointer<ViewModel::MediaFilter>::create();
    ViewModel::Player player{filter};
    QObject context;
};

}  // namespace tralume::test
