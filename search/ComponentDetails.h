#pragma once

#include <QString>

namespace velmora {

class Catalog;

// The rows a component refers to, read through the fixed statements. A UID of 0, or one
// whose row no longer exists, reads as an empty text.

// qPatternName: closed again after each read, since every shown row runs it.
QString patternNameOf(Catalog& catalog, int patternUID);

// qManufacturers and qDataSheets: left open on the row read, as the details rows show it.
QString openManufacturer(Catalog& catalog, int manufacturerUID);
QString openDataSheet(Catalog& catalog, int dataSheetUID);

// DataSheetFileName of the row qDataSheets is on; empty when it is on none.
QString currentDataSheet(Catalog& catalog);

} // namespace velmora
