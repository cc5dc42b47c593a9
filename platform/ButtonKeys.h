#pragma once
// The keys of the platform's push buttons: Enter presses the button that has the focus, as
// Space does, in any window; no button becomes a default button that Enter presses from
// elsewhere.
class QWidget;

namespace platform {

// Applies to the push buttons the window holds when called.
void EnterPressesFocusedButton(QWidget& window);

}  // namespace platform
