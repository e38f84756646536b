/*
 * Paints a footprint's pads to scale through whatever QPainter it is given, so a widget and a
 * picture file can share one routine. The pads become millimetre rectangles, their union gives the
 * bounding box, and the one scale that fits this box inside the margin and above the caption maps
 * each pad into the area. Margin and caption height are also handed out by functions, so that a
 * caller can size an area for a wanted scale. Both painting functions save the painter's state
 * first and restore it on each way out.
 */
#include "search/FootprintDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Room kept around the pads, and below them for the scale bar and the size, in pixels.
constexpr double margin = 8;

// The pad's x and y are its centre: a pad 2 mm wide at x 0 spans -1 to 1.
QRectF padRect(const Pad& pad)
{
    const double w = millimetres(pad.width);
    const double h = millimetres(pad.height);
    return {millimetres(pad.x) - w / 2, millimetres(pad.y) - h / 2, w, h};
}

// Four significant digits without trailing zeros: 7.5 stays 7.5, and 4.4123 becomes 4.412.
QString lengthText(double millimetres) { return QString::number(millimetres, 'g', 4); }

// The longest of 1, 2 or 5 times a power of ten that fits into `room` millimetres.
double roundLength(double room)
{
    // A logarithm needs a positive number; length 0 gives a bar without extent.
    if (room <= 0)
        return 0;
    // For a room of 33 the power is 10: 50 is too long, so 20 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(room)));
    for (const double step : {5.0, 2.0, 1.0})
        if (step * power <= room)
            return step * power;
    // Reached when rounding in log10 or pow leaves the power just above the room.
    return power;
}

// An unmatched shape ends as a plain rectangle, so drawFootprint() asks isKnownPadShape() first
// and dashes the unknown ones itself.
QPainterPath padPath(const Pad& pad, const QRectF& r)
{
    QPainterPath path;
    const QString shape = pad.shape.toLower();
    const double shorter = std::min(r.width(), r.height());
    if (shape == QLatin1String("round") || shape == QLatin1String("circle") || shape == QLatin1String("oval")) {
        // Half the shorter side as radius makes a square pad a circle and gives a long one
        // semicircular ends.
        path.addRoundedRect(r, shorter / 2, shorter / 2);
    } else if (shape == QLatin1String("roundrect")) {
        path.addRoundedRect(r, shorter / 4, shorter / 4);
    } else if (shape == QLatin1String("trapezoid")) {
        // The narrow side a fifth in from each end of the wide one.
        const double in = r.width() / 5;
        // With y downwards the narrow side is on top: a width of 10 runs from 2 to 8 there.
        path.moveTo(r.left() + in, r.top());
        path.lineTo(r.right() - in, r.top());
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
    } else {
        path.addRect(r);
    }
    return path;
}

} // namespace

QRectF boundsOf(const PadGeometry& geometry)
{
    QRectF bounds;
    // The box starts null and takes the first pad's rectangle whole, so the origin counts only
    // where a pad covers it.
    for (const Pad& pad : geometry.pads)
        bounds = bounds.isNull() ? padRect(pad) : bounds.united(padRect(pad));
    return bounds;
}

double footprintMargin() { return margin; }

// Two text lines and a gap. It depends on the font, so a caller sizing an area must pass the font
// it will draw with.
double footprintCaptionHeight(const QFont& font) { return QFontMetricsF(font).height() * 2 + margin; }

QString footprintSizeText(const PadGeometry& geometry)
{
    const QRectF bounds = boundsOf(geometry);
    return QStringLiteral("%1 \u00d7 %2 mm").arg(lengthText(bounds.width()), lengthText(bounds.height()));
}

FootprintLayout drawFootprint(QPainter& painter, const QRectF& area, const PadGeometry& geometry, const QFont& font,
                              const FootprintColours& colours)
{
    FootprintLayout layout;
    painter.save();
    painter.fillRect(area, colours.background);
    if (geometry.pads.empty()) {
        painter.restore();
        return layout;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double captionHeight = footprintCaptionHeight(font);
    // An area of 200 by 200 with a caption of 40 leaves a room of 184 by 144.
    const QRectF room = area.adjusted(margin, margin, -margin, -margin - captionHeight);
    const QRectF bounds = boundsOf(geometry);
    // Too small an area shows the background alone, and the layout keeps its scale of 0.
    if (room.width() <= 0 || room.height() <= 0) {
        painter.restore();
        return layout;
    }
    // The smaller ratio fits both ways without distortion: pads of 8 by 4 mm in 184 by 144 give
    // 23, not 36. The lower limit avoids a division by zero for pads without extent.
    const double scale = std::min(room.width() / std::max(bounds.width(), 1e-6),
                                  room.height() / std::max(bounds.height(), 1e-6));
    const QPointF centre = room.center();
    // Centre maps to centre, so the direction with room to spare gets equal space on both sides.
    const auto toArea = [&](double x, double y) {
        return QPointF(centre.x() + (x - bounds.center().x()) * scale, centre.y() + (y - bounds.center().y()) * scale);
    };
    const auto rectInArea = [&](const QRectF& r) {
        return QRectF(toArea(r.left(), r.top()), toArea(r.right(), r.bottom()));
    };
    layout.pixelsPerMillimetre = scale;
    layout.padsArea = rectInArea(bounds);

    // Pad 1 is the pad numbered so, or else the first pad of the export.
    const auto first = std::ranges::find(geometry.pads, QStringLiteral("1"), &Pad::number);
    const Pad* firstPad = first != geometry.pads.end() ? &*first : &geometry.pads.front();
    const double drill = millimetres(geometry.drill) * scale;
    for (const Pad& pad : geometry.pads) {
        const QRectF r = rectInArea(padRect(pad));
        // Compared by address, so of two pads numbered 1 only the first found is marked.
        const QColor colour = &pad == firstPad ? colours.firstPad : colours.pad;
        if (isKnownPadShape(pad.shape)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPath(padPath(pad, r));
        } else {
            painter.setPen(QPen(colour, 1.5, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
        }
        // The one drill size serves every pad, and the hole is painted after its pad to stay
        // visible.
        if (drill > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours.hole);
            painter.drawEllipse(r.center(), drill / 2, drill / 2);
        }
    }
    painter.setPen(colours.text);
    // A second pass, so that no overlapping pad painted later covers a number.
    for (const Pad& pad : geometry.pads) {
        const QRectF r = rectInArea(padRect(pad));
        const QRectF text = metrics.boundingRect(pad.number);
        if (text.width() + 2 <= r.width() && metrics.height() <= r.height()) {
            painter.drawText(r, Qt::AlignCenter, pad.number);
            ++layout.numbersShown;
        }
    }

    // The scale bar at the bottom left, at most a third of the width; the size at the right.
    const double barLength = roundLength(room.width() / 3 / scale);
    // A room of 184 pixels at scale 23 is 8 mm wide; a third is 2.67, so the bar shows 2 mm in 46
    // pixels.
    layout.scaleBarMillimetres = barLength;
    const double barY = area.bottom() - margin - metrics.height() * 1.5;
    const QPointF barStart(area.left() + margin, barY);
    const QPointF barEnd(barStart.x() + barLength * scale, barY);
    painter.setPen(QPen(colours.text, 1.5));
    painter.drawLine(barStart, barEnd);
    painter.drawLine(barStart + QPointF(0, -4), barStart + QPointF(0, 4));
    painter.drawLine(barEnd + QPointF(0, -4), barEnd + QPointF(0, 4));
    painter.drawText(QRectF(barStart.x(), barY + 4, area.width() / 2, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     lengthText(barLength) + QStringLiteral(" mm"));
    layout.sizeText = footprintSizeText(geometry);
    // This box is centred half a text line below the bar and ends at the right margin.
    painter.drawText(QRectF(area.left(), barY - metrics.height() / 2, area.width() - margin, metrics.height() * 2),
                     Qt::AlignRight | Qt::AlignVCenter, layout.sizeText);
    painter.restore();
    return layout;
}

void drawFootprintWords(QPainter& painter, const QRectF& area, const QString& words, const QFont& font,
                        const FootprintColours& colours)
{
    painter.save();
    painter.fillRect(area, colours.background);
    painter.setFont(font);
    painter.setPen(colours.text);
    painter.drawText(area.adjusted(margin, margin, -margin, -margin), Qt::AlignCenter | Qt::TextWordWrap, words);
    painter.restore();
}

} // namespace velmora
