#include "search/ui/SpareWidth.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace velmora {

namespace {

// Lives as the grid's child and widens its columns at each resize of the grid.
class GrowthKeeper : public QObject {
public:
    GrowthKeeper(QTableView* grid, int designedWidth, const QList<int>& columns)
        : QObject(grid), grid_(grid), designedWidth_(designedWidth), columns_(columns)
    {
        for (const int column : columns_)
            baseWidths_ << grid_->horizontalHeader()->sectionSize(column);
        grid_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == grid_ && event->type() == QEvent::Resize)
            spread();
        return false;
    }

private:
    void spread()
    {
        const int growth = std::max(0, grid_->width() - designedWidth_);
        const auto n = int(columns_.size());
        for (int i = 0; i < n; ++i)
            // The first columns take what an even share leaves over.
            grid_->horizontalHeader()->resizeSection(columns_[i],
                                                     baseWidths_[i] + growth / n + (i < growth % n ? 1 : 0));
    }

    QTableView* grid_;
    int designedWidth_;
    QList<int> columns_;
    QList<int> baseWidths_;
};

} // namespace

void giveGrowthTo(QTableView* grid, int designedWidth, const QList<int>& columns)
{
    if (!columns.isEmpty())
        new GrowthKeeper(grid, designedWidth, columns);
}

} // namespace velmora
