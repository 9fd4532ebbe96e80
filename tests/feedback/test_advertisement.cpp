// The advertisement service against a real server: its launch and interval gates on a set clock, the banner cache, visibility, web-only banners, the formats, sizes, bytes, scans and coding a banner may have and the extra data of its picture that is left undecoded, the locale it reports, destruction while its feed thread and banner fetches still run, and an application that quits while banners decode.
#include "Advertisement.h"
#include "AdvertisementFeed.h"
#include "LaunchStatistics.h"
#include "feed_server.h"
#include "feedback_test_support.h"
#include "hostile_feeds.h"
#include "helper_qprocess.h"
#include "hostile_banners.h"
#include "isolated_home.h"
#include "resident_memory.h"
#include "thread_cpu_time.h"

#include <QBuffer>
#include <QColor>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {

using tralume::test::gif_codes;
using tralume::test::gif_of;
using tralume::test::jpeg_scans;
using tralume::test::little_endian;
using tralume::test::longest_strings_gif;
using tralume::test::progressive_jpeg;
using tralume::test::with_scans;

tralume::test::isolated_home home;

// The service reads the system locale once: it must be set before the application reads it.
struct english_locale {
    english_locale() {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT",
                                 "LC_COLLATE", "LANGUAGE"})
            unsetenv(name);
        setenv("LANG", "en_US.UTF-8", 1);
    }
} locale;

using Feedback::Ad;
using Feedback::Advertisement;

QByteArray png(QSize size = QSize(4, 3)) {
    // One bit a pixel: a picture the size of a screen stays small.
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<uchar>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

QByteArray bigEndian32(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray body = type + data;
    return bigEndian32(data.size()) + body + bigEndian32(crc32(body));
}

// A PNG of one bit a pixel, all black: its rows compress to almost nothing, whatever its size.
QByteArray blackPng(QSize size) {
    const QByteArray header = bigEndian32(size.width()) + bigEndian32(size.height()) + QByteArray("\x01\0\0\0\0", 5);
    const QByteArray rows = QByteArray(1 + (size.width() + 7) / 8, '\0').repeated(size.height());
    // qCompress puts the length in front of a zlib stream.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(rows, 9).mid(4)) +
           pngChunk("IEND", {});
}

// A PNG of 1 x 1 whose `chunks` text chunks of the form `type` ("zTXt" or "iTXt") each inflate
// to `text` bytes, before its picture's data or after it: a megabyte of them holds gigabytes of
// text, which a decoder inflates and keeps with the picture.
QByteArray pngWithText(const char* type, int chunks, int text, bool afterPicture) {
    const QByteArray compressed = qCompress(QByteArray(text, 'a'), 9).mid(4);
    // Keyword, then for zTXt the compression method, for iTXt the compression flag and method,
    // an empty language and an empty translated keyword.
    const QByteArray data = QByteArray(type) == "zTXt" ? QByteArray("Comment\0\0", 9) + compressed
                                                       : QByteArray("Comment\0\1\0\0\0", 12) + compressed;
    const QByteArray texts = pngChunk(type, data).repeated(chunks);
    const QByteArray picture = blackPng(QSize(1, 1));
    const int data_at = picture.indexOf("IDAT") - 4;
    const int end_at = picture.indexOf("IEND") - 4;
    const int at = afterPicture ? end_at : data_at;
    return picture.left(at) + texts + picture.mid(at);
}

// An icon whose directory says it holds a 256 x 256 picture, holding `png`.
QByteArray icon(const QByteArray& png) {
    return QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\0\0\0\0", 4) + little_endian(1, 2) + little_endian(32, 2) +
           little_endian(png.size(), 4) + little_endian(22, 4) + png;
}

// A GIF of a screen of `screen` with one picture at `frame` (the whole screen when empty), every
// pixel of the first colour. Its codes are three bits wide with a clear code before every
// second one, which keeps the decoder's table from growing: no encoder is needed.
QByteArray gif(QSize screen, QRect frame = {}) {
    if (frame.isEmpty()) frame = QRect(QPoint(), screen);
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto code = [&](quint32 value) {
        bits |= value << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) data.append(char(bits & 0xFF));
    };
    for (qint64 pixel = 0, pixels = qint64(frame.width()) * frame.height(); pixel < pixels; pixel += 2) {
        code(4);
        code(0);
        if (pixel + 1 < pixels) code(0);
    }
    code(5);
    if (count > 0) data.append(char(bits & 0xFF));
    QByteArray out = "GIF89a" + little_endian(screen.width(), 2) + little_endian(screen.height(), 2) +
                     QByteArray("\x80\0\0\0\0\0\xFF\xFF\xFF", 9) + '\x2C' + little_endian(frame.x(), 2) +
                     little_endian(frame.y(), 2) + little_endian(frame.width(), 2) + little_endian(frame.height(), 2) +
                     QByteArray("\0\x02", 2);
    for (int at = 0; at < data.size(); at += 255) out += char(qMin(255, data.size() - at)) + data.mid(at, 255);
    return out + QByteArray("\0\x3B", 2);
}

// An SVG of the largest banner's size that draws a group of 100 half-transparent rectangles
// `uses` times: a few bytes a use, and each costs the renderer the whole group.
QByteArray drawing(int uses) {
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                     R"(width="2048" height="1024"><defs><g id="g">)";
    for (int i = 0; i < 100; ++i)
        svg += QStringLiteral(R"(<rect x="%1" y="%2" width="1024" height="512" fill="#%3" opacity="0.5"/>)")
                   .arg(i * 10)
                   .arg(i * 5)
                   .arg(i * 40503 % 0xFFFFFF, 6, 16, QLatin1Char('0'))
                   .toUtf8();
    svg += "</g></defs>";
    for (int i = 0; i < uses; ++i) svg += R"(<use xlink:href="#g"/>)";
    return svg + "</svg>";
}

// `bytes` in a gzip member, as a compressed SVG is.
QByteArray gzip(const QByteArray& bytes) {
    // qCompress gives a zlib stream after the length: its raw deflate data lies between the
    // two bytes of its header and the four of its checksum.
    const QByteArray zlib = qCompress(bytes, 9).mid(4);
    return QByteArray("\x1F\x8B\x08\0\0\0\0\0\0\xFF", 10) + zlib.mid(2, zlib.size() - 6) +
           little_endian(crc32(bytes), 4) + little_endian(bytes.size(), 4);
}

// `bytes` as the blocks of a GIF extension of `label`.
QByteArray gifExtension(char label, const QByteArray& bytes) {
    QByteArray out = QByteArray("\x21", 1) + label;
    for (int at = 0; at < bytes.size(); at += 255) out += char(qMin(255, bytes.size() - at)) + bytes.mid(at, 255);
    return out + '\0';
}

// A JPEG marker segment of `code` holding `bytes`.
QByteArray jpegSegment(uchar code, const QByteArray& bytes) {
    return QByteArray("\xFF", 1) + char(code) + char((bytes.size() + 2) >> 8) + char((bytes.size() + 2) & 0xFF) + bytes;
}

// The picture with its last scan repeated until it is at least `bytes` long.
QByteArray atLeast(const QByteArray& jpeg, int bytes) {
    const int last = jpeg.lastIndexOf("\xFF\xDA");
    const int scan = jpeg.lastIndexOf("\xFF\xD9") - last;
    return with_scans(jpeg, jpeg_scans(jpeg) + (bytes - jpeg.size()) / scan + 1);
}

// A grey JPEG of the largest banner's size in the three scans a progressive encoder may write
// (the brightness, every other coefficient but for its last bit, then that bit), the last
// repeated until it holds `scans`, arithmetic-coded or Huffman-coded; the encoder refuses to
// write the repeats itself. Every coefficient but the brightness is 2: each refinement visits
// all of them, and arithmetic-coded, one that changes none is a dozen bytes.
QByteArray refinedJpeg(bool arithmetic, int scans) {
    const QSize blocks(2048 / DCTSIZE, 1024 / DCTSIZE);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &out, &length);
    info.image_width = JDIMENSION(blocks.width() * DCTSIZE);
    info.image_height = JDIMENSION(blocks.height() * DCTSIZE);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    // Component, first and last coefficient, the bit refined and the bit kept.
    static const jpeg_scan_info script[] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
    info.scan_info = script;
    info.num_scans = 3;
    // The coefficients are written as they are, not computed from pixels.
    jvirt_barray_ptr coefficients = info.mem->request_virt_barray(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, JDIMENSION(blocks.width()), JDIMENSION(blocks.height()), 1);
    info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
    for (int y = 0; y < blocks.height(); ++y) {
        JBLOCKROW row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), coefficients, JDIMENSION(y), 1, TRUE)[0];
        for (int x = 0; x < blocks.width(); ++x) {
            row[x][0] = 0;
            std::fill(row[x] + 1, row[x] + DCTSIZE2, JCOEF(2));
        }
    }
    jpeg_write_coefficients(&info, &coefficients);
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), int(length));
    jpeg_destroy_compress(&info);
    free(out);
    EXPECT_EQ(jpeg_scans(bytes), 3);
    return with_scans(bytes, scans);
}

// A JPEG of a 16 x 16 grey picture, in two parts: its frame header, and what its decoder needs
// after it (its tables, its scan and its end).
struct JpegParts {
    QByteArray frame;
    QByteArray rest;
};

JpegParts greyJpeg() {
    QImage image(16, 16, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    JpegParts parts;
    for (int at = 2; at + 4 <= bytes.size();) {
        const uchar code = uchar(bytes[at + 1]);
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (code == 0xDA) {
            parts.rest += bytes.mid(at);
            break;
        }
        if (code == 0xC0) parts.frame = bytes.mid(at, 2 + length);
        else if (code != 0xE0) parts.rest += bytes.mid(at, 2 + length);
        at += 2 + length;
    }
    EXPECT_EQ(parts.frame.size(), 13);
    return parts;
}

// A fill byte and an empty comment, then `code` and the length of `bytes` with them: a decoder
// that walks the picture meets `code` as a stray byte after the comment, not as a marker.
QByteArray behindAFillByte(uchar code, const QByteArray& bytes) {
    return QByteArray("\xFF\xFF\xFE\0\x02", 5) + char(code) + char((bytes.size() + 2) >> 8) +
           char((bytes.size() + 2) & 0xFF) + bytes;
}

// The 16 x 16 picture whose frame header stands in an application segment behind a fill byte,
// followed by a frame header of `height` and `width` behind another: what a rebuild that keeps
// the fill bytes of the comments it drops decodes.
QByteArray hiddenFrameJpeg(const char* size) {
    const JpegParts grey = greyJpeg();
    return QByteArray("\xFF\xD8\xFF\xFF\xFE\0\x02\xE2\0\x0F", 10) + grey.frame + QByteArray("\xFF\xFF\xFE\0\x02", 5) +
           QByteArray("\xC0\0\x0B\x08", 4) + QByteArray(size, 4) + QByteArray("\x01\x01\x11\0", 4) + grey.rest;
}

// The 16 x 16 picture after a comment, Exif data and a colour profile whose name lacks its
// terminator (which the JPEG reader reads past), each behind a fill byte and an empty comment.
QByteArray splicedSegmentsJpeg() {
    const JpegParts grey = greyJpeg();
    const QByteArray exif = QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 30);
    return QByteArray("\xFF\xD8", 2) + behindAFillByte(0xFE, "Author: a comment") + behindAFillByte(0xE1, exif) +
           behindAFillByte(0xE2, "ICC_PROFILE" + QByteArray(500, 'p')) + grey.frame + grey.rest;
}

// The pixels of a GIF of 64 x 128 whose codes fill the table and go on at its full width, then
// clear it: 3,839 black pixels from single pixels, 2,000 pairs of them from one entry of the
// full table, then 353 white ones.
QByteArray fullTableGif() {
    gif_codes codes(8);
    codes.code(0);
    while (codes.next() < 4096) codes.code(0);
    for (int i = 0; i < 2000; ++i) codes.code(300);
    codes.clear();
    for (int i = 0; i < 353; ++i) codes.code(1);
    return gif_of(QSize(64, 128), codes);
}

// A black GIF of the largest banner's size made of the longest strings its codes can make:
// each new code is the previous string and one pixel more, 1 + 2 + ... + 2047 pixels, and 1,024
// more from the code of that length.
QByteArray longStringsGif() {
    gif_codes codes(8);
    codes.code(0);
    for (int length = 2; length <= 2047; ++length) codes.code(codes.next());
    codes.code(256 + 1024);
    return gif_of(QSize(2048, 1024), codes);
}

// A black GIF of `size` whose codes make `pixels` single pixels.
QByteArray pixelsGif(QSize size, int pixels) {
    gif_codes codes(2);
    for (int i = 0; i < pixels; ++i) {
        if (codes.next() == 4096) codes.clear();
        codes.code(0);
    }
    return gif_of(size, codes);
}

// A black RGBA PNG of the largest banner's size whose one stream of image data holds the
// picture's rows and then `more` zeros, deflated as they come; made once.
QByteArray inflatingPng(qint64 more) {
    const QSize size(2048, 1024);
    const qint64 rows = qint64(size.height()) * (1 + 4 * size.width());
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray compressed;
    std::vector<Bytef> out(1 << 16);
    for (qint64 left = rows + more; left >= 0;) {
        const qint64 take = qMin<qint64>(left, zeros.size());
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), int(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    const QByteArray header = bigEndian32(size.width()) + bigEndian32(size.height()) + QByteArray("\x08\x06\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed) +
           pngChunk("IEND", {});
}

const QByteArray& gigabytePng() {
    static const QByteArray png = inflatingPng(1000ll << 20);
    return png;
}

// A black PNG of one bit a pixel whose rows are stored pass by pass, as Adam7 interlaces them.
QByteArray interlacedPng(QSize size) {
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray rows;
    for (const auto& pass : passes) {
        const int columns = (size.width() - pass[0] + pass[2] - 1) / pass[2];
        const int lines = (size.height() - pass[1] + pass[3] - 1) / pass[3];
        if (columns > 0 && lines > 0) rows += QByteArray(lines * (1 + (columns + 7) / 8), '\0');
    }
    const QByteArray header = bigEndian32(size.width()) + bigEndian32(size.height()) + QByteArray("\x01\0\0\0\x01", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(rows, 9).mid(4)) +
           pngChunk("IEND", {});
}

// The memory check of a step, where the kernel lets the peak be set back.
class memory_check {
public:
    memory_check() : usable_(tralume::test::reset_peak_resident()), resident_(tralume::test::resident_kilobytes()) {}
    // Taken beyond what was held at the start, in kilobytes; nothing where it cannot be told.
    std::optional<long> taken() const {
        if (!usable_) return std::nullopt;
        return tralume::test::peak_resident_kilobytes() - resident_;
    }
    static const char* why_unchecked() {
        return "memory left unchecked: the kernel does not let /proc/self/clear_refs set the peak back";
    }

private:
    bool usable_;
    long resident_;
};

class AdvertisementTest : public ::testing::Test {
protected:
    void SetUp() override {
        tralume::test::set_test_application();
        tralume::test::clear_test_settings();
        setRunCount(3);
        ASSERT_TRUE(folder.isValid());
        write("banner.png", png());
        write("feed.xml", feed(server.url("/banner.png")));
    }
    void TearDown() override {
        services.clear();
        // No feed thread of the services may still run when the next test starts.
        ASSERT_TRUE(QTest::qWaitFor([] { return corvane::advertisement::runningAdvertisementDownloads() == 0; },
                                    60000));
    }
    static void setRunCount(int n) {
        QSettings().setValue(QStringLiteral("Notification/runCount"), n);
        Feedback::detail::forgetRunCount();
    }
    void write(const QString& name, const QByteArray& content) {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The second advertisement's banner is the first's unless given.
    static QByteArray feed(const std::string& banner, const char* firstRate = "1", const std::string& second = {}) {
        return QStringLiteral(R"(<ads>
  <group region="us, gb" locale="EN">
    <app id="tralume" min-version="1.0.0.0">
      <!-- a comment first -->
      <placement>
        <ad id="one" rate="%1"><url>http://one.example.test/</url><text>One</text><bannerurl>%2</bannerurl></ad>
        <ad id="three" rate="3"><url>http://three.example.test/</url><text>Three</text><bannerurl>%3</bannerurl></ad>
      </placement>
    </app>
  </group>
</ads>)")
            .arg(QLatin1String(firstRate), QString::fromStdString(banner).toHtmlEscaped(),
                 QString::fromStdString(second.empty() ? banner : second).toHtmlEscaped())
            .toUtf8();
    }
    // A service whose feed has been read; its clock is `now`.
    Advertisement* ready(const std::string& path = "/feed.xml") {
        services << Advertisement::create(context, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"),
                                          QString::fromStdString(server.url(path)));
        Advertisement* service = services.last().data();
        QSignalSpy initialized(service, &Advertisement::initialized);
        EXPECT_TRUE(initialized.wait(60000));
        service->setClock([this] { return now; });
        return service;
    }
    // Asks at `seconds` past the start; the advertisements that came, once any banner fetch
    // started by the call has ended.
    QList<Ad> ask(Advertisement* service, int seconds, bool ignoring = false) {
        now = start.addSecs(seconds);
        QList<Ad> got;
        auto connection = QObject::connect(service, &Advertisement::retreived, [&](const Ad& ad) { got << ad; });
        if (ignoring)
            service->retreiveIgnoringRestrictions();
        else
            service->retreive();
        EXPECT_TRUE(QTest::qWaitFor([service] { return service->fetchesInFlight() == 0; }, 60000));
        QObject::disconnect(connection);
        return got;
    }

    QTemporaryDir folder;
    tralume::test::feed_server server{folder.path().toStdString()};
    corvane::http::HttpApplicationContext context;
    QList<QSharedPointer<Advertisement>> services;
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-14T12:00:00"), Qt::ISODate);
    QDateTime now = start;
};

TEST_F(AdvertisementTest, DeliversWithTheBannerAndThenFromTheCache) {
    Advertisement* service = ready();
    EXPECT_EQ(Advertisement::instance(), service);
    const QList<Ad> first = ask(service, 0);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].valid);
    EXPECT_TRUE(first[0].id == "one" || first[0].id == "three");
    EXPECT_EQ(first[0].url, QStringLiteral("http://%1.example.test/").arg(first[0].id));
    EXPECT_EQ(first[0].text, first[0].id == "one" ? QStringLiteral("One") : QStringLiteral("Three"));
    ASSERT_FALSE(first[0].banner.isNull());
    EXPECT_EQ(first[0].banner.size(), QSize(4, 3));

    EXPECT_TRUE(ask(service, 30).isEmpty());
    // From the cache, before the call returns: both entries share the banner.
    const QList<Ad> again = ask(service, 31);
    ASSERT_EQ(again.size(), 1);
    EXPECT_FALSE(again[0].banner.isNull());
    EXPECT_EQ(server.count("/banner.png"), 1);
    EXPECT_EQ(server.count("/feed.xml"), 1);

    services.clear();
    EXPECT_EQ(Advertisement::instance(), nullptr);
}

TEST_F(AdvertisementTest, LaunchAndIntervalGates) {
    Advertisement* service = ready();
    setRunCount(2);
    EXPECT_TRUE(ask(service, 0).isEmpty());
    setRunCount(3);
    EXPECT_EQ(ask(service, 0).size(), 1);
    // A clock set back refuses.
    EXPECT_TRUE(ask(service, -100).isEmpty());

    QSignalSpy visibleChanged(service, &Advertisement::visibleChanged);
    service->setVisible(false);
    service->setVisible(false);
    EXPECT_EQ(visibleChanged.count(), 1);
    EXPECT_TRUE(ask(service, 1000).isEmpty());  // hidden needs 10 launches
    setRunCount(10);
    // The refused requests did not move the last request: it is still at 0.
    EXPECT_TRUE(ask(service, 180).isEmpty());
    EXPECT_EQ(ask(service, 181).size(), 1);
    EXPECT_TRUE(ask(service, 361).isEmpty());
    EXPECT_EQ(ask(service, 362).size(), 1);
    service->setVisible(true);
    EXPECT_TRUE(ask(service, 392).isEmpty());
    EXPECT_EQ(ask(service, 393).size(), 1);
}

TEST_F(AdvertisementTest, DisabledServiceFillsTheCacheButDeliversNothing) {
    Advertisement* service = ready();
    QSignalSpy enabledChanged(service, &Advertisement::adEnabledChanged);
    EXPECT_TRUE(service->setProperty("enabled", false));
    EXPECT_EQ(enabledChanged.count(), 1);
    EXPECT_TRUE(ask(service, 0).isEmpty());
    EXPECT_TRUE(ask(service, 0, true).isEmpty());
    EXPECT_EQ(server.count("/banner.png"), 1);
    service->setEnabled(true);
    EXPECT_EQ(ask(service, 100).size(), 1);
    EXPECT_EQ(server.count("/banner.png"), 1);
}

TEST_F(AdvertisementTest, ARequestBeforeTheFeedCountsForTheInterval) {
    services << Advertisement::create(context, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"),
                                      QString::fromStdString(server.url("/hold/feed/feed.xml")));
    Advertisement* service = services.last().data();
    service->setClock([this] { return now; });
    EXPECT_TRUE(ask(service, 0).isEmpty());
    QSignalSpy initialized(service, &Advertisement::initialized);
    server.release("feed");
    ASSERT_TRUE(initialized.wait(60000));
    EXPECT_TRUE(ask(service, 20).isEmpty());
    EXPECT_EQ(ask(service, 31).size(), 1);
}

TEST_F(AdvertisementTest, BannersThatGiveNoAdvertisementOrNoPicture) {
    struct Case {
        const char* what;
        std::string banner;
        int delivered;
        // Empty for none.
        QSize picture;
    };
    const QSize largest(2048, 1024);
    write("empty.png", "");
    write("junk.png", "this is no picture");
    write("largest.png", png(largest));
    write("wide.png", png(QSize(2049, 1)));
    write("high.png", png(QSize(1, 1025)));
    // Each scan costs its decoder a pass over every block of the picture, and a few bytes.
    const QByteArray progressive = progressive_jpeg(QSize(2048, 1024));
    ASSERT_EQ(jpeg_scans(progressive), 10);
    write("progressive.jpg", progressive);
    write("scans100.jpg", with_scans(progressive, 100));
    write("scans101.jpg", with_scans(progressive, 101));
    // Below the bound on a banner's bytes, and the 1.4 MB that held the decoder 16 s, above it.
    write("repeated.jpg", atLeast(progressive, (1 << 20) - 4096));
    write("long.jpg", atLeast(progressive, 1400000));
    write("high.jpg", progressive_jpeg(QSize(16, 1025)));
    // A hundred arithmetic-coded scans in 270 KB that cost their decoder seconds, and the same
    // picture in three scans of Huffman codes.
    write("arithmetic.jpg", refinedJpeg(true, 100));
    write("huffman.jpg", refinedJpeg(false, 3));
    write("small.gif", gif(QSize(64, 32)));
    // Comments, application data, plain text and a graphic control before the picture, a comment
    // after it; past the global colour table of the GIF above.
    const QByteArray extensions = gifExtension('\xFE', QByteArray(1000, 'c')) +
                                  gifExtension('\xFF', "NETSCAPE2.0" + QByteArray("\x03\x01\0\0", 4)) +
                                  gifExtension('\x01', QByteArray(20, 't')) +
                                  gifExtension('\xF9', QByteArray("\0\0\0\0", 4));
    QByteArray annotated = gif(QSize(64, 32)).insert(19, extensions);
    write("annotated.gif", annotated.insert(annotated.size() - 1, gifExtension('\xFE', "after")));
    // A comment, Exif data and a colour profile whose name lacks its terminator, which its
    // decoder reads past, ahead of the frame.
    const QByteArray segments = jpegSegment(0xFE, QByteArray(60000, 'c')) +
                                jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + QByteArray(1000, 'e')) +
                                jpegSegment(0xE2, "ICC_PROFILE" + QByteArray(500, 'p'));
    write("annotated.jpg", QByteArray(progressive).insert(2, segments));
    // Sixteen text chunks, each inflating to 7.9 MB, just below the bound the PNG library sets a
    // chunk itself: their decoder takes seconds and most of a gigabyte for them.
    for (const char* type : {"zTXt", "iTXt"}) {
        write(QStringLiteral("%1-before.png").arg(type), pngWithText(type, 16, 7900000, false));
        write(QStringLiteral("%1-after.png").arg(type), pngWithText(type, 16, 7900000, true));
    }
    // Behind a fill byte before a dropped comment: a frame header far larger than the one the
    // picture's walk finds, and the segments that are dropped.
    write("hidden-frame.jpg", hiddenFrameJpeg("\xFF\xDC\xFF\xDC"));
    write("spliced.jpg", splicedSegmentsJpeg());
    write("longest.gif", longest_strings_gif(QSize(1, 1)));
    write("untrailed.gif", gif(QSize(64, 32)).chopped(1));
    write("gigabyte.png", gigabytePng());
    write("wide.gif", gif(QSize(2049, 1)));
    write("beyond.gif", gif(QSize(64, 32), QRect(32, 0, 64, 32)));
    // What the issue's reader decoded: the renderer draws the group a thousand times (39 s of a
    // processor's time), an icon's directory let a picture of 20000 x 20000 pass (7.5 s, 1.9 GB).
    const QByteArray svg = drawing(1000);
    write("drawing.svg", svg);
    write("drawing.svgz", gzip(svg));
    write("huge.ico", icon(blackPng(QSize(20000, 20000))));
    const std::string endless = "/stream/" + std::to_string(60 << 20);
    const std::string blocks = "/blocks/" + std::to_string(1 << 30);
    const std::string local = QDir(folder.path()).filePath(QStringLiteral("banner.png")).toStdString();
    const Case cases[] = {
        {"a local file is never fetched", "file://" + local, 0, {}},
        {"no banner address", "", 0, {}},
        {"another scheme", "ftp://127.0.0.1/banner.png", 0, {}},
        {"a banner that is not there", server.url("/missing.png"), 0, {}},
        {"an empty banner", server.url("/empty.png"), 1, {}},
        {"bytes that are no picture", server.url("/junk.png"), 1, {}},
        // Refused on the size the picture's header tells, before it is decoded.
        {"the largest banner", server.url("/largest.png"), 1, largest},
        {"a picture wider than any banner", server.url("/wide.png"), 1, {}},
        {"a picture higher than any banner", server.url("/high.png"), 1, {}},
        {"a JPEG higher than any banner", server.url("/high.jpg"), 1, {}},
        {"a GIF", server.url("/small.gif"), 1, QSize(64, 32)},
        {"a GIF wider than any banner", server.url("/wide.gif"), 1, {}},
        {"a GIF with extensions around its picture", server.url("/annotated.gif"), 1, QSize(64, 32)},
        {"a JPEG with comments, Exif data and a colour profile", server.url("/annotated.jpg"), 1, largest},
        // Only the picture's own chunks are decoded: the text is left out, unread.
        {"a PNG of compressed text before its picture", server.url("/zTXt-before.png"), 1, QSize(1, 1)},
        {"a PNG of compressed text after its picture", server.url("/zTXt-after.png"), 1, QSize(1, 1)},
        {"a PNG of international text before its picture", server.url("/iTXt-before.png"), 1, QSize(1, 1)},
        {"a PNG of international text after its picture", server.url("/iTXt-after.png"), 1, QSize(1, 1)},
        {"a GIF whose picture lies beyond its screen", server.url("/beyond.gif"), 1, {}},
        {"a GIF without its trailer", server.url("/untrailed.gif"), 1, QSize(64, 32)},
        // Refused on what its decoder would make of it, before it is decoded.
        {"a JPEG whose frame hides behind a fill byte", server.url("/hidden-frame.jpg"), 1, {}},
        {"a JPEG of segments behind fill bytes", server.url("/spliced.jpg"), 1, QSize(16, 16)},
        {"a GIF whose codes repeat the longest string", server.url("/longest.gif"), 1, {}},
        {"a PNG whose image data inflates a gigabyte past its rows", server.url("/gigabyte.png"), 1, {}},
        // Refused on the scans it holds, or on its length, before it is decoded.
        {"a progressive picture", server.url("/progressive.jpg"), 1, largest},
        {"a picture of as many scans as allowed", server.url("/scans100.jpg"), 1, largest},
        {"a picture of one scan more", server.url("/scans101.jpg"), 1, {}},
        {"a picture of repeated scans below the bound on bytes", server.url("/repeated.jpg"), 1, {}},
        {"a picture of repeated scans above it", server.url("/long.jpg"), 1, {}},
        // Refused on its coding: every scan costs its decoder every block.
        {"an arithmetic-coded picture of as many scans as allowed", server.url("/arithmetic.jpg"), 1, {}},
        {"its first three scans Huffman-coded", server.url("/huffman.jpg"), 1, largest},
        {"a banner that never ends", server.url(endless), 1, {}},
        {"a banner of compressed blocks that decode to nothing", server.url(blocks), 1, {}},
        // Only PNG, JPEG and GIF are decoded, whatever else a reader could make of the bytes.
        {"an SVG", server.url("/drawing.svg"), 1, {}},
        {"a compressed SVG", server.url("/drawing.svgz"), 1, {}},
        {"an icon holding a PNG far larger than its directory says", server.url("/huge.ico"), 1, {}},
    };
    int feeds = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("feed%1.xml").arg(++feeds);
        write(name, feed(c.banner));
        Advertisement* service = ready("/" + name.toStdString());
        // The banner is fetched and decoded away from the GUI thread, which only waits; what it
        // cost every thread is over once it is delivered.
        const auto started = tralume::test::thread_cpu_time();
        const auto processStarted = tralume::test::process_cpu_time();
        const memory_check memory;
        const QList<Ad> got = ask(service, 0);
        EXPECT_LT(tralume::test::thread_cpu_time() - started, tralume::test::feed_hang_bound) << c.what;
        EXPECT_LT(tralume::test::process_cpu_time() - processStarted, tralume::test::feed_hang_bound) << c.what;
        // Beyond the largest banner's picture (8 MB, and as much again for its pixmap), the
        // megabyte of its bytes and their copies.
        if (const std::optional<long> taken = memory.taken()) EXPECT_LT(*taken, 64 * 1024) << c.what;
        else RecordProperty("memory", memory_check::why_unchecked());
        ASSERT_EQ(got.size(), c.delivered) << c.what;
        if (c.delivered) EXPECT_EQ(got[0].banner.isNull() ? QSize() : got[0].banner.size(), c.picture) << c.what;
        // A failed banner is fetched again on the next request; a null picture is cached.
        const int before = static_cast<int>(server.log().size());
        EXPECT_EQ(ask(service, 31).size(), c.delivered) << c.what;
        const int fetched = static_cast<int>(server.log().size()) - before;
        EXPECT_EQ(fetched, c.banner.rfind(server.url("/missing"), 0) == 0 ? 1 : 0) << c.what;
    }
    // The transport stopped reading the endless banner at its bound, far from its end.
    const long long sent = server.streamed(endless);
    EXPECT_GE(sent, 1ll << 20);
    EXPECT_LT(sent, 16ll << 20);
    // And the blocks at four times that, counted as they came.
    const long long blocksSent = server.streamed(blocks);
    EXPECT_GE(blocksSent, 4ll << 20);
    EXPECT_LT(blocksSent, 16ll << 20);
}

// A banner's decode on its own: what each hostile picture, and each lawful one near it, gives,
// what it costs the decoding thread, and that nothing of a dropped segment reaches the picture.
TEST(BannerDecode, PicturesCostWhatTheyShow) {
    struct Case {
        const char* what;
        QByteArray bytes;
        // Empty for none.
        QSize picture;
        // Pixels as x, y and colour.
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const Case cases[] = {
        // The decoder would make 65500 x 65500 of it (4 GB, seconds).
        {"a frame header of 65500 x 65500 behind a fill byte", hiddenFrameJpeg("\xFF\xDC\xFF\xDC"), {}, {}},
        {"a frame header of 32732 x 32732 behind a fill byte", hiddenFrameJpeg("\x7F\xDC\x7F\xDC"), QSize(16, 16), {}},
        {"a comment, Exif data and a colour profile behind fill bytes", splicedSegmentsJpeg(), QSize(16, 16), {}},
        // Seconds of a hundred arithmetic-coded scans that each refine every coefficient.
        {"an arithmetic-coded picture of as many scans as allowed", refinedJpeg(true, 100), {}, {}},
        {"an arithmetic-coded picture of three scans", refinedJpeg(true, 3), {}, {}},
        {"its first three scans Huffman-coded", refinedJpeg(false, 3), QSize(2048, 1024), {}},
        // Billions of pixels from a megabyte.
        {"a GIF of one pixel whose codes repeat the longest string", longest_strings_gif(QSize(1, 1)), {}, {}},
        {"a GIF of the largest banner whose codes repeat the longest string", longest_strings_gif(QSize(2048, 1024)), {}, {}},
        {"a GIF whose codes make one pixel more than its frame", pixelsGif(QSize(64, 32), 64 * 32 + 1), {}, {}},
        {"a GIF whose codes make its frame", pixelsGif(QSize(64, 32), 64 * 32), QSize(64, 32), {{QPoint(63, 31), black}}},
        {"a GIF whose codes fill the table, go on at its full width and clear it", fullTableGif(), QSize(64, 128),
         {{QPoint(0, 0), black}, {QPoint(30, 122), black}, {QPoint(31, 122), white}, {QPoint(63, 127), white}}},
        {"a GIF of the largest banner made of the longest strings", longStringsGif(), QSize(2048, 1024),
         {{QPoint(0, 0), black}, {QPoint(2047, 1023), black}}},
        {"a GIF without its trailer", gif(QSize(64, 32)).chopped(1), QSize(64, 32), {{QPoint(0, 0), black}}},
        // A gigabyte of image data from a megabyte.
        {"a PNG whose image data inflates a gigabyte past its rows", gigabytePng(), {}, {}},
        {"a PNG whose image data inflates a little past its rows", inflatingPng(100), QSize(2048, 1024), {}},
        {"an interlaced PNG of the largest banner", interlacedPng(QSize(2048, 1024)), QSize(2048, 1024), {}},
        {"an interlaced PNG of an odd size", interlacedPng(QSize(2047, 1023)), QSize(2047, 1023), {}},
    };
    bool memoryNoted = false;
    for (const Case& c : cases) {
        const memory_check memory;
        const auto started = tralume::test::thread_cpu_time();
        const QImage image = Feedback::detail::decodeBanner(c.bytes);
        // Far below the seconds these cost before they were bounded, far above what they take.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(tralume::test::thread_cpu_time() - started);
        EXPECT_LT(spent.count(), 500) << c.what << ": milliseconds of the decoding thread";
        if (const std::optional<long> taken = memory.taken()) {
            EXPECT_LT(*taken, 64 * 1024) << c.what;
        } else if (!memoryNoted) {
            memoryNoted = true;
            std::cout << memory_check::why_unchecked() << std::endl;
            RecordProperty("memory", memory_check::why_unchecked());
        }
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.picture) << c.what;
        EXPECT_TRUE(image.textKeys().isEmpty()) << c.what;
        EXPECT_FALSE(image.colorSpace().isValid()) << c.what;
        for (const auto& [at, colour] : c.pixels)
            if (!image.isNull()) EXPECT_EQ(QColor(image.pixel(at)), QColor(colour)) << c.what << " at " << at.x() << ", " << at.y();
    }
}

TEST_F(AdvertisementTest, ARateOfMinusOneIsNeverChosen) {
    write("minus.xml", feed(server.url("/banner.png"), "-1"));
    Advertisement* service = ready("/minus.xml");
    for (int i = 0; i < 50; ++i) {
        const QList<Ad> got = ask(service, 0, true);
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].id, QStringLiteral("three"));
    }
}

TEST_F(AdvertisementTest, LocaleNames) {
    using Pair = QPair<QString, QString>;
    EXPECT_EQ(Advertisement::splitLocaleName(QStringLiteral("pt_BR")), Pair("pt", "BR"));
    EXPECT_EQ(Advertisement::splitLocaleName(QStringLiteral("C")), Pair("C", ""));
    EXPECT_EQ(Advertisement::splitLocaleName(QStringLiteral("en_US")), Pair("en", "US"));
    EXPECT_EQ(Advertisement::splitLocaleName(QStringLiteral("_")), Pair("", ""));
}

TEST_F(AdvertisementTest, WithoutAFeedAddressNothingRuns) {
    services << Advertisement::create(context, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"), QString());
    EXPECT_EQ(corvane::advertisement::runningAdvertisementDownloads(), 0u);
    EXPECT_TRUE(ask(services.last().data(), 0).isEmpty());
    EXPECT_TRUE(server.log().empty());
}

// An application that quits while banners are queued and one decodes ends as an ordinary
// program does, whenever the quit comes: no decode begins once it is ending, none is left
// running past its end, and no fetch ends on a thread that outlives it.
TEST_F(AdvertisementTest, AnApplicationQuittingWhileBannersDecodeEndsNormally) {
    // The costliest banners admitted, each decoded over a hundred passes, and banners whose
    // server holds them until the end: their requests end only when the service stops them.
    write("costly.jpg", with_scans(progressive_jpeg(QSize(2048, 1024)), 100));
    write("costly.xml", feed(server.url("/costly.jpg"), "3", server.url("/hold/banner/costly.jpg")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    const QString feedUrl = QString::fromStdString(server.url("/costly.xml"));
    for (int run = 0; run < 30; ++run) {
        const int quitAfter = 50 + run * 167 % 501;
        tralume::test::helper_qprocess helper;
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(FEEDBACK_ADVERTISEMENT_HELPER),
                     {feedUrl, QStringLiteral("6"), QString::number(quitAfter)});
        ASSERT_TRUE(helper.waitForFinished(tralume::test::helper_wait_ms)) << run;
        const QByteArray errors = helper.readAllStandardError();
        EXPECT_EQ(helper.readAllStandardOutput().count("asked"), 1) << run;
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << "quit after " << quitAfter << " ms: "
                                                             << errors.toStdString();
        EXPECT_EQ(helper.exitCode(), 0) << "quit after " << quitAfter << " ms: " << errors.toStdString();
    }
    EXPECT_GE(server.count("/costly.jpg"), 1);
    EXPECT_GE(server.count("/hold/banner/costly.jpg"), 1);
    server.release("banner");
}

// Once the application is told to quit nothing more is decoded: of the costly banners queued
// behind a decode then, none (the end would wait for each; one may begin before the quit is
// taken), and not one whose fetch completes after the event loop has ended (a whole decode
// after the program's loop is over).
TEST_F(AdvertisementTest, NothingIsDecodedOnceTheLoopHasEnded) {
    write("costly.jpg", with_scans(progressive_jpeg(QSize(2048, 1024)), 100));
    write("costly.xml", feed(server.url("/costly.jpg")));
    write("late.xml", feed(server.url("/hold/late/costly.jpg")));
    struct Case {
        const char* what;
        std::string feed;
        QStringList arguments;
        int most;
    };
    const Case cases[] = {
        {"six banners queued behind a decode when the loop ends", "/costly.xml", {"6", "decoding"}, 1},
        {"a banner whose fetch completes after the loop ended", "/late.xml",
         {"1", "0", QString::fromStdString(server.url("/release/late"))}, 0},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    for (const Case& c : cases) {
        tralume::test::helper_qprocess helper;
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(FEEDBACK_ADVERTISEMENT_HELPER),
                     QStringList{QString::fromStdString(server.url(c.feed))} + c.arguments);
        ASSERT_TRUE(helper.waitForFinished(tralume::test::helper_wait_ms)) << c.what;
        const QByteArray errors = helper.readAllStandardError();
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << c.what << ": " << errors.toStdString();
        EXPECT_EQ(helper.exitCode(), 0) << c.what << ": " << errors.toStdString();
        const QByteArray output = helper.readAllStandardOutput();
        const QByteArray prefix = "decodes after the quit: ";
        const int at = output.indexOf(prefix);
        ASSERT_GE(at, 0) << c.what << ": " << output.toStdString();
        EXPECT_LE(output.mid(at + prefix.size()).split('\n').first().toInt(), c.most) << c.what;
    }
    EXPECT_EQ(server.count("/hold/late/costly.jpg"), 1);
}

// The service's end never waits for a banner or its feed: destroyed with its context while the
// server still holds its feed and two banner requests, it ends the requests before the server
// answers them, and the feed's thread with it; nothing is delivered.
TEST_F(AdvertisementTest, DestroyedWithItsContextWhileFeedAndBannerStillRun) {
    auto shared = std::make_unique<corvane::http::HttpApplicationContext>();
    write("held.xml", feed(server.url("/hold/banner/banner.png")));
    tralume::test::app_call_counter calls;
    auto withBanner = Advertisement::create(*shared, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"),
                                            QString::fromStdString(server.url("/held.xml")));
    QSignalSpy initialized(withBanner.data(), &Advertisement::initialized);
    ASSERT_TRUE(initialized.wait(60000));
    const int handedOver = calls.count();
    QSignalSpy retreived(withBanner.data(), &Advertisement::retreived);
    withBanner->retreiveIgnoringRestrictions();
    withBanner->retreiveIgnoringRestrictions();
    EXPECT_EQ(withBanner->fetchesInFlight(), 2);
    auto waiting = Advertisement::create(*shared, QStringLiteral("tralume"), QStringLiteral("3.0.1.936"),
                                         QString::fromStdString(server.url("/hold/feed/feed.xml")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.count("/hold/banner/banner.png") == 2 && server.count("/hold/feed/feed.xml") == 1; },
        60000));
    EXPECT_EQ(corvane::advertisement::runningAdvertisementDownloads(), 1u);
    withBanner.clear();
    waiting.clear();
    // The feed's thread held a copy of the context, and with it the I/O thread, for as long as
    // its server pleased: it has ended with its service.
    EXPECT_EQ(corvane::advertisement::runningAdvertisementDownloads(), 0u);
    shared.reset();
    // Each banner request hands its end over to the application object while the server still
    // holds it, and the stopped feed its failure: long before any time bound ends them.
    EXPECT_TRUE(calls.wait_for(handedOver + 3));
    server.release("feed");
    server.release("banner");
    EXPECT_EQ(server.count("/hold/banner/banner.png"), 2);
    EXPECT_EQ(retreived.count(), 0);
}

}  // namespace
