// The picture item: a picture fitted into the item with its aspect ratio, centred on black, in its own colours.
#include "VideoSurface.h"

#include "ffmpeg/KrFFHelpers.h"
#include "ffmpeg/KrFFVideoData.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <boost/make_shared.hpp>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using Multimedia::Qml::VideoSurface;
using namespace corvane::media;

namespace {

// A picture of one colour.
boost::shared_ptr<video_data> picture(int width, int height, QRgb colour) {
    auto frame = kr_create_picture(kr_pix_fmt_rgb24, width, height);
    for (int y = 0; y < height; ++y) {
        // A row may be padded, so it starts at a multiple of linesize and not of 3 * width.
        // Widening y first keeps the product out of int arithmetic.
        uint8_t* line = frame->data[0] + static_cast<long>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            line[3 * x] = static_cast<uint8_t>(qRed(colour));
            line[3 * x + 1] = static_cast<uint8_t>(qGreen(colour));
            line[3 * x + 2] = static_cast<uint8_t>(qBlue(colour));
        }
    }
    return boost::make_shared<ff_video_data>(frame, width, height, kr_pix_fmt_rgb24);
}

// Paints the item onto a white canvas of its size.
QImage painted(VideoSurface& surface) {
    QImage canvas(static_cast<int>(surface.width()), static_cast<int>(surface.height()), QImage::Format_RGB32);
    // White shows up whatever paint leaves untouched: the black borders have to be drawn by the
    // item itself, or picture_area would count them as picture.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    surface.paint(&painter);
    return canvas;
}

// The bounding box of the pixels that are not black.
QRect picture_area(const QImage& image) {
    // Starts as a null rectangle. Uniting it with the first pixel found gives that pixel, and an
    // all-black image leaves it null. The mask drops the alpha byte, which is set even for black.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0) area |= QRect(x, y, 1, 1);
    return area;
}

}  // namespace

TEST(VideoSurface, FitsThePictureCentred) {
    // For 1920x1080 in 400x400 the width limits the scale: 1080 * 400 / 1920 = 225 rows, leaving
    // 175, and half of that rounds down to 87. For 100x100 in 300x100 the height limits it, so 200
    // columns are left and the picture starts at 100.
    const struct {
        int pictureWidth, pictureHeight, itemWidth, itemHeight;
        QRect drawn;
    } cases[] = {
        {1920, 1080, 400, 400, QRect(0, 87, 400, 225)},
        {1080, 1920, 400, 400, QRect(87, 0, 225, 400)},
        {640, 480, 640, 480, QRect(0, 0, 640, 480)},
        {100, 100, 300, 100, QRect(100, 0, 100, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " in " << c.itemWidth << "x"
                                        << c.itemHeight);
        VideoSurface surface;
        surface.setSize(QSizeF(c.itemWidth, c.itemHeight));
        surface.setFrame(picture(c.pictureWidth, c.pictureHeight, qRgb(255, 255, 255)));
        EXPECT_EQ(picture_area(painted(surface)), c.drawn);
    }
}

TEST(VideoSurface, ColoursAreReadRedFirst) {
    VideoSurface surface;
    surface.setSize(QSizeF(40, 30));
    // Three different channel values, so any swap of channels changes the result. 4x3 has the same
    // ratio as 40x30 and fills the item, which puts pixel (20, 15) well inside the picture.
    surface.setFrame(picture(4, 3, qRgb(250, 20, 5)));
    EXPECT_EQ(QColor(painted(surface).pixel(20, 15)), QColor(250, 20, 5));

    // A new picture replaces the old one.
    surface.setFrame(picture(4, 3, qRgb(0, 0, 200)));
    EXPECT_EQ(QColor(painted(surface).pixel(20, 15)), QColor(0, 0, 200));
}

TEST(VideoSurface, WithoutAPictureTheItemIsBlack) {
    VideoSurface surface;
    surface.setSize(QSizeF(50, 20));
    EXPECT_TRUE(picture_area(painted(surface)).isNull());

    surface.setFrame(picture(10, 10, qRgb(255, 255, 255)));
    // A null frame must drop the white picture set just before instead of leaving it on view.
    surface.setFrame(nullptr);
    EXPECT_TRUE(picture_area(painted(surface)).isNull());
}
