#pragma once
// The frame that the window manager puts around a top-level window: its caption bar and borders.
#include <QMargins>
#include <QSize>

class QWidget;

namespace platform {

// The frame as the window manager reported it last, or a Windows-like one while it has not
// (before the window was first framed, or without a window manager).
QMargins FrameMargins(const QWidget& window);

// The client size that gives the window the outer size asked for, frame included.
QSize ClientSizeFor(QSize outer, const QMargins& frame);

}  // namespace platform
