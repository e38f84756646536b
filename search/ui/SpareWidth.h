#pragma once

#include <QList>

class QTableView;

namespace velmora {

// Gives what a grid grows beyond its designed width to `columns`, shared evenly, so that
// long names show whole instead of cut beside an empty band; at the designed width and
// below, the columns keep the widths they had when this was called.
void giveGrowthTo(QTableView* grid, int designedWidth, const QList<int>& columns);

} // namespace velmora
