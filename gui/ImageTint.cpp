/*
 * Recolours icons from the program's resources, keeping just their alpha as the shape. ImageTint
 * builds an address holding the colour, the size and the source; the QML engine hands the part
 * after the provider's name to TintedImageProvider, which takes it apart, reads the picture,
 * scales and tints it. Finished pictures stay in a cache shared by the engine's threads under a
 * mutex. The address format is known to both classes, so they must change together.
 */
#include "ImageTint.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QStringList>

#include <limits>

namespace Gui {
namespace Qml {

const char* const TintedImageProvider::Name = "tinted";

namespace {

// Made pictures kept, in kilobytes: every icon of the windows in a few colours.
constexpr int kKeptKilobytes = 16 * 1024;

// The resource a "qrc:" address names; empty for any other address.
QString resourcePath(const QUrl& source) {
    // "qrc:/icons/a.png" becomes ":/icons/a.png", the form Qt's file classes read.
    if (source.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + source.path();
    return {};
}

QString doubleSizeTwin(const QString& path) {
    const QFileInfo file(path);
    const QString name = file.completeBaseName() + QStringLiteral("@2x");
    return file.path() + QLatin1Char('/') + (file.suffix().isEmpty() ? name : name + QLatin1Char('.') + file.suffix());
}

// The requested size with a missing side (0 or less) taken from the picture's proportions.
QSize wantedSize(const QSize& requested, const QSize& own) {
    if (own.isEmpty() || (requested.width() <= 0 && requested.height() <= 0)) return own;
    if (requested.width() > 0 && requested.height() > 0) return requested;
    // In 64 bits: a side the address names may be as large as an int holds.
    const auto proportional = [](int side, int to, int from) {
        // A 24x12 picture asked for at width 48 gets height 12 * 48 / 24 = 24. The lower bound
        // keeps a very flat picture from rounding to height 0.
        return int(qBound<qint64>(1, qRound64(qreal(side) * to / from), std::numeric_limits<int>::max()));
    };
    if (requested.width() > 0) return QSize(requested.width(), proportional(own.height(), requested.width(), own.width()));
    return QSize(proportional(own.width(), requested.height(), own.height()), requested.height());
}

QImage tint(QImage image, const QColor& color) {
    // This format keeps colour unmultiplied by alpha, so the colour can be replaced without
    // touching the shape.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = color.rgb();
    const int alpha = color.alpha();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The two alphas multiply, and 127 rounds to the nearest value: 3 and 128 give (384 + 127)
        // / 255 = 2, where plain division gives 1.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), (qAlpha(line[x]) * alpha + 127) / 255);
    }
    return image;
}

}  // namespace

TintedImageProvider::TintedImageProvider() : QQuickImageProvider(QQuickImageProvider::Image), made_(kKeptKilobytes) {}

QImage TintedImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Cleared first, so that each early return leaves an invalid size with its null image.
    if (size) *size = QSize();
    const int first = id.indexOf(QLatin1Char('/'));
    const int second = first < 0 ? -1 : id.indexOf(QLatin1Char('/'), first + 1);
    // Only the first two slashes separate parts; later ones belong to the source address.
    if (second < 0) return {};
    const QColor color(QLatin1Char('#') + id.left(first));
    const QStringList sides = id.mid(first + 1, second - first - 1).split(QLatin1Char('x'));
    // A side that is not a number reads as 0, which wantedSize treats as missing.
    const QSize named = sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
    const QString path = resourcePath(QUrl(QUrl::fromPercentEncoding(id.mid(second + 1).toUtf8())));
    if (!color.isValid() || path.isEmpty()) return {};

    // The engine may ask for one id at several sizes, so the requested size is part of the key.
    const QString key = QStringLiteral("%1|%2x%3").arg(id).arg(requestedSize.width()).arg(requestedSize.height());
    {
        // The lock covers the lookup and the copy, because another thread's insert may evict the
        // entry. Decoding runs unlocked: two threads may make the same picture, and the later
        // insert replaces the earlier.
        QMutexLocker lock(&mutex_);
        if (const Made* kept = made_.object(key)) {
            if (size) *size = kept->read;
            return kept->image;
        }
    }

    const QSize own = QImageReader(path).size();
    if (own.isEmpty()) return {};
    const bool requested = requestedSize.width() > 0 || requestedSize.height() > 0;
    // A size requested by the engine replaces the one named in the address as a whole.
    const QSize wanted = wantedSize(requested ? requestedSize : named, own);
    // An icon, never a poster: twice its own size is what its "@2x" twin serves.
    if (wanted.width() > 2 * own.width() || wanted.height() > 2 * own.height()) return {};
    QString chosen = path;
    if ((wanted.width() > own.width() || wanted.height() > own.height()) && QFileInfo::exists(doubleSizeTwin(path)))
        chosen = doubleSizeTwin(path);
    QImageReader reader(chosen);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Taken before scaling: with the twin of a 24x24 icon chosen, a 48x48 file reports 48x48.
    const QSize read = image.size();
    if (image.size() != wanted) image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = tint(image, color);
    if (size) *size = read;
    QMutexLocker lock(&mutex_);
    // The cache owns the entry and may delete it at once if it exceeds the limit, so the local
    // image is returned. A 10x10 picture has 400 bytes, which would cost 0 without the minimum of
    // 1.
    made_.insert(key, new Made{image, read}, qMax(1, int(image.sizeInBytes() / 1024)));
    return image;
}

QUrl ImageTint::tinted(const QColor& color, const QUrl& source, const QSize& size) const {
    if (resourcePath(source).isEmpty()) return {};
    // The leading "#" goes, since it would start a fragment in the address; the provider puts it
    // back.
    const QString colour = color.name(QColor::HexArgb).mid(1);
    // An unset size, -1x-1, becomes 0x0, which means the picture's own size.
    const QString pixels = QStringLiteral("%1x%2").arg(qMax(0, size.width())).arg(qMax(0, size.height()));
    const QString address = QString::fromLatin1(QUrl::toPercentEncoding(source.toString()));
    // One arg call fills all places in a single pass, so the percent signs in the encoded address
    // are not taken for place markers.
    return QUrl(QStringLiteral("image://%1/%2/%3/%4").arg(QLatin1String(TintedImageProvider::Name), colour, pixels, address));
}

QObject* ImageTint::create(QQmlEngine* engine, QJSEngine*) {
    // The engine owns the provider; the check keeps one already installed, and its cache.
    if (!engine->imageProvider(QLatin1String(TintedImageProvider::Name)))
        engine->addImageProvider(QLatin1String(TintedImageProvider::Name), new TintedImageProvider);
    return new ImageTint;
}

}  // namespace Qml
}  // namespace Gui
