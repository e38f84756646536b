#pragma once

#include "catalog/PartReaders.h"
#include "search/SortDirection.h"

#include <QString>
#include <QStringList>

namespace velmora {

// The state of the pattern page's filter controls, as the filter reads it.
struct PatternSearchControls {
    bool padsRequired = false;  // the pads box is enabled: "don't care" is not checked
    int requiredPads = 3;       // the pads box's value; 0 when its text is no whole number
    int patternTypeIndex = 2;   // selected item of patternTypeItems()
    double minimumPitch = 0.0;  // inches; 0 or less means no pitch condition
    QString nameSearch;         // the name box, as typed
    int sortKey = 5;            // pattern sort key, 0 to 5
    int nameWidth = 0;          // PatternName's declared width; 0 when not known
    SortDirection sortDirection = SortDirection::Ascending;
};

// Items of the page's type radio group; the filter takes its letter from the caption.
QStringList patternTypeItems();

// The pattern statement's columns in their order, as the catalog spells them (the engine
// may fold the names it reports).
QStringList patternResultFields();

// The where-conditions appended to the base statements (empty when nothing filters).
QString patternFilter(const PatternSearchControls& controls);
// The order list of a pattern sort key; a key outside 0 to 5 is an Error.
QString patternOrderList(int sortKey);
// The pattern statement without its order: base text and filter.
QString patternSelect(const PatternSearchControls& controls);
QString patternStatement(const PatternSearchControls& controls);
QString patternCountStatement(const PatternSearchControls& controls);
// How the count statement is counted in parts, over ranges of its libraries.
LibraryParts patternLibraryParts();

// The sort key a click on the grid title `title` gives; other titles keep `current`
// (-1: tells that the title sets no order).
int patternSortKeyForTitle(const QString& title, int current);

} // namespace velmora
