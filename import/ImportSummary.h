#pragma once

#include "catalog/ImportRecord.h"

namespace velmora {

// What one library import did: the library's UID, how many rows it stored and what it
// changed against the rows the library held before.
struct ImportSummary {
    int libraryUID = 0;
    int rowsStored = 0;
    ChangeCounts changes;
};

} // namespace velmora
