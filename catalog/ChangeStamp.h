#pragma once

#include <QString>
#include <optional>

namespace velmora {

class Catalog;

// A short text that changes whenever an import or a forget changes what the catalog
// holds, whichever program made the change: the import records (each import writes its
// library's record as it starts, in the commit that empties the library, now and then
// while it runs and as it ends; a forget deletes it), the libraries' count and the largest
// UIDs of the part tables. Every part of it is read from a primary key or a table of one
// row per library, so it costs a few index steps per library however many parts the
// catalog holds. None when the catalog cannot be read now: the search that follows tells
// why.
std::optional<QString> catalogChangeStamp(Catalog& catalog);

} // namespace velmora
