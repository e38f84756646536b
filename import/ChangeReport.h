#pragma once

#include "catalog/ImportRecord.h"

#include <QString>
#include <utility>
#include <vector>

namespace velmora {

class Catalog;

// A library's rows as the change report compares them: name and element hash, in the
// order they were stored.
using NamesAndHashes = std::vector<std::pair<QString, qint64>>;

// The rows a library holds; `statement` reads UID, name and hash of one library's rows.
NamesAndHashes readNamesAndHashes(Catalog& catalog, const char* statement, int libraryUID);

// Compares a library's rows before and after an import, name by name. Several rows of
// one name pair up in the order they were stored; those left over on either side were
// added or removed.
ChangeCounts compareRows(const NamesAndHashes& before, const NamesAndHashes& after);

} // namespace velmora
