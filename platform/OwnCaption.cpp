/*
 * Gives a window a caption bar and border drawn by the program itself. DrawOwnCaption makes the
 * window frameless and lays out three children: a raised frame covering the whole window, the
 * caption bar along its top inside the border, and the client below the bar. The window's size is
 * then fixed to fit them. The caption bar watches the window's own events, so it repaints when the
 * title or the activation changes.
 */
#include "OwnCaption.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// Width in pixels of the frame on each side; the caption bar and the client start this far in from
// the window's edge.
constexpr int Border = 2;

// The caption bar: the title in bold on the highlight colour while the window is active, on a
// grey one while it is not, like the platform's caption. Dragging it moves the window.
class CaptionBar : public QWidget {
public:
    explicit CaptionBar(QWidget& window) : QWidget(&window), m_window(window)
    {
        setObjectName(QStringLiteral("OwnCaptionBar"));
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        window.installEventFilter(this);
    }

    // At least 18 pixels, otherwise the bold font's line height plus 4: a line height of 15 gives
    // a bar of 19.
    int Height() const { return std::max(18, fontMetrics().height() + 4); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)
            update();
        // False, so the window still handles the event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool active = m_window.isActiveWindow();
        painter.fillRect(rect(), palette().color(active ? QPalette::Highlight : QPalette::Mid));
        painter.setPen(palette().color(active ? QPalette::HighlightedText : QPalette::Light));
        painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         m_window.windowTitle());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The window manager moves the window where it can; elsewhere the bar follows the mouse.
        QWindow* handle = m_window.windowHandle();
        m_dragging = handle == nullptr || !handle->startSystemMove();
        // Offset of the press from the window's top-left corner, which stays under the mouse while
        // dragging: a press at (300,200) on a window at (100,150) gives (200,50).
        m_grip = event->globalPosition().toPoint() - m_window.pos();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging)
            m_window.move(event->globalPosition().toPoint() - m_grip);
    }

    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
    QWidget& m_window;
    bool m_dragging = false;
    QPoint m_grip;
};

}  // namespace

void DrawOwnCaption(QWidget& window, QWidget& client)
{
    window.setWindowFlag(Qt::FramelessWindowHint, true);

    auto* border = new QFrame(&window);
    border->setObjectName(QStringLiteral("OwnBorder"));
    border->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    // Kept behind the caption and the client, which cover all of the frame but its edge.
    border->lower();

    auto* caption = new CaptionBar(window);
    const QSize clientSize = client.size();
    // A 400x300 client with a 19-pixel bar gives a window of 404x323.
    const QSize outer(clientSize.width() + 2 * Border, clientSize.height() + caption->Height() + 2 * Border);
    caption->setGeometry(Border, Border, clientSize.width(), caption->Height());
    client.move(Border, Border + caption->Height());
    border->setGeometry(QRect(QPoint(0, 0), outer));
    window.setFixedSize(outer);
}

}  // namespace platform
