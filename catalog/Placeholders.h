#pragma once

namespace velmora {

class Catalog;

// A placeholder pattern (a name and a UID, of no library) stands in for a pattern that
// components name only while no library holds that name and some component names it.
// Both run within the caller's transaction, which holds the patterns' lock
// (Catalog::holdRows), so that no group of components commits between their statements.

// The components that name a placeholder whose name a library holds now name that
// library's row, with its type and pitch; the placeholder goes.
void givePlaceholdersWay(Catalog& catalog);

// Removes the placeholders that no component names.
void removeUnnamedPlaceholders(Catalog& catalog);

} // namespace velmora
