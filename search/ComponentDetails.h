#pragma once

#include <QString>

namespace velmora {

class Catalog;

// The rows a component refers to, read through the fixed statements. A UID of 0, or one
// whose row no longer exists, reads as an empty text.

// Each statement (qPatternName, qManufacturers, qDataSheets) is closed again once its row
// is read; the page keeps what it shows. On SQLite a statement left on its row holds a
// read transaction, and while one is held the write-ahead log cannot start afresh: it
// grew by every page an import wrote.
QString patternNameOf(Catalog& catalog, int patternUID);
QString manufacturerNameOf(Catalog& catalog, int manufacturerUID);
QString dataSheetFileNameOf(Catalog& catalog, int dataSheetUID);

} // namespace velmora
