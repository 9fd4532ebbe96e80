#pragma once
// Icons painted in one colour without a shader effect, so that a tint looks the same under every
// scene graph (the software one draws no shader effects). A tinted picture is made once in C++
// by an image provider: the source file (its "@2x" twin when the wanted size is larger) is
// scaled to the wanted size and its pixels take the colour, each keeping its own alpha times
// the colour's alpha.
//
// QML documents ask the `ImageTint` singleton of corvane.gui for the address of a tinted
// picture; making the singleton installs the provider on its engine, so every engine that tints
// has it.
#include <QColor>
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
    // an identifier it did not make or a source it cannot read.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

class ImageTint : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The address of `source` painted in `color` at `size` pixels (an invalid or empty size: the
    // file's own); empty for an empty source and for sources other than the resources and local
    // files, which are then shown as they are.
    Q_INVOKABLE QUrl tinted(const QColor& color, const QUrl& source, const QSize& size = QSize()) const;

    // Installs the provider on the engine (once) and makes the singleton.
    static QObject* create(QQmlEngine* engine, QJSEngine*);
};

}  // namespace Qml
}  // namespace Gui
