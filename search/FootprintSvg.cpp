#include "search/FootprintSvg.h"

#include "catalog/CatalogError.h"
#include "search/FootprintDrawing.h"

#include <QFont>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>

namespace velmora {

namespace {

// Picture units per millimetre: 40 gives a 0.6 mm pad 24 units, room for a 12-unit number.
constexpr double unitsPerMillimetre = 40;
constexpr int numberPixelSize = 12;

} // namespace

void writeFootprintSvg(const PadGeometry& geometry, const QString& title, const QString& path)
{
    QFont font;
    font.setPixelSize(numberPixelSize);
    const QRectF bounds = boundsOf(geometry);
    const double margin = footprintMargin();
    // The area that makes the drawing's fitted scale exactly unitsPerMillimetre.
    const QRectF area(0, 0, bounds.width() * unitsPerMillimetre + 2 * margin,
                      bounds.height() * unitsPerMillimetre + 2 * margin + footprintCaptionHeight(font));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write the drawing to %1: %2").arg(path, file.errorString()));
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("The pads of %1 to scale, in millimetres").arg(title));
    svg.setViewBox(area);
    svg.setSize(QSize(int(std::ceil(area.width())), int(std::ceil(area.height()))));
    // Dots per inch that make one millimetre unitsPerMillimetre units on paper too.
    svg.setResolution(int(std::lround(unitsPerMillimetre * 25.4)));
    {
        QPainter painter;
        if (!painter.begin(&svg))
            throw Error(QStringLiteral("Cannot draw into %1").arg(path));
        drawFootprint(painter, area, geometry, font);
        painter.end();
    }
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write the drawing to %1: %2").arg(path, file.errorString()));
}

} // namespace velmora
