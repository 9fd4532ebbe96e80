// Icons painted in one colour by the tint provider: the colour with each pixel's own alpha, the
// "@2x" picture for a larger request, the requested size, a picture made once and kept, and a
// null picture for what it cannot read, for what is no resource and for more than twice the
// picture's own size on either side.
#include "ImageTint.h"

#include "temp_folder.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QResource>
#include <QUrl>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Gui::Qml::ImageTint;
using Gui::Qml::TintedImageProvider;

// Pictures compiled into a resource bundle under ":/tint", as the program's own icons are.
class picture_bundle {
public:
    explicit picture_bundle(const std::vector<std::pair<QString, QImage>>& pictures) {
        QString list = QStringLiteral("<RCC><qresource prefix=\"/tint\">");
        for (const auto& [name, image] : pictures) {
            EXPECT_TRUE(image.save(QString::fromStdString(folder_ / name.toStdString())));
            list += QStringLiteral("<file>%1</file>").arg(name.toHtmlEscaped());
        }
        list += QStringLiteral("</qresource></RCC>");
        const QString qrc = QString::fromStdString(folder_ / "pictures.qrc");
        QFile file(qrc);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list.toUtf8());
        file.close();
        EXPECT_EQ(QProcess::execute(QStringLiteral(RCC_PROGRAM), {QStringLiteral("-binary"), qrc, QStringLiteral("-o"), rcc_}), 0);
        EXPECT_TRUE(QResource::registerResource(rcc_));
    }
    ~picture_bundle() { unregister(); }
    void unregister() { QResource::unregisterResource(rcc_); }

    // The "qrc:" address of a picture of the bundle.
    static QUrl address(const QString& name) {
        QUrl url;
        url.setScheme(QStringLiteral("qrc"));
        url.setPath(QStringLiteral("/tint/") + name, QUrl::DecodedMode);
        return url;
    }

private:
    tralume::test::temp_folder folder_;
    const QString rcc_ = QString::fromStdString(folder_ / "pictures.rcc");
};

// The provider's identifier: the address less "image://tinted/", as the engine hands it over.
QString idOf(const QUrl& address) { return address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1); }

// An opaque left half and a transparent right half; the "@2x" twin is half transparent.
std::vector<std::pair<QString, QImage>> icons(const QString& name) {
    QImage plain(8, 4, QImage::Format_ARGB32);
    plain.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) plain.setPixel(x, y, qRgba(0, 0, 0, 255));
    QImage doubled(16, 8, QImage::Format_ARGB32);
    doubled.fill(qRgba(10, 20, 30, 128));
    return {{name + QStringLiteral(".png"), plain}, {name + QStringLiteral("@2x.png"), doubled}};
}

TEST(ImageTint, PaintsTheColourKeepingEachPixelsAlphaAtTheRequestedSize) {
    // A name that an address must escape.
    picture_bundle bundle(icons(QStringLiteral("bin #1 %41")));
    const QUrl source = picture_bundle::address(QStringLiteral("bin #1 %41.png"));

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
        const QUrl address = tint.tinted(c.colour, source, c.named);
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

// A hover or a press asks for the same picture again: it comes from what the provider kept,
// even once the picture it was made from is gone.
TEST(ImageTint, KeepsWhatItMade) {
    TintedImageProvider provider;
    const ImageTint tint;
    QString id;
    QImage first;
    {
        picture_bundle bundle(icons(QStringLiteral("kept")));
        id = idOf(tint.tinted(Qt::red, picture_bundle::address(QStringLiteral("kept.png")), QSize(16, 8)));
        first = provider.requestImage(id, nullptr, QSize());
        ASSERT_EQ(first.size(), QSize(16, 8));
    }
    ASSERT_FALSE(QFile::exists(QStringLiteral(":/tint/kept.png")));
    QSize own;
    const QImage again = provider.requestImage(id, &own, QSize());
    EXPECT_EQ(again.cacheKey(), first.cacheKey());
    EXPECT_EQ(own, QSize(16, 8));
    EXPECT_TRUE(provider.requestImage(id, nullptr, QSize(8, 4)).isNull()) << "another size is made anew";
}

TEST(ImageTint, WhatCannotBePaintedGivesNoPicture) {
    picture_bundle bundle(icons(QStringLiteral("icon")));
    const QUrl icon = picture_bundle::address(QStringLiteral("icon.png"));
    tralume::test::temp_folder folder;
    const QString file = QString::fromStdString(folder / "icon.png");
    ASSERT_TRUE(icons(QStringLiteral("icon")).front().second.save(file));

    TintedImageProvider provider;
    const ImageTint tint;
    // Only the program's resources are painted; other addresses are shown as they are.
    for (const QUrl& source : {QUrl(), QUrl(QStringLiteral("https://127.0.0.1/a.png")), QUrl(QStringLiteral("image://other/a")),
                               QUrl::fromLocalFile(file)}) {
        SCOPED_TRACE(source.toString().toStdString());
        EXPECT_TRUE(tint.tinted(Qt::red, source).isEmpty());
    }
    ASSERT_FALSE(provider.requestImage(idOf(tint.tinted(Qt::red, icon)), nullptr, {}).isNull());

    const QString local = QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromLocalFile(file).toString()));
    struct Case {
        const char* what;
        QString id;
        QSize requested;
    };
    const Case cases[] = {
        {"a local file", QStringLiteral("ffff0000/0x0/") + local, QSize()},
        {"a missing resource", idOf(tint.tinted(Qt::red, picture_bundle::address(QStringLiteral("missing.png")))), QSize()},
        {"no colour", QStringLiteral("nocolour/0x0/qrc%3A%2Ftint%2Ficon.png"), QSize()},
        {"no address", QStringLiteral("ff0000/0x0"), QSize()},
        {"nothing", QString(), QSize()},
        // The icon is 8 x 4: at most 16 x 8.
        {"named, wider than twice", idOf(tint.tinted(Qt::red, icon, QSize(17, 8))), QSize()},
        {"named, higher than twice", idOf(tint.tinted(Qt::red, icon, QSize(16, 9))), QSize()},
        {"named, higher than twice by the proportions", idOf(tint.tinted(Qt::red, icon, QSize(0, 9))), QSize()},
        {"requested, wider than twice", idOf(tint.tinted(Qt::red, icon)), QSize(17, 0)},
        {"requested, higher than twice", idOf(tint.tinted(Qt::red, icon)), QSize(8, 9)},
        {"a poster", idOf(tint.tinted(Qt::red, icon, QSize(4096, 4096))), QSize()},
        {"sides at the end of an int", idOf(tint.tinted(Qt::red, icon, QSize(0, 2147483647))), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSize size(1, 1);
        EXPECT_TRUE(provider.requestImage(c.id, &size, c.requested).isNull());
        EXPECT_FALSE(size.isValid());
    }
}

}  // namespace
