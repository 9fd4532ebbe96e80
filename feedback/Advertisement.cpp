#include "Advertisement.h"

#include "AdvertisementFeed.h"
#include "FeedGate.h"
#include "HttpDownloaderHelper.h"
#include "HttpUrl.h"
#include "KrInterface.h"
#include "LaunchStatistics.h"
#include "base/Platform.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>

#include <boost/beast/http/error.hpp>

#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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

bool isMarker(uchar code) { return code != 0x00 && code != 0xFF && !(code >= 0xD0 && code <= 0xD7); }

int bigEndian16(const uchar* at) { return (at[0] << 8) | at[1]; }
int littleEndian16(const uchar* at) { return at[0] | (at[1] << 8); }
// A dimension past what a QSize holds is as refused as one just past the bound.
int bigEndian32(const uchar* at) {
    const quint32 value = (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | at[3];
    return value > quint32(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

// Visits the marker segments of a JPEG picture as a decoder meets them: from its start, the
// marker segments skipped by their length, and after each start of scan its entropy-coded data
// up to the next marker (a 0xFF, after any fill bytes 0xFF, followed by neither a stuffed 0x00
// nor a restart marker), until the end of the picture or until `visit` answers false. `visit`
// is given each marker's code and the position of its segment's length, whose two bytes are
// there.
template <typename Visit>
void walkJpeg(const QByteArray& data, Visit visit) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int size = data.size();
    int at = 2;  // after the start of the picture
    for (;;) {
        // Skip what stands before the next marker, as the decoder does.
        while (at + 1 < size && !(bytes[at] == 0xFF && isMarker(bytes[at + 1]))) ++at;
        if (at + 3 >= size) return;
        const uchar code = bytes[at + 1];
        at += 2;
        if (code == 0xD9) return;                    // the end of the picture
        if (code == 0x01 || code == 0xD8) continue;  // markers without a length
        if (!visit(code, at)) return;
        // After a start of scan the entropy-coded data follows, up to the next marker.
        at += bigEndian16(bytes + at);
    }
}

// The scans of a JPEG picture, counted up to `bound` + 1.
int jpegScans(const QByteArray& data, int bound) {
    int scans = 0;
    walkJpeg(data, [&](uchar code, int) { return code != 0xDA || ++scans <= bound; });
    return scans;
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

// The logical screen of a GIF picture, which is the size its decoder makes, provided its first
// image lies within it (the decoder reads only that one); empty otherwise.
QSize gifSize(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int size = data.size();
    const QSize screen(littleEndian16(bytes + 6), littleEndian16(bytes + 8));
    const uchar flags = bytes[10];
    int at = 13;
    if (flags & 0x80) at += 3 << ((flags & 0x07) + 1);  // the global colour table
    while (at < size) {
        if (bytes[at] == 0x21) {
            // An extension: its label, then blocks up to an empty one.
            at += 2;
            while (at < size && bytes[at] != 0) at += bytes[at] + 1;
            ++at;
        } else if (bytes[at] == 0x2C && at + 9 <= size) {
            const int left = littleEndian16(bytes + at + 1), top = littleEndian16(bytes + at + 3);
            const int width = littleEndian16(bytes + at + 5), height = littleEndian16(bytes + at + 7);
            if (left + width > screen.width() || top + height > screen.height()) return {};
            return screen;
        } else {
            return {};  // the trailer, or no GIF block at all
        }
    }
    return {};
}

// The format a banner's bytes are in, known by their signature, and the size of the picture
// that format's decoder makes from them, read from their header; no format for anything but
// PNG, JPEG and GIF (an SVG, compressed or not, or an icon holding a picture of any size cost
// what their content says, and no header tells it).
struct BannerHeader {
    QByteArray format;
    QSize size;
};

BannerHeader bannerHeader(const QByteArray& data) {
    static const QByteArray png("\x89PNG\r\n\x1A\n", 8);
    if (data.startsWith(png) && data.size() >= 24 && data.mid(12, 4) == "IHDR") {
        const auto* header = reinterpret_cast<const uchar*>(data.constData()) + 16;
        return {"png", QSize(bigEndian32(header), bigEndian32(header + 4))};
    }
    if (data.startsWith("\xFF\xD8\xFF")) return {"jpeg", jpegSize(data)};
    if ((data.startsWith("GIF87a") || data.startsWith("GIF89a")) && data.size() >= 13) return {"gif", gifSize(data)};
    return {};
}

bool fitsBanner(const QSize& size) {
    return !size.isEmpty() && size.width() <= kBannerWidth && size.height() <= kBannerHeight;
}

// The banner's picture; null for bytes that are no PNG, JPEG or GIF, a picture larger than any
// banner (by the size its header tells) or a JPEG of more scans than any encoder writes, which
// are refused before they are decoded. Runs on the banner thread.
QImage decodeBanner(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    const BannerHeader header = bannerHeader(data);
    if (header.format.isEmpty() || !fitsBanner(header.size)) return {};
    if (header.format == "jpeg" && jpegScans(data, kMaxBannerScans) > kMaxBannerScans) return {};
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Only the decoder of that format reads the bytes: none is chosen by their content.
    QImageReader reader(&buffer, header.format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    // The picture as made, not only as its header told it.
    return fitsBanner(image.size()) ? image : QImage();
}

// Decodes banners one after the other on a thread of its own that nobody joins, so that the
// program's end never waits for a picture; what decodeBanner admits bounds each decode. The
// thread ends when nothing is left to decode. The queue is never destroyed: a decode still
// running while the process ends touches nothing freed.
class BannerThread {
public:
    using Done = std::function<void(const QImage&)>;

    // `done` gets the picture on the banner thread; without a thread, at once with none.
    static void decode(std::string bytes, Done done) {
        static BannerThread* const queue = new BannerThread;
        queue->add(std::move(bytes), std::move(done));
    }

private:
    struct Job {
        std::string bytes;
        Done done;
    };

    void add(std::string bytes, Done done) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back({std::move(bytes), done});
            if (running) return;
            try {
                std::thread([this] { run(); }).detach();
                running = true;
                return;
            } catch (const std::system_error&) {
                jobs.pop_back();
            }
        }
        done(QImage());
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            try {
                job.done(decodeBanner(job.bytes));
            } catch (...) {
                // Out of memory: this banner is dropped, the next one may fare better.
            }
            job = Job();
            lock.lock();
        }
        running = false;
    }

    std::mutex mutex;
    std::deque<Job> jobs;
    bool running = false;
};

QDateTime systemClock() { return QDateTime::currentDateTime(); }

}  // namespace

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
    if (feedUrl.isEmpty()) return;
    const QPair<QString, QString> locale = splitLocaleName(QLocale::system().name());
    const QString platform = Base::Platform::platform();
    QPointer<Advertisement> guard(this);
    corvane::advertisement::DownloadCallback callback = [guard](Provider::State state, boost::shared_ptr<Provider> result) {
        whenAlive(guard, [state, result](Advertisement& service) { service.takeProvider(state, result); });
    };
    corvane::advertisement::startAdvertisementDownload(
        context, feedUrl.toStdString(), feedName.toStdString(), platform.toStdString(), version.toStdString(),
        locale.second.toStdString(), locale.first.toStdString(), callback);
}

Advertisement::~Advertisement() {
    // The program's end never waits for a banner: the fetches stop here, and whatever a decode
    // still running makes finds the service gone.
    for (const BannerFetch& fetch : qAsConst(fetching)) fetch.request->cancel();
}

void Advertisement::whenAlive(const QPointer<Advertisement>& guard, std::function<void(Advertisement&)> call) {
    // The other threads never touch the service: they post to the application object, and only
    // there, on the GUI thread, is the guard tested.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [guard, call] {
            if (guard) call(*guard);
        },
        Qt::QueuedConnection);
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
    fetchBanner(chosen);
}

void Advertisement::fetchBanner(const boost::shared_ptr<Instance>& chosen) {
    // The transport also reads file: and other local addresses: a feed may only make us fetch
    // from the web.
    if (!corvane::http::isWebAddressWithHost(chosen->bannerurl())) return;
    const QPointer<Advertisement> guard(this);
    BannerFetch fetch{std::make_shared<HttpApplicationContext>(context), nullptr};
    // On the I/O thread, which only hands the bytes on. The request holds its context.
    auto fetched = [guard, chosen, context = fetch.context](boost::shared_ptr<HttpDownloaderHelperAsync> request,
                                                           bool whole) {
        const HttpDownloaderHelperAsync* const which = request.get();
        auto handBack = [guard, chosen, which](bool succeeded, const QImage& banner) {
            const InternalAd result{succeeded, chosen, banner};
            whenAlive(guard, [result, which](Advertisement& service) { service.internalRetreived(result, which); });
        };
        // A banner past the bound on its bytes is one that gives no picture.
        const bool succeeded = whole || request->error() == boost::beast::http::error::body_limit;
        if (whole && !request->content().empty())
            BannerThread::decode(request->content(), [handBack](const QImage& banner) { handBack(true, banner); });
        else
            handBack(succeeded, QImage());
        (void)context;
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
