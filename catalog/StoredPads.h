#pragma once

#include "catalog/PadGeometry.h"

#include <optional>

namespace velmora {

class Catalog;

// The pads kept for the pattern of `patternUID`: one row read by its key. Nothing when
// the catalog keeps none for it (its library was imported before pads were kept, or the
// UID names no pattern).
std::optional<PadGeometry> storedPads(Catalog& catalog, int patternUID);

} // namespace velmora
