#include "Advertisement.h"

#include "AdvertisementFeed.h"
#include "HttpDownloaderHelper.h"
#include "HttpUrl.h"
#include "KrInterface.h"
#include "LaunchStatistics.h"
#include "base/Platform.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <boost/beast/http/error.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Feedback {
namespace {

using Instance = corvane::advertisement::instance;
using Provider = corvane::advertisement::provider;
using corvane::http::HttpApplicationContext;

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

// The scans of a JPEG picture as a decoder meets them, counted up to `bound` + 1: from its
// start, the marker segments skipped by their length, and after each start of scan its
// entropy-coded data up to the next marker (a 0xFF, after any fill bytes 0xFF, followed by
// neither a stuffed 0x00 nor a restart marker), until the end of the picture.
int jpegScans(const QByteArray& data, int bound) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int size = data.size();
    int scans = 0;
    int at = 2;  // after the start of the picture
    while (scans <= bound) {
        // Skip what stands before the next marker, as the decoder does.
        while (at + 1 < size && !(bytes[at] == 0xFF && isMarker(bytes[at + 1]))) ++at;
        if (at + 3 >= size) break;
        const uchar code = bytes[at + 1];
        at += 2;
        if (code == 0xD9) break;    // the end of the picture
        if (code == 0x01 || code == 0xD8) continue;  // markers without a length
        at += (bytes[at] << 8) | bytes[at + 1];
        if (code != 0xDA) continue;
        ++scans;
        // The entropy-coded data ends at the next marker, where the loop goes on.
    }
    return scans;
}

// The banner's picture; null for bytes that are no picture, a picture larger than any banner
// (by the size its header tells) or a JPEG of more scans than any encoder writes, which are
// refused before they are decoded. Runs on a pool thread.
QImage decodeBanner(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isEmpty() || size.width() > kBannerWidth || size.height() > kBannerHeight) return {};
    if (reader.format() == "jpeg" && jpegScans(data, kMaxBannerScans) > kMaxBannerScans) return {};
    return reader.read();
}

// The result of one banner fetch, carried from the pool thread to the GUI thread.
struct InternalAd {
    bool succeeded = false;
    boost::shared_ptr<Instance> instance;
    // Null when the bytes gave no picture.
    QImage banner;
};

// Runs on a pool thread with a context of its own, so that neither the service nor the shell's
// context has to outlive it. The banner is decoded here too: only its conversion into a pixmap
// is left to the GUI thread.
InternalAd fetchInternalAd(std::shared_ptr<HttpApplicationContext> context, boost::shared_ptr<Instance> ad) {
    InternalAd result;
    result.instance = ad;
    // The transport also reads file: and other local addresses: a feed may only make us fetch
    // from the web.
    if (!ad || !corvane::http::isWebAddressWithHost(ad->bannerurl())) return result;
    try {
        corvane::http::HttpDownloaderHelper helper(*context);
        corvane::http::HttpRequestParams request;
        request.url = ad->bannerurl();
        request.bodyLimit = kMaxBannerBytes;
        const bool fetched = helper.request(request);
        // A banner past the bound is one that gives no picture.
        if (fetched || helper.error() == boost::beast::http::error::body_limit) {
            result.succeeded = true;
            if (fetched && !helper.content().empty()) result.banner = decodeBanner(helper.content());
        }
    } catch (...) {
        // A failed fetch delivers nothing.
    }
    return result;
}

QDateTime systemClock() { return QDateTime::currentDateTime(); }

}  // namespace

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
    // The feed thread never touches the service: it posts to the application object, and only
    // there, on the GUI thread, is the guard tested.
    QPointer<Advertisement> guard(this);
    corvane::advertisement::DownloadCallback callback = [guard](Provider::State state, boost::shared_ptr<Provider> result) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [guard, state, result] {
                if (guard) guard->takeProvider(state, result);
            },
            Qt::QueuedConnection);
    };
    corvane::advertisement::startAdvertisementDownload(
        context, feedUrl.toStdString(), feedName.toStdString(), platform.toStdString(), version.toStdString(),
        locale.second.toStdString(), locale.first.toStdString(), callback);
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
    auto* watcher = new QFutureWatcher<InternalAd>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, &Advertisement::internalRetreived);
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), fetchInternalAd,
                                         std::make_shared<HttpApplicationContext>(context), chosen));
}

void Advertisement::internalRetreived() {
    auto* watcher = dynamic_cast<QFutureWatcher<InternalAd>*>(sender());
    if (!watcher) return;
    const InternalAd result = watcher->result();
    watcher->deleteLater();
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
