/*
 * Holds one shared picture and draws it scaled on a black ground. setFrame() only swaps the
 * picture and requests a repaint; paint() wraps its memory in an image without copying, so m_frame
 * must outlive m_image.
 */
#include "VideoSurface.h"

#include "KrVideoData.h"

#include <QPainter>

namespace Multimedia {
namespace Qml {

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {}

VideoSurface::~VideoSurface() = default;

void VideoSurface::setFrame(boost::shared_ptr<corvane::media::video_data> frame) {
    // Compares pointers, so new content in the same frame object causes no repaint.
    if (frame == m_frame) return;
    // The image refers to the old picture's memory: it goes first.
    m_image.reset();
    m_frame = std::move(frame);
    update();
}

void VideoSurface::paint(QPainter* painter) {
    const int itemWidth = static_cast<int>(width());
    const int itemHeight = static_cast<int>(height());
    painter->fillRect(0, 0, itemWidth, itemHeight, Qt::black);
    // The size checks also keep the ratios below from dividing by zero. The line size is passed
    // because rows may be padded.
    if (m_frame && !m_image && m_frame->size() > 0 && m_frame->width() > 0 && m_frame->height() > 0)
        m_image = std::make_unique<QImage>(m_frame->data(), m_frame->width(), m_frame->height(),
                                           m_frame->line_size(0), QImage::Format_RGB888);
    if (!m_image) return;

    const int imageWidth = m_image->width();
    const int imageHeight = m_image->height();
    int x = 0, y = 0, targetWidth = 0, targetHeight = 0;
    if (static_cast<double>(imageWidth) / imageHeight < static_cast<double>(itemWidth) / itemHeight) {
        targetHeight = itemHeight;
        // Multiplying before dividing keeps the precision: a 400x300 picture in a 1000x500 item
        // becomes 666x500 with x at 167.
        targetWidth = targetHeight * imageWidth / imageHeight;
        x = static_cast<int>((itemWidth - targetWidth) * 0.5);
    } else {
        targetWidth = itemWidth;
        targetHeight = targetWidth * imageHeight / imageWidth;
        y = static_cast<int>((itemHeight - targetHeight) * 0.5);
    }
    painter->drawImage(QRect(x, y, targetWidth, targetHeight), *m_image);
}

}  // namespace Qml
}  // namespace Multimedia
