/*
 * Keeps pictures by identifier in two maps, decoded pixmaps and encoded bytes, while a third map
 * of last-use times decides which entries go first. Storing into one picture map removes the
 * identifier from the other, so an entry lives in one of them and count() can add both sizes. A
 * proxy passes a request on while holding the lifeline's mutex, and the store then takes m_mutex
 * inside it; the store's other methods take m_mutex alone, except the destructor, which takes only
 * the lifeline's.
 */
#include "ImageProvider.h"

#include <QDataStream>
#include <QDateTime>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Base {
namespace Qml {

// Held by shared_ptr in the store and by weak_ptr in proxies. It is a separate heap object because
// its mutex must still be usable by a proxy that locked the weak_ptr just before the store went.
struct ImageProvider::Lifeline {
    QMutex mutex;
    ImageProvider* target;
};

ImageProvider::ImageProvider(Qt::AspectRatioMode aspectRatioMode)
    : QQuickImageProvider(QQuickImageProvider::Pixmap),
      m_aspectRatioMode(aspectRatioMode),
      m_lifeline(std::make_shared<Lifeline>()) {
    m_lifeline->target = this;
}

ImageProvider::~ImageProvider() {
    // Waits for a request that a proxy is running and turns away all later ones.
    QMutexLocker lock(&m_lifeline->mutex);
    m_lifeline->target = nullptr;
}

void ImageProvider::addPixmap(const QString& id, const QPixmap& pixmap) {
    {
        QMutexLocker lock(&m_mutex);
        m_pixmaps.insert(id, pixmap);
        m_encoded.remove(id);
        m_accessTimes.insert(id, QDateTime::currentMSecsSinceEpoch());
    }
    // This runs after the block above has released m_mutex, since trimCache takes that
    // non-recursive mutex itself. Calls are counted, not new identifiers: with a limit of 10 the
    // interval is 5, so the sixth store trims, and up to 16 entries can exist for a moment.
    if (++m_insertCount > m_trimInterval) {
        m_insertCount = 0;
        trimCache();
    }
}

void ImageProvider::addEncodedPixmap(const QString& id, const QByteArray& encoded) {
    {
        QMutexLocker lock(&m_mutex);
        m_encoded.insert(id, encoded);
        m_pixmaps.remove(id);
        m_accessTimes.insert(id, QDateTime::currentMSecsSinceEpoch());
    }
    if (++m_insertCount > m_trimInterval) {
        m_insertCount = 0;
        trimCache();
    }
}

QPixmap ImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    QPixmap result;
    QByteArray encoded;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_pixmaps.constFind(id);
        if (it != m_pixmaps.constEnd()) {
            result = it.value();
            m_accessTimes.insert(id, QDateTime::currentMSecsSinceEpoch());
        } else {
            const auto at = m_encoded.constFind(id);
            if (at != m_encoded.constEnd()) {
                encoded = at.value();
                m_accessTimes.insert(id, QDateTime::currentMSecsSinceEpoch());
            }
        }
    }
    // Decoding happens outside the lock, on a copy of the byte array, so a slow picture does not
    // hold up other threads using the store.
    if (!encoded.isEmpty()) {
        QDataStream stream(encoded);
        stream >> result;
    }
    // The size is reported before scaling: a stored 200x100 picture requested at 50x50 reports
    // 200x100, and comes back as 50x25 under Qt::KeepAspectRatio or 50x50 under
    // Qt::IgnoreAspectRatio.
    if (size)
        *size = result.size();
    if (!result.size().isEmpty() && !requestedSize.isEmpty())
        result = result.scaled(requestedSize, m_aspectRatioMode, m_transformationMode);
    return result;
}

void ImageProvider::removePixmap(const QString& id) {
    QMutexLocker lock(&m_mutex);
    m_pixmaps.remove(id);
    m_encoded.remove(id);
    m_accessTimes.remove(id);
}

bool ImageProvider::containsPixmap(const QString& id) const {
    QMutexLocker lock(&m_mutex);
    return m_pixmaps.contains(id) || m_encoded.contains(id);
}

int ImageProvider::count() const {
    QMutexLocker lock(&m_mutex);
    return m_pixmaps.size() + m_encoded.size();
}

void ImageProvider::setCacheLimit(int limit) {
    if (limit == m_cacheLimit)
        return;
    m_cacheLimit = limit;
    m_trimInterval = limit > 0 ? std::max(1, limit / 2) : 1000;
    trimCache();
}

void ImageProvider::trimCache() {
    if (m_cacheLimit <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    // m_accessTimes has one key for each stored picture of either kind, so its size is the total
    // to hold against the limit.
    const int excess = m_accessTimes.size() - m_cacheLimit;
    if (excess <= 0)
        return;
    std::vector<QString> ids;
    ids.reserve(static_cast<std::size_t>(m_accessTimes.size()));
    for (auto it = m_accessTimes.constBegin(); it != m_accessTimes.constEnd(); ++it)
        ids.push_back(it.key());
    // Oldest first; entries of the same millisecond come in no particular order.
    std::sort(ids.begin(), ids.end(), [this](const QString& a, const QString& b) {
        return m_accessTimes.value(a) < m_accessTimes.value(b);
    });
    // With 13 entries and a limit of 10, excess is 3 and ids[2], ids[1] and ids[0], the three
    // oldest, are removed from all three maps.
    for (int i = excess - 1; i >= 0; --i) {
        m_pixmaps.remove(ids[static_cast<std::size_t>(i)]);
        m_encoded.remove(ids[static_cast<std::size_t>(i)]);
        m_accessTimes.remove(ids[static_cast<std::size_t>(i)]);
    }
}

ProxyImageProvider::ProxyImageProvider(QQuickImageProvider* target)
    : QQuickImageProvider(target ? target->imageType() : QQuickImageProvider::Pixmap),
      m_target(target),
      m_guarded(false) {
    // A null target also fails this cast and leaves the proxy unguarded, and forward then gives
    // the empty answer.
    if (auto* store = dynamic_cast<ImageProvider*>(target)) {
        m_lifeline = store->m_lifeline;
        m_guarded = true;
    }
}

ProxyImageProvider::~ProxyImageProvider() = default;

template <typename Result, typename Call>
Result ProxyImageProvider::forward(QSize* size, Call call) {
    if (!m_guarded) {
        if (m_target)
            return call(m_target);
    } else if (const std::shared_ptr<ImageProvider::Lifeline> life = m_lifeline.lock()) {
        // The mutex stays locked for the whole call, which is what makes the store's destructor
        // wait; requests through proxies of one store therefore run one at a time. The lock is
        // released before `life`, so the mutex cannot be destroyed while held.
        QMutexLocker lock(&life->mutex);
        if (life->target)
            return call(life->target);
    }
    // The store is gone: answer as for an identifier that is not stored.
    if (size)
        *size = QSize(0, 0);
    return Result();
}

QImage ProxyImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    return forward<QImage>(size, [&](QQuickImageProvider* target) {
        return target->requestImage(id, size, requestedSize);
    });
}

QPixmap ProxyImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    return forward<QPixmap>(size, [&](QQuickImageProvider* target) {
        return target->requestPixmap(id, size, requestedSize);
    });
}

}  // namespace Qml
}  // namespace Base
