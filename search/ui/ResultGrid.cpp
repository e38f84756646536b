#include "search/ui/ResultGrid.h"

#include "catalog/CatalogError.h"
#include "search/ui/PageControls.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchDisplay.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <exception>

namespace velmora {

namespace {

// Draws cells as the grid's style does; a cell whose text its column cuts shows the whole
// text as its tooltip.
class CutTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        if (!cell.text.isEmpty() && isCut(cell, view)) {
            QToolTip::showText(event->globalPos(), cell.text, view->viewport(), cell.rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return false;
    }

private:
    // The style draws the text within its text rectangle less a margin on either side.
    static bool isCut(const QStyleOptionViewItem& cell, const QWidget* view)
    {
        const QStyle* style = view->style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return cell.fontMetrics.horizontalAdvance(cell.text) > text.width() - 2 * margin;
    }
};

} // namespace

ResultGrid::ResultGrid(QWidget* page, ResultModel* model, const ResultGridDesign& design)
    : QObject(page), model_(model)
{
    count_ = page::label(page, {design.count, page::Keep::LeftEdge});

    auto* navigator = page::make<QWidget>(page, design.navigator);
    auto* buttons = new QHBoxLayout(navigator);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    const QString name = QLatin1String(design.navigator.name);
    first_ = new QToolButton(navigator);
    first_->setObjectName(name + QStringLiteral("First"));
    first_->setText(QStringLiteral("|\u25c0"));
    first_->setToolTip(QStringLiteral("first"));
    last_ = new QToolButton(navigator);
    last_->setObjectName(name + QStringLiteral("Last"));
    last_->setText(QStringLiteral("\u25b6|"));
    last_->setToolTip(QStringLiteral("last"));
    for (QToolButton* b : {first_, last_}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setEnabled(false);
        buttons->addWidget(b);
    }

    view_ = page::make<QTableView>(page, design.grid);
    view_->setModel(model_);
    view_->setItemDelegate(new CutTextDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on along the page's focus order, Ctrl+Tab to the page control;
    // the arrow keys move between the cells.
    view_->setTabKeyNavigation(false);
    view_->verticalHeader()->setVisible(design.rowHeaders);
    view_->verticalHeader()->setDefaultSectionSize(design::px(20));
    QHeaderView* titles = view_->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSortIndicatorShown(true);
    for (const auto& [column, width] : design.columnWidths)
        titles->resizeSection(column, design::px(width));

    connect(titles, &QHeaderView::sectionClicked, this, &ResultGrid::titleClicked);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        updateNavigator();
        Q_EMIT currentRowChanged();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        updateNavigator();
        Q_EMIT reset();
    });
    connect(first_, &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(last_, &QToolButton::clicked, this, [this] { moveTo(model_->rowCount() - 1); });
}

void ResultGrid::reopen(const ResultQuery& query, int previousKey, double lastPlace)
{
    const std::optional<int> placeOf = previousKey > 0 ? std::optional(previousKey) : std::nullopt;
    model_->openRows(query, placeOf);
    // The count statement runs before the rows are moved, since its figure sizes the grid;
    // what its failure leaves on screen shows once the current row is settled. It counts the
    // place of the row that was current as well, where it can on the same pass.
    qint64 count = 0;
    std::exception_ptr countFailure;
    try {
        count = model_->runCount(placeOf);
    } catch (const Error&) {
        countFailure = std::current_exception();
    }

    moveTo(0);
    int previous = -1;
    try {
        previous = model_->locate(previousKey, lastPlace);
    } catch (const Error&) {
        // The grid's own statements failed: as when its statement cannot be opened.
        model_->close();
        throw;
    }
    if (previous > 0)
        moveTo(previous);
    Q_EMIT reopened();

    clearCount();
    if (countFailure)
        std::rethrow_exception(countFailure);
    showCount(count);
}

int ResultGrid::currentRow() const
{
    return view_->currentIndex().row();
}

double ResultGrid::currentPlace() const
{
    const int rows = model_->rowCount();
    return rows > 0 && currentRow() > 0 ? double(currentRow()) / double(rows) : 0.0;
}

const ResultRow* ResultGrid::current() const
{
    return model_->isOpen() ? model_->row(currentRow()) : nullptr;
}

void ResultGrid::moveTo(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const int column = std::max(0, view_->currentIndex().column());
    view_->setCurrentIndex(model_->index(row, column));
    view_->scrollTo(view_->currentIndex());
}

void ResultGrid::showCount(qint64 count)
{
    count_->setText(countText(count));
}

void ResultGrid::showSortIndicator(int column, SortDirection direction)
{
    view_->horizontalHeader()->setSortIndicator(
        column, direction == SortDirection::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ResultGrid::clearCount()
{
    count_->clear();
}

void ResultGrid::updateNavigator()
{
    const int row = currentRow();
    const int rows = model_->rowCount();
    first_->setEnabled(rows > 0 && row != 0);
    last_->setEnabled(rows > 0 && row != rows - 1);
}

} // namespace velmora
