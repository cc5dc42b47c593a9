/*
 * Lays out one line of text with the screen's metrics and draws it at any scale. The constructor
 * sizes a raw font to the whole 96-dpi pixel size, maps characters straight to glyphs and adds up
 * each advance rounded to a whole pixel. Draw multiplies the stored pixel size, the positions and
 * the baseline by the device's scale.
 */
#include "ScreenMetricsText.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>

#include "Error.h"

namespace platform {

// For example, 9 points is exactly 12 pixels, while 10 points is 13.33 and becomes 13.
int ScreenMetricsText::ScreenPixelSize(double points)
{
    // Rounded half away from zero, as the screen's font sizes are.
    return static_cast<int>(std::lround(points * kScreenDpi / 72.0));
}

ScreenMetricsText::ScreenMetricsText(const QFont& font, const QString& text)
{
    m_font = QRawFont::fromFont(font);
    if (!m_font.isValid())
        throw Error("No font is available for \"" + font.family().toStdString() + "\"");
    m_font.setPixelSize(ScreenPixelSize(font.pointSizeF()));

    // Glyphs straight from the font's character map: no shaping, so no kerning or ligatures.
    m_glyphs = m_font.glyphIndexesForString(text);
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(m_glyphs, QRawFont::UseDesignMetrics);
    double x = 0;
    m_positions.reserve(m_glyphs.size());
    for (const QPointF& advance : advances) {
        m_positions.append(QPointF(x, 0));
        // Each advance is rounded before it is added, as the screen does: two advances of 6.4 give
        // 12, where the rounded total of 12.8 would be 13.
        x += std::round(advance.x());
    }
    m_width = static_cast<int>(x);
    // Ascent and descent are rounded up so the height covers the glyphs; the baseline lies Ascent
    // pixels below the top.
    m_ascent = static_cast<int>(std::ceil(m_font.ascent()));
    m_height = m_ascent + static_cast<int>(std::ceil(m_font.descent()));
}

void ScreenMetricsText::Draw(QPainter& painter, const QPointF& topLeft, double scale) const
{
    if (m_glyphs.isEmpty())
        return;
    QRawFont font(m_font);
    // The pixel size is scaled like the positions, so each glyph keeps its rounded screen place
    // relative to the others.
    font.setPixelSize(m_font.pixelSize() * scale);
    QList<QPointF> positions;
    positions.reserve(m_positions.size());
    for (const QPointF& position : m_positions)
        positions.append(position * scale);
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(m_glyphs);
    run.setPositions(positions);
    // topLeft and the ascent are both in screen pixels, so the baseline point is scaled with them.
    painter.drawGlyphRun(QPointF(topLeft.x(), topLeft.y() + m_ascent) * scale, run);
}

}  // namespace platform
