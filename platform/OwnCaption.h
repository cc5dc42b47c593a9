#pragma once
// A window that draws its caption bar and border itself, showing its caption and no buttons.
// Window managers such as openbox put a close box, a minimise box and a window menu on every
// caption bar they draw, whatever the window asks for; a window with no border icons at all
// therefore leaves the window manager nothing to draw.
class QWidget;

namespace platform {

// Frames `client`, a child of `window` holding the window's controls, with a caption bar that
// shows the window's title and can be dragged to move the window, and a raised border. The
// client keeps its size; the window's size is fixed to the client's with caption and border.
void DrawOwnCaption(QWidget& window, QWidget& client);

}  // namespace platform
