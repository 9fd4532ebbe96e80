#pragma once
// Pictures handed from view models to QML by identifier ("image://<provider>/<id>").
//
// ImageProvider is the store a view model owns (through a QSharedPointer) and fills;
// ProxyImageProvider is the thin object a QML engine is given and deletes, forwarding every
// request to the store. The store is never handed to an engine itself.
#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

namespace Base {
namespace Qml {

class ImageProvider : public QQuickImageProvider {
public:
    explicit ImageProvider(Qt::AspectRatioMode aspectRatioMode = Qt::IgnoreAspectRatio);
    ~ImageProvider() override;

    // Stores a copy under the identifier, replacing an earlier one. The owner calls this and
    // setCacheLimit from its own thread; requests may come from the QML engine meanwhile.
    void addPixmap(const QString& id, const QPixmap& pixmap);
    // Stores a picture still encoded as a QDataStream holds a QPixmap (the integer 1, then the
    // image file), replacing an earlier one; it is decoded at each request, never kept decoded,
    // so that a long list of pictures of which few are on screen costs only their files.
    void addEncodedPixmap(const QString& id, const QByteArray& encoded);
    // The stored picture, scaled to requestedSize unless a side of it is 0 or less; *size gets
    // the stored picture's own size (0x0 when nothing is stored under the identifier).
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
    void removePixmap(const QString& id);
    bool containsPixmap(const QString& id) const;
    int count() const;

    // The most entries kept (0 or less: no limit); the least recently stored or requested
    // go first. Changing it trims at once.
    void setCacheLimit(int limit);
    int cacheLimit() const { return m_cacheLimit; }
    // Stores between two trim checks: max(1, limit / 2) under a limit, else 1000.
    int trimInterval() const { return m_trimInterval; }
    void trimCache();

private:
    friend class ProxyImageProvider;
    struct Lifeline;

    QMap<QString, QPixmap> m_pixmaps;
    QMap<QString, QByteArray> m_encoded;
    QMap<QString, qint64> m_accessTimes;  // ms since the epoch of the last store or request
    int m_cacheLimit = -1;
    std::atomic<int> m_insertCount{0};
    int m_trimInterval = 1000;
    Qt::TransformationMode m_transformationMode = Qt::SmoothTransformation;
    mutable QMutex m_mutex;  // guards m_pixmaps, m_encoded and m_accessTimes
    Qt::AspectRatioMode m_aspectRatioMode;
    // Lets proxies notice that the store is gone, and keeps it from going mid-request.
    std::shared_ptr<Lifeline> m_lifeline;
};

class ProxyImageProvider : public QQuickImageProvider {
public:
    // Takes the target's image type at this moment (not its flags). Over an ImageProvider the
    // proxy is safe to outlive it: requests then answer a null picture. Any other target must
    // outlive every request.
    explicit ProxyImageProvider(QQuickImageProvider* target);
    ~ProxyImageProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    template <typename Result, typename Call>
    Result forward(QSize* size, Call call);

    QQuickImageProvider* m_target;
    std::weak_ptr<ImageProvider::Lifeline> m_lifeline;
    bool m_guarded;
};

}  // namespace Qml
}  // namespace Base

// View models hand their image stores to the window service as properties of this type; the
// corvane.base registration makes it known under that name.
Q_DECLARE_METATYPE(QQuickImageProvider*)
