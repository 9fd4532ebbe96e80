// A media item's own state rules and its element of the converted-items document: what setState, setError and setThumbnail announce, and what a written and read "Item" keeps.
#include "MediaItem.h"

#include "base/ImageProvider.h"
#include "base/ObjectLessor.h"
#include "base/Transform.h"

#include "temp_folder.h"

#include <QDomDocument>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using ViewModel::MediaItem;
using tralume::test::temp_folder;

namespace {

// Drives media items through their setters, read and write, and watches their signals with spies.
// Items come from restored(), and those of one test share the fixture's picture provider, lessor
// and document. The round trips start at element(), go through read into a first item, through
// write into a new element, and from there into a second item. A restored item needs its output
// file on disk, so these tests write the file into the fixture's folder before they call read.
class MediaItemStore : public ::testing::Test {
protected:
    QSharedPointer<MediaItem> restored() const { return MediaItem::createRestored(thumbnails, lessor); }

    // A written "Item" as the document would hold it.
    QDomElement element(const QString& outputPath, qint64 duration, const QString& thumbnail = QString()) {
        QDomElement e = document.createElement(QStringLiteral("Item"));
        // A null string leaves the attribute out, while an empty one writes thumbnail="". The test
        // of items without a picture relies on that difference, which isEmpty() would hide.
        if (!thumbnail.isNull()) e.setAttribute(QStringLiteral("thumbnail"), thumbnail);
        e.setAttribute(QStringLiteral("title"), QStringLiteral("Song of the day"));
        e.setAttribute(QStringLiteral("outputPath"), outputPath);
        e.setAttribute(QStringLiteral("duration"), QString::number(duration));
        // The middle dot is outside ASCII, so the round trip also shows that the text's encoding
        // survives.
        e.setAttribute(QStringLiteral("quality"), QStringLiteral("MP3 \u00b7 320k"));
        return e;
    }

    // One flat colour, so a single pixel is enough to recognise the picture later. A QPixmap needs
    // a running QGuiApplication.
    static QPixmap picture() {
        QImage image(160, 90, QImage::Format_RGB888);
        image.fill(QColor(200, 40, 10));
        return QPixmap::fromImage(image);
    }

    QSharedPointer<Base::Qml::ImageProvider> thumbnails = QSharedPointer<Base::Qml::ImageProvider>::create();
    QSharedPointer<Base::ObjectLessor> lessor = QSharedPointer<Base::ObjectLessor>::create(nullptr);
    QDomDocument document;
    temp_folder folder;
};

}  // namespace

TEST_F(MediaItemStore, StateChangesAnnounceTheOldStateOnlyOnARealChange) {
    auto item = restored();
    EXPECT_EQ(item->sharedFromThis(), item) << "made inside its shared pointer";
    EXPECT_EQ(item->state(), MediaItem::NoState);
    QSignalSpy states(item.data(), &MediaItem::stateChanged);
    item->setState(MediaItem::DoneState);
    // The same state again must stay silent: the count below is 1, not 2.
    item->setState(MediaItem::DoneState);
    ASSERT_EQ(states.count(), 1);
    // The signal carries the state that was left; the new one is read from the item.
    EXPECT_EQ(states[0][0].value<MediaItem::State>(), MediaItem::NoState);

    struct Case {
        MediaItem::State state;
        bool showOutput, play, pause;
    };
    // The item walks through these states in turn. Play and pause are never offered together, and
    // the folder is offered once there is a finished file, also while it plays. ErrorState is
    // entered here without an error being set, so it offers nothing.
    const Case cases[] = {
        {MediaItem::OpenState, false, false, false},        {MediaItem::ConvertState, false, false, false},
        {MediaItem::PauseState, false, false, false},       {MediaItem::DoneState, true, true, false},
        {MediaItem::PlayerPlayState, true, false, true},    {MediaItem::PlayerPauseState, true, true, false},
        {MediaItem::ErrorState, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        item->setState(c.state);
        EXPECT_EQ(item->showOutputAvailable(), c.showOutput);
        EXPECT_EQ(item->playAvailable(), c.play);
        EXPECT_EQ(item->pauseAvailable(), c.pause);
    }
}

TEST_F(MediaItemStore, AnErrorIsSetAfterTheErrorStateIsAnnounced) {
    auto item = restored();
    std::vector<MediaItem::Error> seen;
    // Reads the error at the moment of the signal, which is what any slot on stateChanged would
    // see.
    QObject::connect(item.data(), &MediaItem::stateChanged, [&] { seen.push_back(item->error()); });
    QSignalSpy errors(item.data(), &MediaItem::errorChanged);
    item->setError(MediaItem::ConvertError);
    item->setError(MediaItem::ConvertError);
    // One entry shows that the second setError changed no state, and its value NoError that the
    // state is announced before the error is stored. Code that needs the error has to listen to
    // errorChanged.
    EXPECT_EQ(seen, std::vector<MediaItem::Error>{MediaItem::NoError});
    EXPECT_EQ(item->state(), MediaItem::ErrorState);
    EXPECT_EQ(item->error(), MediaItem::ConvertError);
    EXPECT_EQ(errors.count(), 1);
}

// A finished file kept under its partial name: shown in its folder but not played, written with
// that mark and read back with its error. Whoever binds to the folder's offer hears of it once
// the error is set.
TEST_F(MediaItemStore, AFileKeptUnderItsPartialNameIsShownAndRememberedWithItsError) {
    const std::string output = folder / "song.mp3.Ab12Cd.part";
    temp_folder::write(output, "sound");
    QDomElement kept = element(QString::fromStdString(output), 3000);
    // element() never sets this mark, so an element without it stands for an ordinary finished
    // file.
    kept.setAttribute(QStringLiteral("partial"), QStringLiteral("true"));

    auto first = restored();
    std::vector<bool> offered;
    QObject::connect(first.data(), &MediaItem::showOutputAvailableChanged,
                     [&] { offered.push_back(first->showOutputAvailable()); });
    ASSERT_TRUE(first->read(kept));
    EXPECT_EQ(first->state(), MediaItem::ErrorState);
    EXPECT_EQ(first->error(), MediaItem::PartialOutputError);
    EXPECT_EQ(first->outputPath(), QString::fromStdString(output));
    EXPECT_TRUE(first->keptPartial());
    // back() on an empty vector is undefined, so the test must stop here if no signal came. Only
    // the last value heard is checked: an earlier one may come before the error is set.
    ASSERT_FALSE(offered.empty());
    EXPECT_TRUE(offered.back());
    EXPECT_TRUE(first->showOutputAvailable());
    EXPECT_FALSE(first->playAvailable());
    EXPECT_FALSE(first->pauseAvailable());

    QDomElement written;
    ASSERT_TRUE(first->write(document, written));
    EXPECT_EQ(written.attribute(QStringLiteral("partial")), QStringLiteral("true"));
    EXPECT_EQ(first->storedItem().keptPartial, true);
    // A fresh item, so its error can come only from the written element.
    auto second = restored();
    ASSERT_TRUE(second->read(written));
    EXPECT_EQ(second->error(), MediaItem::PartialOutputError);
    EXPECT_TRUE(second->showOutputAvailable());

    // Any other failure offers no folder.
    auto failed = restored();
    failed->setError(MediaItem::ConvertError);
    EXPECT_FALSE(failed->showOutputAvailable());
    EXPECT_FALSE(failed->storedItem().keptPartial);
}

TEST_F(MediaItemStore, CountedCompletenessIsKeptWithinAPercentage) {
    auto item = restored();
    // The first pair gives the type by which the bare braces after it are read. -5 is raised to 0
    // and 250 lowered to 100, while 42 and the limit 100 pass unchanged.
    for (auto [given, kept] : {std::pair{-5, 0}, {42, 42}, {100, 100}, {250, 100}}) {
        item->setCountedCompleteness(given);
        EXPECT_EQ(item->countedCompleteness(), kept);
    }
}

TEST_F(MediaItemStore, AWrittenAndReadItemKeepsWhatTheRowShows) {
    const std::string output = folder / "song.mp3";
    temp_folder::write(output, "sound");
    // 4294979641, which cut to 32 bits would come back as 12345. The cast comes before the shift
    // because shifting a 32-bit int by 32 is undefined.
    const qint64 beyond32Bits = (qint64(1) << 32) + 12345;

    auto first = restored();
    ASSERT_TRUE(first->read(element(QString::fromStdString(output), beyond32Bits,
                                    Base::Transform::pixmapToBase64(picture()))));
    QDomElement written;
    ASSERT_TRUE(first->write(document, written));
    EXPECT_EQ(written.tagName(), "Item");
    QStringList names;
    for (int i = 0; i < written.attributes().count(); ++i) names << written.attributes().item(i).nodeName();
    // A QDomNamedNodeMap promises no order, so the names are sorted before they are compared. The
    // list is exact: an ordinary file writes no "partial" attribute.
    names.sort();
    EXPECT_EQ(names, (QStringList{"duration", "outputPath", "quality", "thumbnail", "title"}));
    EXPECT_EQ(written.attribute("duration"), QString::number(beyond32Bits));

    auto second = restored();
    // The spies must be connected before read, or they would miss whatever it announces.
    QSignalSpy titles(second.data(), &MediaItem::titleChanged);
    QSignalSpy durations(second.data(), &MediaItem::durationChanged);
    QSignalSpy states(second.data(), &MediaItem::stateChanged);
    ASSERT_TRUE(second->read(written));
    EXPECT_EQ(second->state(), MediaItem::DoneState);
    // One change only: the item goes straight from NoState to DoneState.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(titles.count() + durations.count(), 0) << "restored values are not announced";
    EXPECT_EQ(second->title(), "Song of the day");
    EXPECT_EQ(second->outputPath().toStdString(), output);
    EXPECT_EQ(second->duration(), beyond32Bits);
    EXPECT_EQ(second->quality(), QString::fromUtf8("MP3 \u00b7 320k"));
    ASSERT_FALSE(second->thumbnail().isEmpty());
    // Both items hold the same picture in the same provider, yet each has its own id.
    EXPECT_NE(second->thumbnail(), first->thumbnail());
    // The id is all that is needed to fetch the picture, and the invalid QSize() asks for no
    // scaling.
    const QImage back = thumbnails->requestPixmap(second->thumbnail(), nullptr, QSize()).toImage();
    EXPECT_EQ(back.size(), QSize(160, 90));
    // Exact equality holds only while the base64 form keeps pixels without loss.
    EXPECT_EQ(back.pixelColor(5, 5), QColor(200, 40, 10));
}

TEST_F(MediaItemStore, AnItemWithoutPictureShowsNoThumbnailAndWritesAnEmptyOne) {
    const std::string output = folder / "song.mp3";
    temp_folder::write(output, "sound");
    // First no attribute at all, then an empty one: read must treat them alike.
    for (const QString& thumbnail : {QString(), QString("")}) {
        auto item = restored();
        QSignalSpy thumbnailSpy(item.data(), &MediaItem::thumbnailChanged);
        // Counted anew in each pass, so nothing an earlier item left behind matters.
        const int stored = thumbnails->count();
        ASSERT_TRUE(item->read(element(QString::fromStdString(output), 1000, thumbnail)));
        EXPECT_EQ(item->state(), MediaItem::DoneState);
        // The row shows its default picture: an id would make it ask the provider for a picture
        // that is not there.
        EXPECT_TRUE(item->thumbnail().isEmpty());
        EXPECT_EQ(thumbnails->count(), stored + 1) << "the id is still taken, for saving";
        EXPECT_EQ(thumbnailSpy.count(), 1);
        QDomElement written;
        item->write(document, written);
        // Also true in the pass whose element had no such attribute: once read, the item owns an
        // id and writes it with an empty picture.
        EXPECT_TRUE(written.hasAttribute("thumbnail"));
        EXPECT_TRUE(written.attribute("thumbnail").isEmpty());
    }
    // An item that never had a picture writes no thumbnail attribute at all.
    QDomElement bare;
    restored()->write(document, bare);
    EXPECT_FALSE(bare.hasAttribute("thumbnail"));
}

TEST_F(MediaItemStore, AnItemWhoseFileIsGoneIsNotRestored) {
    // A path with no file behind it, and no path at all.
    for (const QString& path : {QString::fromStdString(folder / "gone.mp3"), QString()}) {
        auto item = restored();
        QSignalSpy states(item.data(), &MediaItem::stateChanged);
        // The element is otherwise complete, picture and title included, so the checks below show
        // that a refused read leaves none of it in the item.
        EXPECT_FALSE(item->read(element(path, 1000, Base::Transform::pixmapToBase64(picture()))));
        EXPECT_EQ(item->state(), MediaItem::NoState);
        EXPECT_EQ(states.count(), 0);
        EXPECT_TRUE(item->thumbnail().isEmpty());
        EXPECT_TRUE(item->title().isEmpty());
    }
}
