#include "Gauge.h"

#include <QPainter>
#include <climits>
#include <string>

#include "Error.h"

namespace platform {
namespace {

[[noreturn]] void RaiseOutOfRange(long long low, long long high)
{
    throw Error("Value must be between " + std::to_string(low) + " and " + std::to_string(high));
}

}  // namespace

Gauge::Gauge(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::SetProgress(int value)
{
    if (value < m_min)
        value = m_min;
    else if (value > m_max)
        value = m_max;
    if (value == m_progress)
        return;
    // The picture shows only the percentage: a step that leaves it alone needs no repaint.
    const int before = PercentDone();
    m_progress = value;
    if (PercentDone() != before)
        update();
}

void Gauge::SetMinValue(int value)
{
    if (value == m_min)
        return;
    if (value > m_max)
        RaiseOutOfRange(INT_MIN, m_max);
    m_min = value;
    if (m_progress < value)
        m_progress = value;
    update();
}

void Gauge::SetMaxValue(int value)
{
    if (value == m_max)
        return;
    if (value < m_min)
        RaiseOutOfRange(m_min, INT_MAX);
    m_max = value;
    if (m_progress > value)
        m_progress = value;
    update();
}

int Gauge::PercentDone() const
{
    // 64-bit, as position*100 overflows an int long before the position does.
    const long long range = static_cast<long long>(m_max) - m_min;
    if (range == 0)
        return 0;
    return static_cast<int>((static_cast<long long>(m_progress) - m_min) * 100 / range);
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect();
    painter.fillRect(frame, Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));

    const QRect inside = frame.adjusted(1, 1, -1, -1);
    if (inside.isEmpty())
        return;
    const int percent = PercentDone();
    const int filled = static_cast<int>(static_cast<long long>(inside.width()) * percent / 100);
    const QRect fill(inside.left(), inside.top(), filled, inside.height());
    painter.fillRect(fill, Qt::black);

    // The text is drawn twice, each time clipped to one side of the fill edge, so that it
    // stays readable where it crosses the black part.
    const QString text = QString::number(percent) + QLatin1Char('%');
    painter.setFont(font());
    painter.setClipRect(QRect(fill.right() + 1, inside.top(), inside.width() - filled, inside.height()));
    painter.setPen(Qt::black);
    painter.drawText(inside, Qt::AlignCenter, text);
    if (filled > 0) {
        painter.setClipRect(fill);
        painter.setPen(Qt::white);
        painter.drawText(inside, Qt::AlignCenter, text);
    }
}

}  // namespace platform
