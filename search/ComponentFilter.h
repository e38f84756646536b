#pragma once

#include "catalog/PartReaders.h"
#include "search/SortDirection.h"

#include <QString>
#include <QStringList>

namespace velmora {

// The state of the component page's filter controls, as the filter reads it.
struct ComponentSearchControls {
    int patternTypeIndex = 2;      // selected item of componentPatternTypeItems()
    double minimumPitch = 0.0;     // inches; 0 or less means no pitch condition
    QString nameSearch1;           // the two name boxes, as typed
    QString nameSearch2;
    bool onlyThisLibrary = false;
    int capturedLibraryUID = 0;    // LibraryUID of the row current when the box was ticked
    // Only the components that name one pattern: by its UID (above 0), or else by its name
    // when that is not empty (the patterns of that name in any library, placeholders too).
    int patternUID = 0;
    QString patternName;
    int sortKey = 2;               // component sort key, 0 to 2
    int nameWidth = 0;             // ComponentName's declared width; 0 when not known
    SortDirection sortDirection = SortDirection::Ascending;
};

// The component statement's columns in their order, as the catalog spells them.
QStringList componentResultFields();

// Items of the page's type radio group; the filter takes its letter from the caption.
QStringList componentPatternTypeItems();

// The where-conditions appended to the base statements (empty when nothing filters).
QString componentFilter(const ComponentSearchControls& controls);
// The order list of a component sort key; a key outside 0 to 2 is an Error.
QString componentOrderList(int sortKey);
// The component statement without its order: base text and filter.
QString componentSelect(const ComponentSearchControls& controls);
QString componentStatement(const ComponentSearchControls& controls);
QString componentCountStatement(const ComponentSearchControls& controls);
// How the count statement is counted in parts, over ranges of its libraries.
LibraryParts componentLibraryParts();

// The sort key a click on the grid title `title` gives; other titles keep `current`
// (-1: tells that the title sets no order).
int componentSortKeyForTitle(const QString& title, int current);

} // namespace velmora
