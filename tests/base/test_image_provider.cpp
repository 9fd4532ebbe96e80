// The picture store that view models fill and the proxy that QML engines own.
#include "ImageProvider.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSharedPointer>

#include <chrono>
#include <memory>
#include <thread>

using Base::Qml::ImageProvider;
using Base::Qml::ProxyImageProvider;

namespace {

// Each picture has a known size and one flat colour, so a test can tell from the reported size or
// a single pixel which stored picture a request returned.
QPixmap picture(int width, int height, Qt::GlobalColor color = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return QPixmap::fromImage(image);
}

QString id(int i) { return QStringLiteral("id%1").arg(i); }

// Access times are milliseconds; this makes the next store or request strictly later.
void nextMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

}  // namespace

TEST(ImageProvider, KeepsEverythingWithoutALimit) {
    ImageProvider store;
    EXPECT_EQ(store.imageType(), QQuickImageProvider::Pixmap);
    EXPECT_EQ(store.cacheLimit(), -1);
    EXPECT_EQ(store.trimInterval(), 1000);
    const QPixmap pixmap = picture(4, 4);
    // 5000 stores pass the default interval of 1000 several times over, so a trim that mistook the
    // limit of -1 for a real one would show up as a lower count. The entries share one pixmap's
    // data, which keeps the loop cheap.
    for (int i = 0; i < 5000; ++i)
        store.addPixmap(id(i), pixmap);
    EXPECT_EQ(store.count(), 5000);
    EXPECT_TRUE(store.containsPixmap(id(0)));
    EXPECT_TRUE(store.containsPixmap(id(4999)));
}

TEST(ImageProvider, ReplacingAndRemoving) {
    ImageProvider store;
    store.addPixmap("a", picture(10, 10, Qt::red));
    // The second picture differs in both size and colour, so the checks below prove that the
    // pixels and the reported size both come from the replacement.
    store.addPixmap("a", picture(20, 5, Qt::blue));
    EXPECT_EQ(store.count(), 1);
    QSize size;
    EXPECT_EQ(store.requestPixmap("a", &size, QSize()).toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(size, QSize(20, 5));
    EXPECT_FALSE(store.containsPixmap("A"));  // identifiers are case-sensitive
    store.removePixmap("a");
    // Removing an unknown identifier has to be harmless.
    store.removePixmap("never stored");
    EXPECT_FALSE(store.containsPixmap("a"));
    EXPECT_EQ(store.count(), 0);
}

TEST(ImageProvider, RequestScalesOnlyToAFullRequestedSize) {
    ImageProvider store;
    store.addPixmap("thumb", picture(160, 90));
    struct Case {
        QSize requested, returned;
    };
    // Scaling needs both sides to be positive; with a zero or negative side the picture comes back
    // at its stored size.
    const Case cases[] = {
        {QSize(100, 50), QSize(100, 50)},  // aspect ratio ignored by default
        {QSize(100, 0), QSize(160, 90)},
        {QSize(0, 50), QSize(160, 90)},
        {QSize(-1, -1), QSize(160, 90)},
    };
    for (const Case& c : cases) {
        QSize size;
        EXPECT_EQ(store.requestPixmap("thumb", &size, c.requested).size(), c.returned) << c.requested.width();
        // The size handed back is that of the stored picture, even when the returned pixmap was
        // scaled: 160x90 for the 100x50 request too.
        EXPECT_EQ(size, QSize(160, 90));
    }
    ImageProvider keepAspect(Qt::KeepAspectRatio);
    keepAspect.addPixmap("thumb", picture(160, 90));
    // The width is the tighter bound: 100/160 is 0.625, and 90 * 0.625 = 56.25 gives a height of
    // 56. The null size pointer must be accepted as well.
    EXPECT_EQ(keepAspect.requestPixmap("thumb", nullptr, QSize(100, 100)).size(), QSize(100, 56));

    // Starting from 7x7 shows that a miss writes an empty size instead of leaving the caller's
    // value in place.
    QSize size(7, 7);
    EXPECT_TRUE(store.requestPixmap("missing", &size, QSize(10, 10)).isNull());
    EXPECT_EQ(size, QSize(0, 0));
    EXPECT_FALSE(store.containsPixmap("missing"));
}

// A picture kept as its stream bytes answers like a stored one, decoded at each request, and
// trades places with a decoded one under the same identifier.
TEST(ImageProvider, EncodedPicturesAreDecodedOnRequest) {
    QByteArray encoded;
    {
        // The stream lives in its own scope, so it is finished with the array before the store
        // receives the bytes.
        QDataStream stream(&encoded, QIODevice::WriteOnly);
        stream << picture(160, 90, Qt::green);
    }
    ImageProvider store;
    store.addEncodedPixmap("thumb", encoded);
    EXPECT_TRUE(store.containsPixmap("thumb"));
    EXPECT_EQ(store.count(), 1);
    QSize size;
    const QPixmap full = store.requestPixmap("thumb", &size, QSize());
    EXPECT_EQ(size, QSize(160, 90));
    EXPECT_EQ(full.toImage().pixelColor(3, 3), QColor(Qt::green));
    EXPECT_EQ(store.requestPixmap("thumb", &size, QSize(80, 45)).size(), QSize(80, 45));

    // The length is given explicitly (4 + 13 = 17) because the data begins with a zero byte, where
    // a plain C string would end. Storing bytes that cannot be decoded is accepted; the failure
    // appears only at the request, which answers like a miss.
    store.addEncodedPixmap("broken", QByteArray("\0\0\0\1not a picture", 17));
    EXPECT_TRUE(store.requestPixmap("broken", &size, QSize(10, 10)).isNull());
    EXPECT_EQ(size, QSize(0, 0));

    store.addPixmap("thumb", picture(4, 4, Qt::blue));
    EXPECT_EQ(store.requestPixmap("thumb", &size, QSize()).toImage().pixelColor(0, 0), QColor(Qt::blue));
    store.addEncodedPixmap("thumb", encoded);
    EXPECT_EQ(store.requestPixmap("thumb", &size, QSize()).toImage().pixelColor(0, 0), QColor(Qt::green));
    // The two entries are "thumb" and "broken": switching between the decoded and encoded forms
    // replaces the entry and never leaves one of each.
    EXPECT_EQ(store.count(), 2);
    store.removePixmap("thumb");
    EXPECT_FALSE(store.containsPixmap("thumb"));

    ImageProvider limited;
    limited.setCacheLimit(2);
    for (int i = 0; i < 3; ++i) {
        limited.addEncodedPixmap(id(i), encoded);
        nextMillisecond();
    }
    // The explicit call makes the result independent of how many stores have passed since the last
    // check. The pauses above give each entry its own access time, so which one is oldest is
    // certain.
    limited.trimCache();
    EXPECT_EQ(limited.count(), 2);
    EXPECT_FALSE(limited.containsPixmap(id(0))) << "the oldest goes first, encoded or not";
}

TEST(ImageProvider, CacheLimitDropsTheOldestAndSetsTheTrimInterval) {
    ImageProvider store;
    const QPixmap pixmap = picture(2, 2);
    for (int i = 0; i < 15; ++i)
        store.addPixmap(id(i), pixmap);
    // The pause splits the entries into 15 older and 10 newer ones. Times within a group may be
    // equal, so the limit of 10 is chosen to fall exactly between the groups.
    nextMillisecond();
    for (int i = 15; i < 25; ++i)
        store.addPixmap(id(i), pixmap);

    // Setting a new limit trims at once, from 25 entries to 10, and the interval becomes half the
    // limit.
    store.setCacheLimit(10);
    EXPECT_EQ(store.trimInterval(), 5);
    EXPECT_EQ(store.count(), 10);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(store.containsPixmap(id(i)), i >= 15) << i;

    // The stores since the last check were not reset: the next store trims at once.
    nextMillisecond();
    store.addPixmap("first after", pixmap);
    EXPECT_EQ(store.count(), 10);
    // Then five stores pass unchecked and the sixth trims again.
    for (int i = 0; i < 5; ++i)
        store.addPixmap(QStringLiteral("later%1").arg(i), pixmap);
    // Between checks the store may exceed its limit: 10 entries plus five unchecked stores make
    // 15.
    EXPECT_EQ(store.count(), 15);
    // The same limit again neither trims nor changes the interval.
    store.setCacheLimit(10);
    EXPECT_EQ(store.count(), 15);
    EXPECT_EQ(store.trimInterval(), 5);
    // This store brings the count to 16 and trims it to 10. Had setting the same limit restarted
    // the counting, no trim would be due yet.
    store.addPixmap("sixth", pixmap);
    EXPECT_EQ(store.count(), 10);
}

TEST(ImageProvider, TrimIntervalFollowsTheLimit) {
    // The expected intervals are half the limit rounded down, but at least 1: 3 gives 1, and 1
    // gives 1 rather than 0. Zero and negative limits mean no limit and keep the default of 1000.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {10, 5}, {0, 1000}, {-3, 1000}};
    for (const auto& c : cases) {
        ImageProvider store;
        for (int i = 0; i < 6; ++i)
            store.addPixmap(id(i), picture(1, 1));
        store.setCacheLimit(c.first);
        EXPECT_EQ(store.trimInterval(), c.second) << c.first;
        EXPECT_EQ(store.count(), c.first > 0 ? std::min(6, c.first) : 6) << c.first;
    }
}

TEST(ImageProvider, ARequestKeepsAnEntryFresh) {
    ImageProvider store;
    store.addPixmap("first", picture(2, 2));
    nextMillisecond();
    store.addPixmap("second", picture(2, 2));
    store.addPixmap("third", picture(2, 2));
    nextMillisecond();
    // The request renews the access time of the entry stored earliest, so it is the one left under
    // a limit of 1. Trimming by storing order would have dropped it first.
    EXPECT_FALSE(store.requestPixmap("first", nullptr, QSize()).isNull());
    store.setCacheLimit(1);
    EXPECT_TRUE(store.containsPixmap("first"));
    EXPECT_EQ(store.count(), 1);
}

TEST(ProxyImageProvider, ForwardsToItsStoreAndLeavesItAlone) {
    auto store = QSharedPointer<ImageProvider>::create();
    store->addPixmap("p", picture(30, 20));
    auto* proxy = new ProxyImageProvider(store.data());
    EXPECT_EQ(proxy->imageType(), QQuickImageProvider::Pixmap);
    EXPECT_EQ(proxy->flags(), QQmlImageProviderBase::Flags());
    QSize size;
    EXPECT_EQ(proxy->requestPixmap("p", &size, QSize(15, 10)).size(), QSize(15, 10));
    EXPECT_EQ(size, QSize(30, 20));
    delete proxy;
    EXPECT_TRUE(store->containsPixmap("p"));
}

TEST(ProxyImageProvider, OutlivingItsStoreAnswersNothing) {
    auto store = QSharedPointer<ImageProvider>::create();
    store->addPixmap("p", picture(30, 20));
    ProxyImageProvider proxy(store.data());
    // This drops the only reference, so the store is destroyed while the proxy, built from a plain
    // pointer, still exists. The proxy has to notice that and answer with null pictures and an
    // empty size.
    store.reset();
    QSize size(5, 5);
    EXPECT_TRUE(proxy.requestPixmap("p", &size, QSize()).isNull());
    EXPECT_EQ(size, QSize(0, 0));
    size = QSize(5, 5);
    EXPECT_TRUE(proxy.requestImage("p", &size, QSize()).isNull());
    EXPECT_EQ(size, QSize(0, 0));
}

TEST(ProxyImageProvider, ForwardsImagesOfOtherProviders) {
    struct Images : QQuickImageProvider {
        Images() : QQuickImageProvider(QQuickImageProvider::Image) {}
        QImage requestImage(const QString& id, QSize* size, const QSize&) override {
            // The width is the identifier's length, so the 4x3 result for "four" shows that the
            // identifier reached the provider through the proxy.
            QImage image(id.size(), 3, QImage::Format_RGB32);
            if (size)
                *size = image.size();
            return image;
        }
    } images;
    ProxyImageProvider proxy(&images);
    EXPECT_EQ(proxy.imageType(), QQuickImageProvider::Image);
    QSize size;
    EXPECT_EQ(proxy.requestImage("four", &size, QSize()).size(), QSize(4, 3));
    EXPECT_EQ(size, QSize(4, 3));
}

namespace {

constexpr int kReady = 1;  // Image.Ready
constexpr int kError = 3;  // Image.Error

struct Loaded {
    int status;
    QSizeF size;  // the item's implicit size
};

// Loads an Image item of a fresh component in the engine; the cache is off so that every
// load asks the provider.
Loaded load(QQmlEngine& engine, const QString& source, const QString& extra = QString()) {
    QQmlComponent component(&engine);
    // Synchronous loading makes the status final by the time create() returns, so it can be read
    // without running an event loop.
    component.setData(QStringLiteral("import QtQuick 2.15\nImage { asynchronous: false; cache: false; "
                                     "source: \"%1\"; %2 }")
                          .arg(source, extra)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    if (!item) {
        ADD_FAILURE() << component.errorString().toStdString();
        // A status of -1 equals neither kReady nor kError, so a component that fails to build
        // cannot pass for an expected load result.
        return {-1, QSizeF()};
    }
    return {item->property("status").toInt(),
            QSizeF(item->property("implicitWidth").toReal(), item->property("implicitHeight").toReal())};
}

}  // namespace

TEST(ProxyImageProvider, QmlLoadsPicturesThroughTheProxy) {
    auto store = QSharedPointer<ImageProvider>::create();
    store->addPixmap("thumb-1", picture(160, 90));
    {
        QQmlEngine engine;
        // The engine takes ownership of the provider, hence the bare new. The inner scope ends the
        // engine's life before the store is checked again.
        engine.addImageProvider("thumbnailProvider", new ProxyImageProvider(store.data()));
        Loaded image = load(engine, "image://thumbnailProvider/thumb-1");
        EXPECT_EQ(image.status, kReady);
        EXPECT_EQ(image.size, QSizeF(160, 90));
        image = load(engine, "image://thumbnailProvider/thumb-1", "sourceSize.width: 80; sourceSize.height: 40");
        EXPECT_EQ(image.status, kReady);
        // Both sides are requested, so the proportions are not kept: 160x90 becomes 80x40, not
        // 80x45.
        EXPECT_EQ(image.size, QSizeF(80, 40));
        EXPECT_EQ(load(engine, "image://thumbnailProvider/unknown").status, kError);
    }
    // The engine deleted its proxy; the store and its pictures stay.
    EXPECT_TRUE(store->containsPixmap("thumb-1"));
}

TEST(ProxyImageProvider, QmlSurvivesTheStoreGoingFirst) {
    auto store = QSharedPointer<ImageProvider>::create();
    store->addPixmap("banner", picture(10, 10));
    QQmlEngine engine;
    engine.addImageProvider("bannerProvider", new ProxyImageProvider(store.data()));
    EXPECT_EQ(load(engine, "image://bannerProvider/banner").status, kReady);
    // The engine still owns the proxy here, so the next load goes through a proxy whose store is
    // gone and must end as an image error, not a crash.
    store.reset();
    EXPECT_EQ(load(engine, "image://bannerProvider/banner").status, kError);
}
