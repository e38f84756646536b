#pragma once

#include "catalog/PadGeometry.h"

#include <QString>

namespace velmora {

// Writes the footprint drawing of `geometry` as an SVG file at one to one: the picture's
// size in millimetres is the pads' overall size plus the drawing's margins and caption.
// Writes nothing, and throws an Error naming `path`, when the file cannot be written.
// Needs a QGuiApplication (the pad numbers are text).
void writeFootprintSvg(const PadGeometry& geometry, const QString& title, const QString& path);

} // namespace velmora
