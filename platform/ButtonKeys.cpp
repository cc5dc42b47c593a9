/*
 * Installs one shared key filter on every push button the window holds, so a plain Enter or keypad
 * Enter clicks the button it reaches. The filter is parented to the window, so it lives as long as
 * the window does.
 */
#include "ButtonKeys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace platform {

namespace {

class EnterOnButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries the keypad modifier; any other modifier makes it another key.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = static_cast<QPushButton*>(watched);
        if (button->isEnabled())
            button->click();
        // Returns true even for a disabled button, so Enter is consumed there without a click.
        return true;
    }
};

}  // namespace

void EnterPressesFocusedButton(QWidget& window)
{
    auto* filter = new EnterOnButton(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        button->installEventFilter(filter);
}

}  // namespace platform
