#pragma once
// A QML item that paints one decoded picture (packed 24-bit RGB), fitted into the item with its
// aspect ratio kept and centred on black.
#include <QImage>
#include <QQuickPaintedItem>

#include <boost/shared_ptr.hpp>

#include <memory>

namespace corvane {
namespace media {
class video_data;
}
}  // namespace corvane

namespace Multimedia {
namespace Qml {

class VideoSurface : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit VideoSurface(QQuickItem* parent = nullptr);
    ~VideoSurface() override;

    // A different picture replaces the current one and repaints the item; the same one again
    // changes nothing.
    void setFrame(boost::shared_ptr<corvane::media::video_data> frame);

    void paint(QPainter* painter) override;

private:
    boost::shared_ptr<corvane::media::video_data> m_frame;
    // A view on m_frame's memory, made at the first paint after the picture changed.
    std::unique_ptr<QImage> m_image;
};

}  // namespace Qml
}  // namespace Multimedia
