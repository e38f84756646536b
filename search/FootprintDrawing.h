#pragma once

#include "catalog/PadGeometry.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace velmora {

// The colours of a footprint drawing: on the window, those of its palette; in a file, fixed.
struct FootprintColours {
    QColor background{0x10, 0x20, 0x18};
    QColor pad{0xc8, 0xa0, 0x40};
    QColor firstPad{0xe0, 0x50, 0x40};
    QColor hole{0x10, 0x20, 0x18};
    QColor text{0xf0, 0xf0, 0xf0};
};

// What one drawing puts where, in the area's pixels, for the tests and the tool to check.
struct FootprintLayout {
    double pixelsPerMillimetre = 0;
    QRectF padsArea;          // the pads' bounding box as drawn
    double scaleBarMillimetres = 0;
    int numbersShown = 0;     // pad numbers that fitted inside their pads
    QString sizeText;         // "7.5 × 4.41 mm"
};

// Draws the pads of `geometry` to scale, fitted into `area`, y downwards as the export's
// coordinates: each pad in its shape and size (a shape it does not know as its bounding box,
// dashed), the holes, pad 1 marked in its own colour, the pad numbers where they fit, a
// millimetre scale bar and the overall size. A geometry without pads draws nothing.
FootprintLayout drawFootprint(QPainter& painter, const QRectF& area, const PadGeometry& geometry,
                              const QFont& font, const FootprintColours& colours = {});

// Words in the middle of `area`, where no pads can be drawn.
void drawFootprintWords(QPainter& painter, const QRectF& area, const QString& words, const QFont& font,
                        const FootprintColours& colours = {});

// The pads' bounding box in millimetres, y downwards; null without pads.
QRectF boundsOf(const PadGeometry& geometry);

// The room a drawing keeps on every side of the pads, and below them for the scale bar and
// the size, in the area's pixels: an area of the pads' size times a scale plus these is
// drawn at exactly that scale.
double footprintMargin();
double footprintCaptionHeight(const QFont& font);

// The overall size of the pads in millimetres, as the drawing writes it.
QString footprintSizeText(const PadGeometry& geometry);

} // namespace velmora
