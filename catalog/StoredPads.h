#pragma once

#include "catalog/PadGeometry.h"

#include <optional>

namespace velmora {

class Catalog;

// The pads kept for the pattern of `patternUID`: one row read by its key. Nothing when
// the catalog keeps none for it (its library was imported before pads were kept, or the
// UID names no pattern).
std::optional<PadGeometry> storedPads(Catalog& catalog, int patternUID);

// What a preview shows of one pattern: its row and its pads read together, by its key.
struct PatternDrawing {
    enum class Kind {
        NoPattern,    // the UID names no row
        Placeholder,  // a name that no library held when a component named it: nothing to draw
        NotKept,      // imported before pads were kept
        Pads,
    } kind = Kind::NoPattern;
    QString name;
    PadGeometry geometry;
};
PatternDrawing patternDrawing(Catalog& catalog, int patternUID);

} // namespace velmora
