#pragma once
// One line of text laid out as a 96-dpi screen lays it out: the font at its whole screen pixel
// size and every glyph advance rounded to a whole pixel (what a hinting rasteriser gives), with
// no kerning. A form laid out in screen pixels and drawn from this keeps, at any printer
// resolution, the widths its labels had on the screen.
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

class QFont;
class QPainter;

namespace platform {

class ScreenMetricsText {
public:
    static constexpr double kScreenDpi = 96.0;

    // `font` gives the family, point size, weight and style. Raises Error when no font can be
    // found for it.
    ScreenMetricsText(const QFont& font, const QString& text);

    // In screen pixels.
    int Width() const { return m_width; }
    int Ascent() const { return m_ascent; }
    int Height() const { return m_height; }

    // Draws the text with its top-left corner at `topLeft` (screen pixels) on a device with
    // `scale` device pixels to a screen pixel.
    void Draw(QPainter& painter, const QPointF& topLeft, double scale) const;

    // The whole pixel size of a font of this point size on the screen.
    static int ScreenPixelSize(double points);

private:
    QRawFont m_font;  // at the screen pixel size
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;  // of each glyph, in screen pixels from the start of the line
    int m_width = 0;
    int m_ascent = 0;
    int m_height = 0;
};

}  // namespace platform
