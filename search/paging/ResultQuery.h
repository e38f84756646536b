#pragma once

#include "catalog/PartReaders.h"
#include "search/SortDirection.h"

#include <QString>
#include <QtGlobal>
#include <chrono>

namespace velmora {

// A search result to page through: the statement without its order, the order, and the
// count statement of the same filter. The statement the engine sees for the first rows
// is exactly `select + " order by " + orderList`.
struct ResultQuery {
    QString select;     // base text and filter
    QString orderList;  // ascending, qualified columns ("p.Hash, p.PatternName, p.UID");
                        // each must be a column of the select, the last one unique per row
    QString count;      // one row with one integer column: the number of the select's rows
    LibraryParts libraryParts;  // how the search may be read in parts; none: as one statement
    // Descending: the rows in the reverse of the order list's order, the statement's order
    // list with desc on every column (orderListFor()).
    SortDirection direction = SortDirection::Ascending;
};

// How long the reads of a page may take before the page is read another way, and how far
// from both ends a page lies before it is read from a sampled row.
struct PagingBudgets {
    // A read down an index that gives the order, before the page is read from the first rows
    // of each part instead (where the catalog reads in parts: the parts of a million rows take
    // about 20 ms), or else from a sort of the rows the filter takes. Zero: never read so.
    std::chrono::milliseconds index{5};
    // Where a statement is read as one: a server's planning and the way there take a few
    // milliseconds of it, and the sort it falls back to takes a few hundred at a million
    // rows, more than a read that passes some tens of thousands of rows down the index.
    std::chrono::milliseconds statement{100};
    // The first look down the index for a first page, before, under an order of one column,
    // the page is read from the first value of that column among the result's rows (within
    // the budgets above), or else as above.
    std::chrono::milliseconds look{5};
    // A page of a result read as one statement this many rows from both ends is read from a
    // sampled row a little before it, whose place a count gives: a read down the index past
    // this many rows takes over 100 ms on a server, about what a count of a million rows takes.
    qint64 farPageRows = 50000;

    // Every read down an index within `budget`.
    static PagingBudgets everyRead(std::chrono::milliseconds budget)
    {
        PagingBudgets budgets;
        budgets.index = budgets.statement = budgets.look = budget;
        return budgets;
    }
};

} // namespace velmora
