// Icons painted in one colour by the tint provider: the colour with each pixel's own alpha, the
// "@2x" file for a larger request, the requested size, and a null picture for what it cannot read.
#include "ImageTint.h"

#include "temp_folder.h"

#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Gui::Qml::ImageTint;
using Gui::Qml::TintedImageProvider;

// The provider's identifier: the address less "image://tinted/", as the engine hands it over.
QString idOf(const QUrl& address) { return address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1); }

TEST(ImageTint, PaintsTheColourKeepingEachPixelsAlphaAtTheRequestedSize) {
    tralume::test::temp_folder folder;
    // An opaque left half and a transparent right half; the "@2x" twin is half transparent.
    QImage plain(8, 4, QImage::Format_ARGB32);
    plain.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) plain.setPixel(x, y, qRgba(0, 0, 0, 255));
    QImage doubled(16, 8, QImage::Format_ARGB32);
    doubled.fill(qRgba(10, 20, 30, 128));
    // A name that an address must escape.
    const QString path = QString::fromStdString(folder / "bin #1 %41.png");
    ASSERT_TRUE(plain.save(path));
    ASSERT_TRUE(doubled.save(QString::fromStdString(folder / "bin #1 %41@2x.png")));

    struct Case {
        const char* name;
        QColor colour;
        QSize named;      // in the address
        QSize requested;  // by the image that loads it
        QSize size;
        QRgb left, right;
    };
    const QRgb red = qRgba(255, 0, 0, 255), clearRed = qRgba(255, 0, 0, 0);
    const QRgb green = qRgba(0, 255, 0, 255), clearGreen = qRgba(0, 255, 0, 0);
    const QRgb halfWhite = qRgba(255, 255, 255, 128);
    const Case cases[] = {
        {"own size", QColor(255, 0, 0), QSize(), QSize(), QSize(8, 4), red, clearRed},
        {"colour's alpha", QColor(0, 0, 255, 102), QSize(), QSize(), QSize(8, 4), qRgba(0, 0, 255, 102), qRgba(0, 0, 255, 0)},
        {"named, smaller", QColor(0, 255, 0), QSize(4, 2), QSize(), QSize(4, 2), green, clearGreen},
        {"requested, smaller", QColor(0, 255, 0), QSize(), QSize(4, 0), QSize(4, 2), green, clearGreen},
        {"named, the same", QColor(0, 255, 0), QSize(8, 4), QSize(), QSize(8, 4), green, clearGreen},
        {"named, double: the twin", Qt::white, QSize(16, 8), QSize(), QSize(16, 8), halfWhite, halfWhite},
        {"requested wins", Qt::white, QSize(8, 4), QSize(16, 8), QSize(16, 8), halfWhite, halfWhite},
        {"larger by height", Qt::white, QSize(), QSize(0, 6), QSize(12, 6), halfWhite, halfWhite},
    };
    TintedImageProvider provider;
    const ImageTint tint;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl address = tint.tinted(c.colour, QUrl::fromLocalFile(path), c.named);
        ASSERT_EQ(address.scheme(), "image");
        ASSERT_EQ(address.host(), TintedImageProvider::Name);
        QSize own;
        const QImage image = provider.requestImage(idOf(address), &own, c.requested);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_TRUE(own == QSize(8, 4) || own == QSize(16, 8)) << own.width();
        EXPECT_EQ(image.pixel(0, c.size.height() / 2), c.left);
        EXPECT_EQ(image.pixel(c.size.width() - 1, c.size.height() / 2), c.right);
    }
}

TEST(ImageTint, WhatCannotBePaintedGivesNoPicture) {
    TintedImageProvider provider;
    const ImageTint tint;
    // Only resources and local files are painted; other addresses are shown as they are.
    for (const char* source : {"", "https://127.0.0.1/a.png", "image://other/a"}) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(tint.tinted(Qt::red, QUrl(QString::fromLatin1(source))).isEmpty());
    }
    const QString missing = idOf(tint.tinted(Qt::red, QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.png"))));
    tralume::test::temp_folder folder;
    const QString path = QString::fromStdString(folder / "a.png");
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    ASSERT_TRUE(icon.save(path));
    const QString huge = idOf(tint.tinted(Qt::red, QUrl::fromLocalFile(path), QSize(100000, 100000)));
    ASSERT_FALSE(provider.requestImage(idOf(tint.tinted(Qt::red, QUrl::fromLocalFile(path))), nullptr, {}).isNull());
    for (const QString& id : {missing, huge, QStringLiteral("ff0000/0x0"), QStringLiteral("nocolour/0x0/qrc%3A%2Fa.png"), QString()}) {
        SCOPED_TRACE(id.toStdString());
        QSize size(1, 1);
        EXPECT_TRUE(provider.requestImage(id, &size, QSize()).isNull());
        EXPECT_FALSE(size.isValid());
    }
}

}  // namespace
