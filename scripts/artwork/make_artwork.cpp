// Draws the program's artwork (icons, logo, spinners, alert sound) into the QML bundles' folders.
// The images are simple shapes drawn with QPainter at one and two times their size; run the
// "artwork" target after changing a drawing and commit what it writes.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&, qreal size)>;

const QColor ink(Qt::black);

// Round caps reach half the width past each end point: a 1.6 wide line starting at y = 2 begins at
// y = 1.2. Leave that room at the image border.
QPen line(qreal width, const QColor& color = ink) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The drawing works in unscaled units and the painter does the enlarging: a 16 by 16 icon at scale
// 2 gives 32 by 32 pixels, while draw is still told 16. Only the width is passed on, so a drawing
// that isn't square has to know its own height.
QImage render(int width, int height, qreal scale, const Draw& draw) {
    QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter, qreal(width));
    return image;
}

bool save(const QImage& image, const QString& path) {
    // The writer picks the format from the file's suffix, so the same function writes .png and
    // .ico.
    QImageWriter writer(path);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// name.png and name@2x.png
bool savePair(const QString& folder, const QString& name, int width, int height, const Draw& draw) {
    // The larger image is skipped when the smaller one can't be written.
    return save(render(width, height, 1, draw), folder + "/" + name + ".png") &&
           save(render(width, height, 2, draw), folder + "/" + name + "@2x.png");
}

// --- glyphs on a 16-unit grid -------------------------------------------------------------

void play(QPainter& p, qreal) {
    QPainterPath path;
    path.moveTo(4, 2.5);
    path.lineTo(13.5, 8);
    path.lineTo(4, 13.5);
    path.closeSubpath();
    p.fillPath(path, ink);
}
void pause(QPainter& p, qreal) {
    p.fillRect(QRectF(3.5, 2.5, 3, 11), ink);
    p.fillRect(QRectF(9.5, 2.5, 3, 11), ink);
}
void next(QPainter& p, qreal) {
    QPainterPath path;
    path.moveTo(3, 3);
    path.lineTo(10.5, 8);
    path.lineTo(3, 13);
    path.closeSubpath();
    p.fillPath(path, ink);
    p.fillRect(QRectF(11, 3, 2, 10), ink);
}
void previous(QPainter& p, qreal) {
    // Mirrors the next glyph: x becomes 16 - x, so the bar from 11 to 13 lands between 3 and 5.
    // The shift has to come before the flip, as the painter applies the later call to the
    // coordinates first.
    p.translate(16, 0);
    p.scale(-1, 1);
    next(p, 16);
}
void restart(QPainter& p, qreal) {
    p.setPen(line(1.6));
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 100 to 390 degrees, leaving a gap from 30 to 100 in front of the arrow head.
    p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 290 * 16);
    QPainterPath head;
    head.moveTo(6.5, 0.8);
    head.lineTo(9.8, 3.2);
    head.lineTo(6.5, 5.6);
    head.closeSubpath();
    p.fillPath(head, ink);
}
void downloadMinimal(QPainter& p, qreal) {
    p.setPen(line(1.6));
    p.drawLine(QPointF(8, 2), QPointF(8, 11));
    p.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(8, 11.5), QPointF(12, 7.5)}));
    p.drawLine(QPointF(3, 14), QPointF(13, 14));
}
void cross(QPainter& p, qreal) {
    p.setPen(line(1.6));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}
void exclamation(QPainter& p, qreal) {
    p.setPen(line(2.2));
    p.drawLine(QPointF(8, 2.5), QPointF(8, 9.5));
    // With the pen still on, half its width, 1.1, would be added to the dot's radius.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 13), 1.3, 1.3);
}
void plus(QPainter& p, qreal) {
    p.setPen(line(1.6));
    p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
}
void bin(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
    p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(4.8, 14), QPointF(11.2, 14), QPointF(12, 4)}));
    p.drawLine(QPointF(6.8, 6.5), QPointF(6.8, 11.5));
    p.drawLine(QPointF(9.2, 6.5), QPointF(9.2, 11.5));
}
void folder(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawPolygon(QPolygonF({QPointF(2, 3.5), QPointF(6.5, 3.5), QPointF(8, 5), QPointF(14, 5), QPointF(14, 13),
                             QPointF(2, 13)}));
}
void settings(QPainter& p, qreal) {
    p.setPen(line(1.4));
    // Eight teeth, 45 degrees apart, each from radius 4.5 to 6.5 around the centre: the first runs
    // from (12.5, 8) to (14.5, 8).
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(45.0 * i);
        p.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)),
                   QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)));
    }
    p.drawEllipse(QPointF(8, 8), 4.3, 4.3);
    p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
}
void sort(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawLine(QPointF(5, 2.5), QPointF(5, 13.5));
    p.drawPolyline(QPolygonF({QPointF(2.5, 5), QPointF(5, 2.5), QPointF(7.5, 5)}));
    p.drawLine(QPointF(11, 2.5), QPointF(11, 13.5));
    p.drawPolyline(QPolygonF({QPointF(8.5, 11), QPointF(11, 13.5), QPointF(13.5, 11)}));
}
void search(QPainter& p, qreal) {
    p.setPen(line(1.6));
    p.drawEllipse(QPointF(6.8, 6.8), 4.3, 4.3);
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
}
void listSearch(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawLine(QPointF(2, 3.5), QPointF(13, 3.5));
    p.drawLine(QPointF(2, 7), QPointF(6, 7));
    p.drawLine(QPointF(2, 10.5), QPointF(5, 10.5));
    p.drawEllipse(QPointF(10, 9.5), 2.8, 2.8);
    p.drawLine(QPointF(12, 11.5), QPointF(14.5, 14));
}
void filter(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(9.5, 8.5), QPointF(9.5, 13.5), QPointF(6.5, 12),
                             QPointF(6.5, 8.5)}));
}
void chevron(QPainter& p, qreal angle) {
    // The origin moves to the middle of the grid first, so the rotation turns the glyph in place.
    // It points down at 0, and positive angles turn it clockwise: 90 gives left, 180 up, -90
    // right.
    p.translate(8, 8);
    p.rotate(angle);
    p.setPen(line(1.6));
    p.drawPolyline(QPolygonF({QPointF(-4, -2), QPointF(0, 2), QPointF(4, -2)}));
}
void longArrow(QPainter& p, qreal angle) {
    // Turned about the middle like the chevron, but this one points right at 0.
    p.translate(8, 8);
    p.rotate(angle);
    p.setPen(line(1.6));
    p.drawLine(QPointF(-6, 0), QPointF(6, 0));
    p.drawPolyline(QPolygonF({QPointF(1.5, -4.5), QPointF(6, 0), QPointF(1.5, 4.5)}));
}
void tick(QPainter& p, qreal) {
    p.setPen(line(1.8));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)}));
}
void checkmarkSmall(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5)}));
}
void locked(QPainter& p, qreal) {
    p.setPen(line(1.4));
    // The upper half of an ellipse whose box spans y from 2 to 9. It ends at y = 5.5, where the
    // two straight sides take over.
    p.drawArc(QRectF(5, 2, 6, 7), 0, 180 * 16);
    p.drawLine(QPointF(5, 5.5), QPointF(5, 7));
    p.drawLine(QPointF(11, 5.5), QPointF(11, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.2, 1.2);
}
void calendar(QPainter& p, qreal) {
    p.setPen(line(1.3));
    p.drawRoundedRect(QRectF(2, 3.5, 12, 10.5), 1.2, 1.2);
    p.drawLine(QPointF(2, 6.5), QPointF(14, 6.5));
    p.drawLine(QPointF(5, 2), QPointF(5, 4.5));
    p.drawLine(QPointF(11, 2), QPointF(11, 4.5));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Cells start at x = 4, 7 and 10 and at y = 8.3 and 11.1; the last one ends at (11.8, 12.7),
    // inside the frame.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) p.drawRect(QRectF(4 + col * 3, 8.3 + row * 2.8, 1.8, 1.6));
}

// Glyphs are drawn on a 16-unit grid; larger images scale the grid.
Draw glyph(void (*f)(QPainter&, qreal), qreal argument = 0) {
    // This scale multiplies the one set by render: a 24-unit icon at double size uses 1.5 times 2,
    // or 3 pixels per grid unit. The argument is the angle for the arrow glyphs; the others ignore
    // it.
    return [f, argument](QPainter& p, qreal size) {
        p.scale(size / 16, size / 16);
        f(p, argument);
    };
}

// A filled disc with a white glyph: dialog and notification icons, status icons.
Draw badge(const QColor& color, void (*f)(QPainter&, qreal)) {
    return [color, f](QPainter& p, qreal size) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Inset by half a unit so that the smooth edge isn't cut off at the image border.
        p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        // The glyph in white on the middle of the disc.
        QImage mask(int(size * 4), int(size * 4), QImage::Format_ARGB32_Premultiplied);
        // The glyph functions paint in black, so the glyph is drawn on an image of its own and
        // recoloured there; recolouring on the target would also change the disc. At four times
        // the size, a 32-unit badge gets a 128-pixel mask, still larger than the 64 pixels of its
        // @2x file.
        mask.fill(Qt::transparent);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.scale(size * 4 / 16, size * 4 / 16);
            // Shrinks the glyph to 60 percent about the middle (8, 8): grid position 0 moves to
            // 3.2 and 16 to 12.8, which keeps it inside the disc.
            m.translate(8, 8);
            m.scale(0.6, 0.6);
            m.translate(-8, -8);
            f(m, 0);
            // SourceIn keeps the alpha already in the mask and takes the colour from the fill, so
            // the black glyph turns white with its smooth edges intact.
            m.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // The fill rectangle is in pixels, so the grid scaling must be gone or it would not
            // match the mask.
            m.resetTransform();
            m.fillRect(mask.rect(), Qt::white);
        }
        p.drawImage(QRectF(0, 0, size, size), mask);
    };
}

// A ring around a glyph, all in ink on a clear ground: icons that the views tint keep their
// shape, where a tinted badge would become a plain disc.
Draw ringed(void (*f)(QPainter&, qreal)) {
    return [f](QPainter& p, qreal size) {
        p.scale(size / 16, size / 16);
        p.setPen(line(1.3));
        p.setBrush(Qt::NoBrush);
        // With the 1.3 pen the ring reaches 7.65 units from the middle, just within the grid's 8.
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.translate(8, 8);
        // Line widths shrink with the glyph: a 2.2 wide stroke comes out at 1.32, about as thick
        // as the ring.
        p.scale(0.6, 0.6);
        p.translate(-8, -8);
        f(p, 0);
    };
}

// A serif "i": its flag and foot tell it from an "!" turned upside down.
void info(QPainter& p, qreal) {
    p.setPen(line(2.2));
    p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(8, 6.5), QPointF(8, 13.5)}));
    p.drawLine(QPointF(5.5, 13.5), QPointF(10.5, 13.5));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 3), 1.3, 1.3);
}
void question(QPainter& p, qreal) {
    p.setPen(line(2));
    QPainterPath path;
    path.moveTo(4.5, 5);
    path.cubicTo(4.5, 1, 11.5, 1, 11.5, 5);
    path.cubicTo(11.5, 8, 8, 7.5, 8, 10.5);
    // The brush is set only after this call, because drawPath would fill the open hook with it.
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 14), 1.3, 1.3);
}
void globe(QPainter& p, qreal) {
    p.setPen(line(1.4));
    p.drawEllipse(QPointF(8, 8), 6, 6);
    p.drawEllipse(QPointF(8, 8), 2.6, 6);
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
}
void letterF(QPainter& p, qreal) {
    p.setPen(line(2.2));
    p.drawLine(QPointF(7, 15), QPointF(7, 5.5));
    // The quarter from 90 to 180 degrees runs from (10, 2) to (7, 5.5), where the stem ends.
    p.drawArc(QRectF(7, 2, 6, 7), 90 * 16, 90 * 16);
    p.drawLine(QPointF(4.5, 8), QPointF(11, 8));
}
void bird(QPainter& p, qreal) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QRectF(3, 5, 9, 7));
    p.drawEllipse(QRectF(9, 3.5, 4, 4));
}
void alien(QPainter& p, qreal) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QRectF(2.5, 6, 11, 7));
    p.drawEllipse(QPointF(12, 3), 1.3, 1.3);
}

// The program's logo: a rounded square with a note over a film strip.
void logo(QPainter& p, qreal size) {
    // Drawn on a 128-unit grid of its own, so it is used without glyph(); a 32-unit icon scales it
    // by a quarter.
    p.scale(size / 128, size / 128);
    QLinearGradient gradient(0, 0, 128, 128);
    gradient.setColorAt(0, QColor("#4f8ff7"));
    gradient.setColorAt(1, QColor("#7a3fe0"));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(6, 6, 116, 116), 26, 26);
    p.setBrush(QColor(255, 255, 255, 60));
    // Five holes start at x = 16, 37, 58, 79 and 100; the last ends at 112, inside the square's
    // edge at 122.
    for (int i = 0; i < 5; ++i) p.drawRoundedRect(QRectF(16 + i * 21, 98, 12, 10), 2, 2);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(30, 62, 26, 20));
    p.drawEllipse(QRectF(70, 54, 26, 20));
    p.setPen(line(7, Qt::white));
    // Each stem starts at the middle height of its note head, 3 units inside the right edge, so no
    // gap shows between them.
    p.drawLine(QPointF(53, 72), QPointF(53, 28));
    p.drawLine(QPointF(93, 64), QPointF(93, 20));
    p.drawLine(QPointF(53, 28), QPointF(93, 20));
}

void placeholder(QPainter& p, qreal) {
    // The coordinates are fixed for a canvas of 200 by 150 and the size is ignored, so changing
    // the size in the icon table means redrawing this.
    p.setPen(line(3, QColor("#c9cbd3")));
    p.setBrush(QColor("#f1f2f5"));
    p.drawRoundedRect(QRectF(30, 20, 140, 100), 10, 10);
    p.drawLine(QPointF(50, 50), QPointF(150, 50));
    p.drawLine(QPointF(50, 70), QPointF(130, 70));
    p.drawLine(QPointF(50, 90), QPointF(110, 90));
    p.setBrush(QColor("#c9cbd3"));
    p.drawEllipse(QPointF(100, 130), 12, 12);
    p.setPen(line(3, Qt::white));
    p.drawLine(QPointF(100, 124), QPointF(100, 136));
    p.drawLine(QPointF(94, 130), QPointF(106, 130));
}

void checkbox(QPainter& p, qreal) {
    p.setPen(line(1.5, QColor("#8e909c")));
    p.setBrush(Qt::white);
    // Drawn straight on a 20-unit canvas, without glyph(). The pen widens the frame to 0.75 to
    // 19.25, the same outer edge as the checked box, so the two states match in size.
    p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 2, 2);
}
void checkboxChecked(QPainter& p, qreal) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3b82f6"));
    p.drawRoundedRect(QRectF(0.75, 0.75, 18.5, 18.5), 2, 2);
    p.setPen(line(2, Qt::white));
    p.drawPolyline(QPolygonF({QPointF(5, 10.5), QPointF(8.5, 14), QPointF(15, 6.5)}));
}

// --- animated GIF ---------------------------------------------------------------------------

// A minimal GIF89a writer: two colours (transparent and the spinner's), every frame stored with
// literal LZW codes and frequent clear codes, which every decoder reads.
class GifWriter {
public:
    // Keeps a reference, so the buffer must outlive the writer. Call header once, then frame for
    // each picture, then end; each call appends to the buffer.
    explicit GifWriter(QByteArray& out) : m_out(out) {}

    void header(int width, int height, const QColor& color) {
        m_out.append("GIF89a");
        word(width);
        word(height);
        m_out.append(char(0xF7));  // global table of 256 entries
        m_out.append(char(0));
        m_out.append(char(0));
        // The flag byte above promises 256 entries, so all 768 bytes must be there, although the
        // frames use just entries 0 and 1.
        for (int i = 0; i < 256; ++i) {
            const QColor c = i == 1 ? color : QColor(Qt::black);
            m_out.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
        }
        // Loops forever.
        m_out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }

    void frame(const QImage& image, int delayCentiseconds) {
        m_out.append("\x21\xF9\x04", 3);
        // Without the restore, each frame would be painted over the last and the turning arc would
        // fill up into a ring.
        m_out.append(char(0x09));  // restore to background, transparent index given
        word(delayCentiseconds);
        m_out.append(char(0));  // transparent index
        m_out.append(char(0));
        m_out.append(char(0x2C));
        word(0);
        word(0);
        word(image.width());
        word(image.height());
        m_out.append(char(0));
        m_out.append(char(8));  // minimum code size
        std::vector<int> codes;
        int sinceClear = 0;
        // With a minimum code size of 8, code 256 clears the decoder's table, 257 ends the data,
        // and codes start out 9 bits wide.
        codes.push_back(256);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A decoder adds a table entry for each code after the first that follows a clear,
                // starting at 258. After 250 pixels it has reached 506, below the 512 at which
                // codes would grow to 10 bits, so the fixed width of 9 used below holds.
                if (sinceClear == 250) {
                    codes.push_back(256);
                    sinceClear = 0;
                }
                // GIF has no partial transparency, so a smooth edge pixel becomes either the
                // colour or clear, split at half alpha.
                codes.push_back(qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0);
                ++sinceClear;
            }
        }
        codes.push_back(257);
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        for (int code : codes) {
            // Codes are packed from the lowest bit up. The clear code 256 gives the byte 0x00 and
            // leaves one bit set; a following code 1 makes that 3 and gives 0x03, with two bits
            // left over. At most 7 bits wait here, so 16 are the most held at once.
            bits |= quint32(code) << count;
            count += 9;
            while (count >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        // The last bits go out in a byte padded with zeros.
        if (count > 0) data.append(char(bits & 0xFF));
        // Image data is stored in blocks of at most 255 bytes, each led by its length: 600 bytes
        // become 255, 255 and 90. The zero after the loop is the empty block that ends the data.
        for (int i = 0; i < data.size(); i += 255) {
            const int n = qMin(255, data.size() - i);
            m_out.append(char(n));
            m_out.append(data.mid(i, n));
        }
        m_out.append(char(0));
    }

    void end() { m_out.append(char(0x3B)); }

private:
    // Low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01.
    void word(int value) {
        m_out.append(char(value & 0xFF));
        m_out.append(char((value >> 8) & 0xFF));
    }
    QByteArray& m_out;
};

// Twelve frames, each turned 30 degrees further, make one full circle, so the loop has no jump. At
// 8 hundredths of a second a frame, a turn takes 0.96 seconds.
bool saveSpinner(const QString& path, int size, const QColor& color) {
    QByteArray gif;
    GifWriter writer(gif);
    writer.header(size, size, color);
    const int frames = 12;
    for (int i = 0; i < frames; ++i) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The frame writer looks at alpha alone; the visible colour comes from the table written
        // by header.
        p.setPen(line(size / 8.0, Qt::black));
        // The margin leaves room for the pen, which reaches half its width outside the arc: at
        // size 24 both are 3, so 1.5 pixels stay free.
        const qreal margin = size / 8.0;
        // Negative start angles turn the arc clockwise; it covers 270 degrees and leaves a quarter
        // open.
        p.drawArc(QRectF(margin, margin, size - 2 * margin, size - 2 * margin), -i * 30 * 16, 270 * 16);
        // Painting has to be finished before the pixels are read.
        p.end();
        writer.frame(image, 8);
    }
    writer.end();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

// --- sound ----------------------------------------------------------------------------------

// Two short rising tones, 16-bit mono PCM at 44.1 kHz.
bool saveAlert(const QString& path) {
    const int rate = 44100;
    QByteArray samples;
    // Appends to the shared sample buffer, so the tones play in the order of the calls, with no
    // pause between them.
    auto tone = [&](double frequency, double seconds) {
        const int n = int(rate * seconds);
        for (int i = 0; i < n; ++i) {
            // Fades in and out over 10 ms, or 441 samples, at each end; a tone that starts or
            // stops abruptly would click.
            const double envelope = std::min(1.0, std::min(i, n - i) / (rate * 0.01));
            // The peak is 0.4 times 32767, about 13106, well inside the 16-bit range.
            const qint16 v = qint16(0.4 * 32767 * envelope * std::sin(2 * M_PI * frequency * i / rate));
            samples.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        }
    };
    tone(880, 0.12);
    tone(1320, 0.18);
    QByteArray wav;
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](quint16 v) { wav.append(char(v & 0xFF)).append(char(v >> 8)); };
    wav.append("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: of the 44 header bytes, 36 remain, plus
    // the samples.
    u32(36 + samples.size());
    // The space after "fmt" belongs to the four-character chunk name and must stay.
    wav.append("WAVEfmt ");
    u32(16);
    // Format 1 is plain PCM, followed by one channel, the sample rate, the bytes per second (two
    // per sample), the bytes per sample frame and the bits per sample. These must agree with what
    // tone writes.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples.size());
    wav.append(samples);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char** argv) {
    // Created before the arguments are counted, because Qt removes its own options, such as
    // -platform, from argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <qml folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString images = root + "/images";
    const QString appImages = root + "/appImages";
    const QString status = root + "/statusImages";
    const QString audio = root + "/audio";
    // mkpath also creates missing parents and accepts a folder that exists.
    for (const QString& folder : {images, appImages, status, audio}) QDir().mkpath(folder);

    // Width and height are the size of the plain image; the @2x file has twice as many pixels each
    // way. The name becomes the file name.
    struct Icon {
        const char* name;
        int width;
        int height;
        Draw draw;
    };
    const std::vector<Icon> icons = {
        {"play", 16, 16, glyph(play)},
        {"pause", 16, 16, glyph(pause)},
        {"next", 16, 16, glyph(next)},
        {"previous", 16, 16, glyph(previous)},
        {"restart", 16, 16, glyph(restart)},
        {"download-minimal", 16, 16, glyph(downloadMinimal)},
        {"cross", 16, 16, glyph(cross)},
        {"exclamation", 16, 16, glyph(exclamation)},
        {"plus", 16, 16, glyph(plus)},
        {"bin", 16, 16, glyph(bin)},
        {"folder", 16, 16, glyph(folder)},
        {"settings", 16, 16, glyph(settings)},
        {"sort", 16, 16, glyph(sort)},
        {"search", 16, 16, glyph(search)},
        {"list-search", 16, 16, glyph(listSearch)},
        {"filter", 16, 16, glyph(filter)},
        {"arrow-down", 16, 16, glyph(chevron, 0)},
        {"arrow-up", 16, 16, glyph(chevron, 180)},
        {"arrow-right", 16, 16, glyph(chevron, -90)},
        {"arrow-left", 16, 16, glyph(chevron, 90)},
        {"normal-left-arrow", 16, 16, glyph(longArrow, 180)},
        {"normal-right-arrow", 16, 16, glyph(longArrow, 0)},
        {"tick", 16, 16, glyph(tick)},
        {"checkmark-small", 16, 16, glyph(checkmarkSmall)},
        {"locked", 16, 16, glyph(locked)},
        {"calendar", 16, 16, glyph(calendar)},
        {"checkbox", 20, 20, checkbox},
        {"checkbox-checked", 20, 20, checkboxChecked},
        {"dialog_info_icon", 32, 32, badge(QColor("#3b82f6"), info)},
        {"dialog_success_icon", 32, 32, badge(QColor("#22a559"), tick)},
        {"dialog_warning_icon", 32, 32, badge(QColor("#f0a020"), exclamation)},
        {"dialog_error_icon", 32, 32, badge(QColor("#fc461e"), cross)},
        {"dialog_question_icon", 32, 32, badge(QColor("#3b82f6"), question)},
        // The notice views tint these with the text colour.
        {"notification-info", 24, 24, ringed(info)},
        {"notification-done", 24, 24, ringed(tick)},
        {"notification-error", 24, 24, ringed(exclamation)},
        {"notification-web", 24, 24, glyph(globe)},
        {"logo", 32, 32, logo},
        {"details-content-placeholder", 200, 150, placeholder},
    };
    bool ok = true;
    // The call stands left of the && so that one failed file doesn't keep the rest from being
    // written; ok stays false once anything has failed.
    for (const Icon& icon : icons) ok = savePair(images, icon.name, icon.width, icon.height, icon.draw) && ok;
    ok = saveSpinner(images + "/spinner.gif", 24, QColor("#4a4c58")) && ok;
    // Spinners don't go through render: the larger one is drawn at 48 pixels, and its line and
    // margin grow with the size.
    ok = saveSpinner(images + "/spinner@2x.gif", 48, QColor("#4a4c58")) && ok;
    ok = saveSpinner(images + "/white-spinner.gif", 24, Qt::white) && ok;
    ok = saveSpinner(images + "/white-spinner@2x.gif", 48, Qt::white) && ok;

    ok = savePair(appImages, "application-logo", 128, 128, logo) && ok;
    ok = save(render(64, 64, 1, logo), appImages + "/application-icon.ico") && ok;

    const std::vector<Icon> statusIcons = {
        {"status-globe", 16, 16, badge(QColor("#2f9e8f"), globe)},
        {"status-facebook", 16, 16, badge(QColor("#3b5998"), letterF)},
        {"status-twitter", 16, 16, badge(QColor("#1da1f2"), bird)},
        {"status-reddit", 16, 16, badge(QColor("#ff4500"), alien)},
        {"status-youtube", 16, 16, badge(QColor("#ff0000"), play)},
    };
    for (const Icon& icon : statusIcons) ok = savePair(status, icon.name, icon.width, icon.height, icon.draw) && ok;

    ok = saveAlert(audio + "/alert.wav") && ok;
    // Exit code 1 means that some file couldn't be written, 2 that the arguments were wrong.
    return ok ? 0 : 1;
}
