#pragma once

#include "import/ImportSummary.h"

#include <QString>
#include <functional>

namespace velmora {

class Catalog;
class ExportContentHash;
class ImportObserver;
class LibraryRow;
struct LibraryKind;

// Runs one library import between the two writes of its import record: registers the
// library, reads the names and hashes it holds, empties it (running `beforeEmptying`, when
// given, in one transaction with the delete), lets `storeRows` fill it
// again (returning how many rows it stored; each stored row told to the LibraryRow, and
// each byte it read to the hash) and
// compares what it held with what was stored. The record then says how the
// import ended; an error passes on to the caller once it is recorded.
ImportSummary recordedImport(Catalog& catalog, const LibraryKind& kind, const QString& exportPath,
                             const QString& libraryPath, ImportObserver* observer,
                             const std::function<void(int libraryUID)>& beforeEmptying,
                             const std::function<int(LibraryRow& library, ImportObserver* observer,
                                                     ExportContentHash& contentHash)>& storeRows);

} // namespace velmora
