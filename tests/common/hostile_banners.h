#pragma once
// Advertisement banners made by the tests themselves: a progressive JPEG of many scans (the
// costliest picture a banner may be) and a GIF whose codes make billions of pixels, with the
// parts they are built from. Header-only; needs Qt's Gui module.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtGlobal>

namespace tralume::test {

inline QByteArray little_endian(quint32 value, int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) bytes.append(char(value >> (8 * i)));
    return bytes;
}

// A progressive JPEG of a flat picture: its encoder writes ten scans, the last a refinement of
// every block's brightness, a few bytes long; empty when it cannot be written.
inline QByteArray progressive_jpeg(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    return writer.write(image) ? bytes : QByteArray();
}

// Starts of scans; no other marker segment of a flat picture's header holds those two bytes.
inline int jpeg_scans(const QByteArray& jpeg) { return jpeg.count("\xFF\xDA"); }

// The picture with its last scan repeated until it holds `total` scans: each costs its decoder
// a pass over every block of the picture, and a few bytes.
inline QByteArray with_scans(const QByteArray& jpeg, int total) {
    const int last = jpeg.lastIndexOf("\xFF\xDA");
    const int end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + jpeg.mid(last, end - last).repeated(total - jpeg_scans(jpeg)) + jpeg.mid(end);
}

// The codes of a GIF picture's data at the width its decoder reads them: one bit more than the
// minimum code size, growing as the codes fill the table, back after a clear.
class gif_codes {
public:
    explicit gif_codes(int minimum) : minimum_(minimum), width_(minimum + 1) { clear(); }
    void clear() {
        put(1 << minimum_);
        width_ = minimum_ + 1;
        next_ = (1 << minimum_) + 2;
        first_ = true;
    }
    // Every code but the first after a clear makes a table entry.
    void code(int value) {
        put(value);
        if (first_) {
            first_ = false;
        } else if (next_ < 4096 && ++next_ == (1 << width_) && width_ < 12) {
            ++width_;
        }
    }
    int next() const { return next_; }
    int bytes() const { return data_.size(); }
    // The minimum code size and the data blocks, after an end code.
    QByteArray image() {
        put((1 << minimum_) + 1);
        QByteArray data = data_;
        if (count_ > 0) data.append(char(bits_ & 0xFF));
        QByteArray out(1, char(minimum_));
        for (int at = 0; at < data.size(); at += 255) out += char(qMin(255, data.size() - at)) + data.mid(at, 255);
        return out + '\0';
    }

private:
    void put(int value) {
        bits_ |= quint64(value) << count_;
        for (count_ += width_; count_ >= 8; count_ -= 8, bits_ >>= 8) data_.append(char(bits_ & 0xFF));
    }
    int minimum_;
    int width_;
    int next_ = 0;
    bool first_ = true;
    quint64 bits_ = 0;
    int count_ = 0;
    QByteArray data_;
};

// A GIF of one frame of `size`, black and white, of `codes`.
inline QByteArray gif_of(QSize size, gif_codes& codes) {
    return "GIF89a" + little_endian(size.width(), 2) + little_endian(size.height(), 2) +
           QByteArray("\x80\0\0\0\0\0\xFF\xFF\xFF\x2C\0\0\0\0", 14) + little_endian(size.width(), 2) +
           little_endian(size.height(), 2) + '\0' + codes.image() + '\x3B';
}

// A megabyte of codes that build the longest string the table holds and then repeat it, each
// 3,839 black pixels, in a frame of `size`: its decoder walks every pixel of every string.
inline QByteArray longest_strings_gif(QSize size) {
    gif_codes codes(8);
    codes.code(0);
    while (codes.next() < 4096) codes.code(codes.next());
    while (codes.bytes() < 1000000) codes.code(4095);
    return gif_of(size, codes);
}

}  // namespace tralume::test
