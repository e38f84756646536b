#pragma once

#include "import/ImportSummary.h"

#include <QString>

namespace velmora {

class Catalog;
class ImportObserver;

// Replaces the catalog's components of one component library with those of its export,
// finding or adding the pattern, manufacturer and datasheet each one names. After every
// tenth stored component the observer may let pending window events through.
// Raises on the first failure; what was stored until then stays.
ImportSummary ReadASCIIComponents(Catalog& catalog, const QString& exportPath, const QString& libraryPath,
                                  ImportObserver* observer = nullptr);

} // namespace velmora
