#include "Advertisement.h"

#include "AdvertisementFeed.h"
#include "ApplicationPost.h"
#include "FeedGate.h"
#include "HttpDownloaderHelper.h"
#include "HttpUrl.h"
#include "KrInterface.h"
#include "LaunchStatistics.h"
#include "base/Platform.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>

#include <boost/beast/http/error.hpp>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Feedback {
namespace {

using Instance = corvane::advertisement::instance;
using Provider = corvane::advertisement::provider;
using corvane::http::HttpApplicationContext;
using corvane::http::HttpDownloaderHelperAsync;

QWeakPointer<Advertisement> globalInstance;

// The largest banner taken: the window shows a banner at its own size, and the window is 550
// pixels wide at the start.
constexpr int kBannerWidth = 2048;
constexpr int kBannerHeight = 1024;
// A banner is tens of kilobytes; a megabyte is more than any picture of the largest banner
// size needs in a format made for the web. What a decoder does grows with the bytes it is given
// (a JPEG that repeats one scan costs a full pass over the picture per scan, and a few bytes
// make a scan): the transport stops reading past this bound, and the banner is then none.
constexpr std::uint64_t kMaxBannerBytes = 1 << 20;
// Ten times the scans an encoder writes for a progressive JPEG (libjpeg writes 10 for a colour
// picture), far below the hundreds of thousands that a megabyte of repeated scans holds.
constexpr int kMaxBannerScans = 100;
// How long the service's end waits for its stopped banner requests to end on the I/O thread,
// which takes them at its next turn.
constexpr std::chrono::seconds kFetchEndWait{2};

bool isMarker(uchar code) { return code != 0x00 && code != 0xFF && !(code >= 0xD0 && code <= 0xD7); }

int bigEndian16(const uchar* at) { return (at[0] << 8) | at[1]; }
int littleEndian16(const uchar* at) { return at[0] | (at[1] << 8); }
// A dimension past what a QSize holds is as refused as one just past the bound.
int bigEndian32(const uchar* at) {
    const quint32 value = (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | at[3];
    return value > quint32(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

// The position of the next marker from `from` on, as a decoder finds it: a 0xFF followed by
// neither a stuffed 0x00, another 0xFF (which makes the first a fill byte) nor a restart marker;
// -1 when there is none whose segment length's two bytes follow before the end.
int nextJpegMarker(const uchar* bytes, int size, int from) {
    while (from + 1 < size && !(bytes[from] == 0xFF && isMarker(bytes[from + 1]))) ++from;
    return from + 3 < size ? from : -1;
}

// Visits the marker segments of a JPEG picture as a decoder meets them: from its start, the
// marker segments skipped by their length, and after each start of scan its entropy-coded data
// up to the next marker, until the end of the picture or until `visit` answers false. `visit`
// is given each marker's code and the position of its segment's length, whose two bytes are
// there.
template <typename Visit>
void walkJpeg(const QByteArray& data, Visit visit) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (int at = 2;;) {  // after the start of the picture
        const int marker = nextJpegMarker(bytes, data.size(), at);
        if (marker < 0) return;
        const uchar code = bytes[marker + 1];
        at = marker + 2;
        if (code == 0xD9) return;                    // the end of the picture
        if (code == 0x01 || code == 0xD8) continue;  // markers without a length
        if (!visit(code, at)) return;
        at += bigEndian16(bytes + at);
    }
}

// The scans of a JPEG picture, counted up to `bound` + 1.
int jpegScans(const QByteArray& data, int bound) {
    int scans = 0;
    walkJpeg(data, [&](uchar code, int) { return code != 0xDA || ++scans <= bound; });
    return scans;
}

// Whether a frame of a JPEG picture is arithmetic-coded (start of frame 0xC9 to 0xCB or 0xCD to
// 0xCF): its decoder then visits every coefficient of the picture in each refinement scan, and
// a scan that changes none of them is a dozen bytes, so that the bound on scans still admits
// seconds of decoding. No banner needs that coding.
bool jpegArithmetic(const QByteArray& data) {
    bool arithmetic = false;
    walkJpeg(data, [&](uchar code, int) {
        arithmetic = (code >= 0xC9 && code <= 0xCB) || (code >= 0xCD && code <= 0xCF);
        return !arithmetic;
    });
    return arithmetic;
}

// The size in the first frame header of a JPEG picture, which is the one its decoder makes;
// empty when a scan or the end comes first.
QSize jpegSize(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    QSize size;
    walkJpeg(data, [&](uchar code, int at) {
        if (code == 0xDA) return false;
        // Start of frame: 0xC0 to 0xCF, but for the tables 0xC4 and 0xCC and the reserved 0xC8.
        if (code < 0xC0 || code > 0xCF || code == 0xC4 || code == 0xC8 || code == 0xCC) return true;
        // Length, precision, then the height and the width.
        if (at + 7 <= data.size()) size = QSize(bigEndian16(bytes + at + 5), bigEndian16(bytes + at + 3));
        return false;
    });
    return size;
}

// Application segments but JFIF's and Adobe's (which tell the decoder the colour transform),
// and comments: the decoder keeps comments, Exif data and colour profiles with the picture, and
// nothing of them is shown.
bool droppedJpegSegment(uchar code) { return (code >= 0xE1 && code <= 0xED) || code == 0xEF || code == 0xFE; }

// A JPEG picture written anew from the segments walkJpeg tells, less the dropped ones: each
// marker and segment kept, and a scan's entropy-coded data, without the fill bytes before a
// marker and the stray bytes between segments. Nothing of what stood around a dropped segment is
// kept, so nothing there joins what follows it into a marker. Empty for a segment that runs
// past the bytes or is shorter than its own length.
QByteArray jpegPicture(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int size = data.size();
    QByteArray picture("\xFF\xD8", 2);
    picture.reserve(size);
    int scanData = -1;  // where the entropy-coded data of the last scan kept begins
    const auto keepScanData = [&](int to) {
        if (scanData < 0) return;
        while (to > scanData && bytes[to - 1] == 0xFF) --to;
        picture.append(data.constData() + scanData, to - scanData);
        scanData = -1;
    };
    for (int at = 2;;) {
        const int marker = nextJpegMarker(bytes, size, at);
        if (marker < 0) {
            // What is left after the last scan goes to the decoder as it would have.
            keepScanData(size);
            return picture;
        }
        keepScanData(marker);
        const uchar code = bytes[marker + 1];
        at = marker + 2;
        if (code == 0xD9 || code == 0x01 || code == 0xD8) {
            picture.append('\xFF').append(char(code));
            if (code == 0xD9) return picture;
            continue;
        }
        const int length = bigEndian16(bytes + at);
        if (length < 2 || length > size - at) return {};
        if (!droppedJpegSegment(code)) {
            picture.append('\xFF').append(char(code)).append(data.constData() + at, length);
            if (code == 0xDA) scanData = at + length;
        }
        at += length;
    }
}

// The chunks a PNG decoder needs for the picture and nothing else: text, compressed or not and
// before or after the picture's data, colour profiles and every other ancillary chunk are what
// its decoder inflates or keeps with the picture without a bound (a megabyte of compressed text
// inflates to gigabytes). Empty for chunks that run past the bytes, a first chunk other than the
// header or no end chunk. The chunks kept are copied whole, checksums and all.
QByteArray pngPicture(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    QByteArray picture = data.left(8);
    picture.reserve(data.size());
    for (int at = 8; data.size() - at >= 12;) {
        const quint32 length = (quint32(bytes[at]) << 24) | (quint32(bytes[at + 1]) << 16) |
                               (quint32(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length > quint32(data.size() - at - 12)) return {};
        const QByteArray type = QByteArray::fromRawData(data.constData() + at + 4, 4);
        if (at == 8 && type != "IHDR") return {};
        const int chunk = 12 + int(length);
        if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND")
            picture.append(data.constData() + at, chunk);
        if (type == "IEND") return picture;
        at += chunk;
    }
    return {};
}

// The largest code of a GIF picture's data, and so the size of its decoder's table.
constexpr int kGifCodes = 1 << 12;

// Whether the LZW codes of a GIF picture's data blocks (from their first block's length on)
// make no more pixels than `pixels` as its decoder expands them, with a first code after each
// clear that is a colour and no code past the next free entry, as every encoder writes them.
// The decoder walks each code's whole string: a megabyte of codes that each repeat the longest
// string makes billions of pixels, whatever the frame. Only the strings' lengths are followed,
// as the decoder builds its table (its code size grows with it, and a full table stays as it is
// until a clear); no code after an end code is read, as the decoder reads none.
bool gifCodesFit(const uchar* blocks, int size, int minimumCodeSize, qint64 pixels) {
    if (minimumCodeSize >= 12) return false;
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    int codeSize = 0, next = 0, limit = 0;
    const auto reset = [&] {
        codeSize = minimumCodeSize + 1;
        next = clear + 2;
        limit = 2 * clear;
    };
    reset();
    std::vector<int> lengths(kGifCodes, 1);
    bool first = true;
    int previous = 0;
    qint64 made = 0;
    quint32 bits = 0;
    int count = 0;
    for (int at = 0; at < size && blocks[at] != 0; at += blocks[at] + 1) {
        for (int i = at + 1; i <= at + blocks[at] && i < size; ++i) {
            bits |= quint32(blocks[i]) << count;
            for (count += 8; count >= codeSize;) {
                const int code = int(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                count -= codeSize;
                if (code == clear) {
                    reset();
                    first = true;
                    continue;
                }
                if (code == end) return true;
                if (first) {
                    if (code > clear) return false;
                    made += 1;
                    first = false;
                } else {
                    if (code > next) return false;
                    // The code's string, or the previous one and its first pixel again.
                    made += code < next ? lengths[code] : lengths[previous] + 1;
                    if (next < kGifCodes) {
                        lengths[next] = lengths[previous] + 1;
                        if (++next >= limit && limit < kGifCodes) {
                            limit *= 2;
                            ++codeSize;
                        }
                    }
                }
                if (made > pixels) return false;
                previous = code;
            }
        }
    }
    return true;
}

// The logical screen of a GIF picture, which is the size its decoder makes, and a GIF of that
// screen with only its first image, the only one the decoder reads, and the graphic control
// that goes with it: comments, application data and plain text are left out. Nothing when the
// image does not lie within the screen, its codes make more pixels than it holds (see
// gifCodesFit), or the blocks run past the bytes; the trailer after the image is written anew,
// so a file that lacks only its trailer is taken, as its decoder takes it.
struct GifPicture {
    QSize size;
    QByteArray bytes;
};

GifPicture gifPicture(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int size = data.size();
    const QSize screen(littleEndian16(bytes + 6), littleEndian16(bytes + 8));
    const uchar flags = bytes[10];
    int at = 13;
    if (flags & 0x80) at += 3 << ((flags & 0x07) + 1);  // the global colour table
    // Past sub-blocks up to the empty one; -1 when they run past the bytes.
    const auto skipBlocks = [&](int from) {
        while (from < size && bytes[from] != 0) from += bytes[from] + 1;
        return from < size ? from + 1 : -1;
    };
    QByteArray control;
    while (at < size) {
        if (bytes[at] == 0x21 && at + 1 < size) {
            // An extension: its label, then blocks up to an empty one.
            const int start = at;
            at = skipBlocks(at + 2);
            if (at < 0) return {};
            if (bytes[start + 1] == 0xF9) control = data.mid(start, at - start);
        } else if (bytes[at] == 0x2C && at + 10 <= size) {
            const int left = littleEndian16(bytes + at + 1), top = littleEndian16(bytes + at + 3);
            const int width = littleEndian16(bytes + at + 5), height = littleEndian16(bytes + at + 7);
            if (left + width > screen.width() || top + height > screen.height()) return {};
            const int start = at;
            const uchar imageFlags = bytes[at + 9];
            at += 10;
            if (imageFlags & 0x80) at += 3 << ((imageFlags & 0x07) + 1);  // its own colour table
            if (at >= size) return {};
            // The code size, then the picture's data.
            const int codes = at + 1;
            at = skipBlocks(codes);
            if (at < 0 || !gifCodesFit(bytes + codes, at - codes, bytes[codes - 1], qint64(width) * height)) return {};
            return {screen, data.left(13 + ((flags & 0x80) ? 3 << ((flags & 0x07) + 1) : 0)) + control +
                                data.mid(start, at - start) + '\x3B'};
        } else {
            return {};  // the trailer, or no GIF block at all
        }
    }
    return {};
}

bool fitsBanner(const QSize& size) {
    return !size.isEmpty() && size.width() <= kBannerWidth && size.height() <= kBannerHeight;
}

// The bytes a PNG's image data inflates to: every row of the picture, or of each of the seven
// passes of an interlaced one, with its filter byte in front; -1 for a header that no decoder
// takes (which the decoder then refuses).
qint64 pngRawBytes(const QSize& size, int depth, int colourType, int interlace) {
    int channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // red, green, blue
    case 3: channels = 1; break;  // a palette's index
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // red, green, blue and alpha
    default: return -1;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return -1;
    const qint64 bits = qint64(depth) * channels;
    const auto rows = [&](qint64 columns, qint64 lines) { return columns > 0 && lines > 0 ? lines * (1 + (columns * bits + 7) / 8) : 0; };
    if (interlace == 0) return rows(size.width(), size.height());
    if (interlace != 1) return -1;
    // Adam7: each pass's first column and row, and its steps.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& pass : passes)
        total += rows((size.width() - pass[0] + pass[2] - 1) / pass[2], (size.height() - pass[1] + pass[3] - 1) / pass[3]);
    return total;
}

// What a PNG's image data may inflate to beyond its rows: an encoder writes none, and a decoder
// takes a few bytes more with a warning.
constexpr qint64 kPngDataSlack = 4096;

// Whether the image data of a PNG (its IDAT chunks, one stream) ends within `bound` bytes
// inflated. Its decoder reads the stream to its end after the last row, however far that is:
// a megabyte of it inflates to a gigabyte. What is inflated here is counted and let go.
bool pngDataEndsWithin(const QByteArray& picture, qint64 bound) {
    if (bound < 0) return false;
    const auto* bytes = reinterpret_cast<const uchar*>(picture.constData());
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<Bytef> out(1 << 16);
    qint64 made = 0;
    int status = Z_OK;
    // The chunks were checked whole by pngPicture.
    for (int at = 8; at + 12 <= picture.size() && status == Z_OK && made <= bound;) {
        const int length = bigEndian32(bytes + at);
        if (QByteArray::fromRawData(picture.constData() + at + 4, 4) == "IDAT") {
            stream.next_in = const_cast<Bytef*>(bytes + at + 8);
            stream.avail_in = uInt(length);
            // Until the chunk's bytes are all taken and their output is out.
            do {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                status = inflate(&stream, Z_NO_FLUSH);
                made += qint64(out.size() - stream.avail_out);
            } while (status == Z_OK && stream.avail_out == 0 && made <= bound);
            if (status == Z_BUF_ERROR) status = Z_OK;  // an empty chunk: the stream goes on in the next
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && made <= bound;
}

// What a banner's decoder is given: the format its bytes are in, known by their signature, the
// size of the picture that format's decoder makes, read from their header, and the bytes of the
// picture alone; no format for anything but PNG, JPEG and GIF (an SVG, compressed or not, or an
// icon holding a picture of any size cost what their content says, and no header tells it), or
// for one whose blocks do not add up.
struct BannerPicture {
    QByteArray format;
    QSize size;
    QByteArray bytes;
};

BannerPicture bannerPicture(const QByteArray& data) {
    static const QByteArray png("\x89PNG\r\n\x1A\n", 8);
    if (data.startsWith(png)) {
        const QByteArray picture = pngPicture(data);
        // The header is the first chunk: its fields follow its length and type.
        if (picture.isEmpty() || bigEndian32(reinterpret_cast<const uchar*>(picture.constData()) + 8) != 13)
            return {};
        const auto* header = reinterpret_cast<const uchar*>(picture.constData()) + 16;
        const QSize size(bigEndian32(header), bigEndian32(header + 4));
        // Inflated only once the size is known to be a banner's, and then no further than the
        // rows of such a picture.
        if (!fitsBanner(size) ||
            !pngDataEndsWithin(picture, pngRawBytes(size, header[8], header[9], header[12]) + kPngDataSlack))
            return {};
        return {"png", size, picture};
    }
    if (data.startsWith("\xFF\xD8\xFF")) {
        // The decoder reads the bytes written anew: walked once more they must give themselves
        // again, so none of the dropped segments is left in them, and hold the frame the
        // original's walk found. Sizes and scans are read from them.
        const QByteArray picture = jpegPicture(data);
        const QSize size = jpegSize(picture);
        if (picture.isEmpty() || jpegPicture(picture) != picture || size != jpegSize(data)) return {};
        return {"jpeg", size, picture};
    }
    if ((data.startsWith("GIF87a") || data.startsWith("GIF89a")) && data.size() >= 13) {
        GifPicture picture = gifPicture(data);
        if (picture.bytes.isEmpty()) return {};
        return {"gif", picture.size, std::move(picture.bytes)};
    }
    return {};
}

// The bytes a banner's decoder reads, which give nothing more once `cut` is set: a decode that
// the end does not wait for ends at its next read. Read in chunks, as from a file: the decoders
// read a buffer's bytes all at once, past any cut.
class BannerBytes final : public QIODevice {
public:
    BannerBytes(const QByteArray& bytes, const std::atomic<bool>* cut) : bytes(bytes), cut(cut) {}
    qint64 size() const override { return bytes.size(); }

protected:
    qint64 readData(char* data, qint64 most) override {
        if (cut && cut->load()) return -1;
        const qint64 count = qBound<qint64>(0, bytes.size() - pos(), most);
        std::memcpy(data, bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& bytes;
    const std::atomic<bool>* const cut;
};

// Keeps the image plugins loaded so far in the process until it ends: a decode that the end did
// not wait for may still run in one while the process's exit lets the plugins' loader go. A
// plugin no longer loaded is left so.
void keepImagePluginsLoaded() {
    std::vector<std::string> plugins;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &plugins);
    // Opened once more and never closed: no unloading reaches them.
    for (const std::string& plugin : plugins) (void)dlopen(plugin.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// The banner's picture; null for bytes that are no PNG, JPEG or GIF, a picture larger than any
// banner (by the size its header tells), a PNG whose image data inflates past its rows, a GIF
// whose codes make more pixels than its frame or a JPEG of more scans than any encoder writes
// or of arithmetic codes, which are refused before they are decoded. Only the picture's own
// data is decoded, and it reads nothing more once `cut` is set.
QImage decodeBanner(const std::string& bytes, const std::atomic<bool>* cut) {
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    const BannerPicture picture = bannerPicture(data);
    if (picture.format.isEmpty() || !fitsBanner(picture.size)) return {};
    if (picture.format == "jpeg" &&
        (jpegArithmetic(picture.bytes) || jpegScans(picture.bytes, kMaxBannerScans) > kMaxBannerScans))
        return {};
    BannerBytes device(picture.bytes, cut);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    // Only the decoder of that format reads the bytes: none is chosen by their content.
    QImageReader reader(&device, picture.format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return {};
    keepImagePluginsLoaded();
    const QImage image = reader.read();
    // The picture as made, not only as its header told it.
    return fitsBanner(image.size()) ? image : QImage();
}

// How long the application's end waits for a banner's decode that is running: what decodeBanner
// admits decodes within it, and the decode reads nothing more once the end has begun.
constexpr std::chrono::seconds kDecodeEndWait{1};

// Decodes banners one after the other on a thread of its own that nobody joins, so that the
// program's end never waits for more than the picture being decoded; what decodeBanner admits
// bounds each decode. The thread ends when nothing is left to decode. Both the decodes and what
// other threads hand to the application stop when the application ends: the image readers'
// plug-in loader and the application object are gone after that. A decode running then has its
// input cut and is waited for up to kDecodeEndWait from the end's start, and after that left to
// end on its own: it reads nothing more, hands nothing over, and the plugins it runs in stay
// loaded. The application's end is the process's: nothing is decoded or handed over afterwards,
// even to an application made later. Never destroyed: a thread still here while the process
// ends touches nothing freed.
class BannerThread {
public:
    using Done = std::function<void(const QImage&)>;

    static BannerThread& queue() {
        static BannerThread* const queue = new BannerThread;
        return *queue;
    }

    // `done` gets the picture on the banner thread; without a thread, at once with none. Once
    // the application ends, nothing happens.
    void decode(std::string bytes, Done done) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++handed;
            if (ending) return;
            jobs.push_back({std::move(bytes), done});
            if (running) return;
            try {
                std::thread([this] {
                    // For the stacks of a program that ends slowly, and for tests that wait for a
                    // decode; a thread left unnamed decodes all the same.
                    (void)pthread_setname_np(pthread_self(), "banner decode");
                    run();
                }).detach();
                running = true;
                return;
            } catch (const std::system_error&) {
                jobs.pop_back();
            }
        }
        done(QImage());
    }

    // Queues `call` on the application object, unless the application is ending; from any thread.
    // Ending comes with the end of the event loop already, and stays for a later application.
    void post(std::function<void()> call) {
        std::lock_guard<std::mutex> lock(mutex);
        if (ending) return;
        Base::postToApplication(std::move(call));
    }

    // The application ends (before its object goes): nothing more is decoded or handed over,
    // and a decode running is cut and waited for, until kDecodeEndWait after the first call.
    static void end() {
        BannerThread& self = queue();
        std::unique_lock<std::mutex> lock(self.mutex);
        if (!self.ending) self.deadline = std::chrono::steady_clock::now() + kDecodeEndWait;
        self.ending = true;
        self.cut = true;
        self.jobs.clear();
        self.idle.wait_until(lock, self.deadline, [&] { return !self.decoding; });
    }

    detail::BannerDecodes decodes() {
        std::lock_guard<std::mutex> lock(mutex);
        return {handed, begun, decoding || !jobs.empty()};
    }

private:
    struct Job {
        std::string bytes;
        Done done;
    };

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!jobs.empty() && !ending) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            decoding = true;
            ++begun;
            lock.unlock();
            try {
                job.done(decodeBanner(job.bytes, &cut));
            } catch (...) {
                // Out of memory: this banner is dropped, the next one may fare better.
            }
            job = Job();
            lock.lock();
            decoding = false;
            idle.notify_all();
        }
        running = false;
    }

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool running = false;
    bool decoding = false;
    bool ending = false;
    std::chrono::steady_clock::time_point deadline;
    // Set with `ending`; read by the decode running, without the lock.
    std::atomic<bool> cut{false};
    int handed = 0;
    int begun = 0;
};

QDateTime systemClock() { return QDateTime::currentDateTime(); }

}  // namespace

namespace detail {

BannerDecodes bannerDecodes() { return BannerThread::queue().decodes(); }

QImage decodeBanner(const QByteArray& bytes) { return Feedback::decodeBanner(bytes.toStdString(), nullptr); }

}  // namespace detail

// The result of one banner fetch, handed back to the GUI thread.
struct Advertisement::InternalAd {
    bool succeeded = false;
    boost::shared_ptr<Instance> instance;
    // Null when the bytes gave no picture.
    QImage banner;
};

QSharedPointer<Advertisement> Advertisement::create(HttpApplicationContext& context, const QString& feedName,
                                                    const QString& version, const QString& feedUrl) {
    QSharedPointer<Advertisement> service =
        QSharedPointer<corvane::MakeSharedHelper<Advertisement>>::create(context, feedName, version, feedUrl);
    globalInstance = service;
    return service;
}

Advertisement* Advertisement::instance() { return globalInstance.toStrongRef().data(); }

QPair<QString, QString> Advertisement::splitLocaleName(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('_'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    return {parts.value(0), parts.size() >= 2 ? parts.at(1) : QString()};
}

Advertisement::Advertisement(HttpApplicationContext& context, const QString& feedName, const QString& version,
                             const QString& feedUrl, QObject* parent)
    : QObject(parent), context(context), clock(systemClock) {
    // The banner thread and the other threads' hand-overs stop when the application ends: when
    // its event loop is left, or else when its object goes.
    static const bool endWatched = [] {
        qAddPostRoutine(BannerThread::end);
        // The image readers' plug-in loader reads the application's library paths when it is
        // made: here, not on the banner thread, which may still decode as the application goes.
        (void)QImageReader::supportedImageFormats();
        return true;
    }();
    (void)endWatched;
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, application, &BannerThread::end);
    if (feedUrl.isEmpty()) return;
    const QPair<QString, QString> locale = splitLocaleName(QLocale::system().name());
    const QString platform = Base::Platform::platform();
    QPointer<Advertisement> guard(this);
    corvane::advertisement::DownloadCallback callback = [guard](Provider::State state, boost::shared_ptr<Provider> result) {
        whenAlive(guard, [state, result](Advertisement& service) { service.takeProvider(state, result); });
    };
    feed = corvane::advertisement::startAdvertisementDownload(
        context, feedUrl.toStdString(), feedName.toStdString(), platform.toStdString(), version.toStdString(),
        locale.second.toStdString(), locale.first.toStdString(), callback);
}

// The service's copies of the context are let go only once their requests have ended: the last
// owner of the I/O thread is then the shell's context, which joins it before the program's
// entry returns.
struct Advertisement::FetchEnd {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    void finish() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    }
};

namespace {

// A request the I/O thread has not ended in time may still use its context: the context stays
// with the process, held where the process can still reach it, and the program's end stops its
// I/O thread. Told on the console: the application's log has ended when the service goes.
void keepUntilTheProcessEnds(const std::shared_ptr<HttpApplicationContext>& context) {
    std::cerr << "A stopped banner request has not ended: its HTTP context stays with the process" << std::endl;
    static std::mutex mutex;
    static auto* const kept = new std::vector<std::shared_ptr<HttpApplicationContext>>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(context);
}

}  // namespace

Advertisement::~Advertisement() {
    // The feed's thread holds a copy of the context: it ends here, whatever its server does.
    if (feed) feed->end();
    // The program's end waits for no banner: the fetches stop here, and a stopped request ends
    // at the I/O thread's next turn; whatever a decode still running makes finds the service
    // gone.
    for (const BannerFetch& fetch : qAsConst(fetching)) fetch.request->cancel();
    const auto deadline = std::chrono::steady_clock::now() + kFetchEndWait;
    for (const BannerFetch& fetch : qAsConst(fetching)) {
        std::unique_lock<std::mutex> lock(fetch.end->mutex);
        if (!fetch.end->ended.wait_until(lock, deadline, [&] { return fetch.end->done; }))
            keepUntilTheProcessEnds(fetch.context);
    }
}

void Advertisement::whenAlive(const QPointer<Advertisement>& guard, std::function<void(Advertisement&)> call) {
    // The other threads never touch the service: they post to the application object, and only
    // there, on the GUI thread, is the guard tested.
    BannerThread::queue().post([guard, call] {
        if (guard) call(*guard);
    });
}

void Advertisement::setEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    emit adEnabledChanged();
}

void Advertisement::setVisible(bool value) {
    if (visible == value) return;
    visible = value;
    emit visibleChanged();
}

void Advertisement::setClock(Clock value) { clock = value ? std::move(value) : Clock(systemClock); }

void Advertisement::takeProvider(Provider::State state, boost::shared_ptr<Provider> result) {
    if (state != Provider::ready || !result) return;
    provider = std::move(result);
    emit initialized();
}

void Advertisement::retreive(const QString& placement) {
    if (!enabled) return;
    const int launches = runCount();
    if (launches < 3) return;
    if (!visible && launches < 10) return;
    const QDateTime now = clock();
    if (lastRequest.isValid()) {
        // Signed: a clock set back refuses the request.
        const qint64 seconds = lastRequest.secsTo(now);
        if (seconds <= (visible ? 30 : 180)) return;
    }
    lastRequest = now;
    retreiveIgnoringRestrictions(placement);
}

void Advertisement::retreiveIgnoringRestrictions(const QString& placement) {
    if (!provider) return;
    const boost::shared_ptr<Instance> chosen = provider->select(placement.toStdString());
    if (!chosen) return;
    const QString key = QString::fromStdString(chosen->bannerurl());
    const auto cached = banners.constFind(key);
    if (cached != banners.constEnd()) {
        if (enabled) emit retreived(makeAd(*chosen, cached.value()));
        return;
    }
    fetchInternalAd(chosen);
}

void Advertisement::fetchInternalAd(const boost::shared_ptr<Instance>& chosen) {
    // The transport also reads file: and other local addresses: a feed may only make us fetch
    // from the web.
    if (!corvane::http::isWebAddressWithHost(chosen->bannerurl())) return;
    const QPointer<Advertisement> guard(this);
    BannerFetch fetch{std::make_shared<HttpApplicationContext>(context), nullptr, std::make_shared<FetchEnd>()};
    // On the I/O thread, which only hands the bytes on; the request uses its context no more
    // once this is done.
    auto fetched = [guard, chosen, end = fetch.end](boost::shared_ptr<HttpDownloaderHelperAsync> request,
                                                   bool whole) {
        const HttpDownloaderHelperAsync* const which = request.get();
        auto handBack = [guard, chosen, which](bool succeeded, const QImage& banner) {
            const InternalAd result{succeeded, chosen, banner};
            whenAlive(guard, [result, which](Advertisement& service) { service.internalRetreived(result, which); });
        };
        // A banner past the bound on its bytes is one that gives no picture.
        const bool succeeded = whole || request->error() == boost::beast::http::error::body_limit;
        if (whole && !request->content().empty())
            BannerThread::queue().decode(request->content(),
                                         [handBack](const QImage& banner) { handBack(true, banner); });
        else
            handBack(succeeded, QImage());
        end->finish();
    };
    try {
        fetch.request = HttpDownloaderHelperAsync::create(*fetch.context);
        fetch.request->request(feedRequest(chosen->bannerurl(), kMaxBannerBytes), fetched);
        fetching << fetch;
    } catch (...) {
        // A request that cannot start delivers nothing.
    }
}

void Advertisement::internalRetreived(const InternalAd& result, const HttpDownloaderHelperAsync* fetch) {
    for (int i = 0; i < fetching.size(); ++i) {
        if (fetching.at(i).request.get() == fetch) {
            fetching.removeAt(i);
            break;
        }
    }
    if (!result.succeeded || !result.instance) return;
    QPixmap banner;
    if (!result.banner.isNull()) banner = QPixmap::fromImage(result.banner);
    banners.insert(QString::fromStdString(result.instance->bannerurl()), banner);
    if (enabled) emit retreived(makeAd(*result.instance, banner));
}

Ad Advertisement::makeAd(const Instance& chosen, const QPixmap& banner) {
    Ad ad;
    ad.valid = true;
    ad.id = QString::fromStdString(chosen.id());
    ad.url = QString::fromStdString(chosen.url());
    ad.text = QString::fromStdWString(chosen.text());
    ad.banner = banner;
    return ad;
}

}  // namespace Feedback
