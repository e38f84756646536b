#pragma once

#include "catalog/ImportRecord.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class Catalog;

// One library of the catalog as a librarian sees it.
struct LibraryEntry {
    QString kind;  // patternKind or componentKind
    int uid = 0;
    QString fileName;
    QString name;
    QString hint;
    qint64 rowsHeld = 0;
    // None for a library last imported before the record existed.
    std::optional<ImportRecord> lastImport;
};

// The pattern libraries, then the component libraries, each by UID; `kind` names one of
// the two, or is empty for both.
std::vector<LibraryEntry> listLibraries(Catalog& catalog, const QString& kind = QString());

} // namespace velmora
