/*
 * Reads a top-level window's frame margins, using fixed fallback margins while the platform window
 * reports none, and subtracts a frame from an outer size.
 */
#include "WindowFrame.h"

#include <QWidget>
#include <QWindow>

namespace platform {

QMargins FrameMargins(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    if (frame.isNull())
        return QMargins(4, 30, 4, 4);
    return frame;
}

QSize ClientSizeFor(QSize outer, const QMargins& frame)
{
    // Outer 800x600 with the fallback frame of 4, 30, 4, 4 gives 792x566.
    return outer - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

}  // namespace platform
