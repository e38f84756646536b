#pragma once

#include "catalog/ImportRecord.h"

#include <QString>

namespace velmora {

// What one library import did: the library's UID, how many rows it stored and what it
// changed against the rows the library held before.
struct ImportSummary {
    int libraryUID = 0;
    int rowsStored = 0;
    ChangeCounts changes;
    // Empty, or what the import must tell beside its success: "the export \"PATH\": 3
    // lines were read only in part; ...".
    QString readerWarning;
};

} // namespace velmora
