#pragma once
// Icons painted in one colour without a shader effect, so that a tint looks the same under every
// scene graph (the software one draws no shader effects). A tinted picture is made once in C++
// by an image provider: the source picture (its "@2x" twin when the wanted size is larger) is
// scaled to the wanted size and its pixels take the colour, each keeping its own alpha times
// the colour's alpha.
//
// Only the program's own pictures (resources) are painted, at most twice their own size, and a
// picture once made is kept: an address is text that may come from anywhere, and a local file or
// a poster-sized request would cost the GUI thread reads and gigabytes.
//
// QML documents ask the `ImageTint` singleton of corvane.gui for the address of a tinted
// picture; making the singleton installs the provider on its engine, so every engine that tints
// has it.
#include <QCache>
#include <QColor>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>

namespace Gui {
namespace Qml {

class TintedImageProvider : public QQuickImageProvider {
public:
    // The provider's name in "image://tinted/<aarrggbb>/<width>x<height>/<percent-encoded source
    // address>"; a size of 0x0 stands for the source's own.
    static const char* const Name;

    TintedImageProvider();

    // The picture at the requested size, else at the size its identifier names. A null image for
    // an identifier it did not make, a source that is no resource or cannot be read, and a size
    // more than twice the source's own on either side.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    struct Made {
        QImage image;
        // The size of the picture read, before scaling.
        QSize read;
    };

    // The engine asks from its loader threads as well.
    QMutex mutex_;
    // Made pictures by identifier and requested size; the cost is in kilobytes.
    QCache<QString, Made> made_;
};

class ImageTint : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The address of `source` painted in `color` at `size` pixels (an invalid or empty size: the
    // picture's own); empty for an empty source and for sources other than the resources, which
    // are then shown as they are.
    Q_INVOKABLE QUrl tinted(const QColor& color, const QUrl& source, const QSize& size = QSize()) const;

    // Installs the provider on the engine (once) and makes the singleton.
    static QObject* create(QQmlEngine* engine, QJSEngine*);
};

}  // namespace Qml
}  // namespace Gui
