#pragma once

#include "search/SortDirection.h"

namespace velmora {

// State of the main window that both search pages read. The window owns the one instance.
struct SearchState {
    // Set as the last step of the start-up sequence; until then filter changes do not refresh.
    bool searchEnabled = false;
    int patternSortKey = 0;    // 0 to 5
    int componentSortKey = 0;  // 0 to 2
    // A second click on the sorting column's title reverses its order.
    SortDirection patternSortDirection = SortDirection::Ascending;
    SortDirection componentSortDirection = SortDirection::Ascending;
};

} // namespace velmora
