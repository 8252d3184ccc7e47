#pragma once

#include <QImage>
#include <QRect>
#include <mutex>

namespace jem::rdp {

// The session picture shared between the FreeRDP thread (writes) and the GUI (reads): the
// worker copies what the software GDI drew, the GUI takes a snapshot under the same lock.
class FrameBuffer {
public:
    void resize(int width, int height) {
        std::lock_guard lock(mutex_);
        image_ = QImage(width, height, QImage::Format_RGB32);
        image_.fill(Qt::black);
    }
    // Copies `area` from a 32-bit BGRX picture of the same size.
    void copyFrom(const uchar* pixels, int stride, const QRect& area) {
        std::lock_guard lock(mutex_);
        const QRect clipped = area.intersected(image_.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y)
            memcpy(image_.scanLine(y) + clipped.left() * 4, pixels + y * stride + clipped.left() * 4,
                   static_cast<size_t>(clipped.width()) * 4);
    }
    QImage snapshot() const {
        std::lock_guard lock(mutex_);
        return image_.copy();
    }

private:
    mutable std::mutex mutex_;
    QImage image_;
};

} // namespace jem::rdp
