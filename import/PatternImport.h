#pragma once

#include "import/ImportSummary.h"

#include <QString>

namespace velmora {

class Catalog;
class ImportObserver;

// Replaces the catalog's patterns of one pattern library with those of its export.
// Raises on the first failure; what was stored until then stays.
ImportSummary ReadASCIIPatterns(Catalog& catalog, const QString& exportPath, const QString& libraryPath,
                                ImportObserver* observer = nullptr);

} // namespace velmora
