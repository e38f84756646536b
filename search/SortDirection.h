#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Which way a search page's result runs under its sort key: the key's order list as it
// stands, or with desc on every column, which lists the same rows in exactly the reverse
// order (its last column tells every row apart).
enum class SortDirection { Ascending, Descending };

// The order list as the direction writes it.
inline QString orderListFor(const QString& ascendingList, SortDirection direction)
{
    if (direction == SortDirection::Ascending)
        return ascendingList;
    QStringList columns = ascendingList.split(QLatin1Char(','));
    for (QString& column : columns)
        column = column.trimmed() + QLatin1String(" desc");
    return columns.join(QLatin1String(", "));
}

// A sort key and its direction after a click on a grid title: `clickedKey` is the title's
// key, or none (-1) for a title that sets no order, which keeps both. The sorting
// column's title reverses the direction; another column's sorts ascending.
struct SortChoice {
    int key = 0;
    SortDirection direction = SortDirection::Ascending;
};

inline SortChoice afterTitleClick(SortChoice current, int clickedKey)
{
    if (clickedKey < 0)
        return current;
    if (clickedKey != current.key)
        return {clickedKey, SortDirection::Ascending};
    return {clickedKey, current.direction == SortDirection::Ascending ? SortDirection::Descending
                                                                      : SortDirection::Ascending};
}

} // namespace velmora
