#include "search/ui/ResultGrid.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/ChangeStamp.h"
#include "search/BackgroundCount.h"
#include "search/ui/PageControls.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchDisplay.h"
#include "search/ui/WaitCursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QScrollBar>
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

    // initStyleOption() puts the text as displayed into the option, so the measured text is the
    // formatted one. The cell's rectangle goes to the tooltip, which closes when the mouse leaves
    // it.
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
        // Takes away the tooltip of a cell visited before, now that the mouse is over one whose
        // text fits or is empty.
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
        // With a focus margin of 2 this gives 3 on either side: a text rectangle 100 wide leaves
        // 94, so a text 95 wide counts as cut.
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

    view_->installEventFilter(this);
    connect(titles, &QHeaderView::sectionClicked, this, &ResultGrid::titleClicked);
    connect(view_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &ResultGrid::noteScrollAction);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // A row the user chose is what the grid keeps in view, not the scroll bar's end.
        if (pending_)
            pending_->scrolledToEnd = false;
        updateNavigator();
        Q_EMIT currentRowChanged();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // The count was of the result that was open.
        stopCounting();
        updateNavigator();
        Q_EMIT reset();
    });
    connect(first_, &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(last_, &QToolButton::clicked, this, [this] { moveTo(model_->rowCount() - 1); });
}

void ResultGrid::reopen(const ResultQuery& query, int previousKey, double lastPlace)
{
    open(query, previousKey, lastPlace, 0);
}

void ResultGrid::open(const ResultQuery& query, int previousKey, double lastPlace, int recounts)
{
    // The count of the result before is stale; stopped, it leaves the engine to this one.
    stopCounting();
    const std::optional<int> placeOf = previousKey > 0 ? std::optional(previousKey) : std::nullopt;
    if (recounts >= recountsInTheBackground) {
        openAtOneMoment(query, previousKey, lastPlace);
        return;
    }
    // Read before the first page: a count whose moment has another stamp may not be of the
    // rows that page was read from.
    const std::optional<QString> stamp = catalogChangeStamp(model_->catalog());
    model_->openRows(query, placeOf);

    // Until the count is known the grid holds the first page, where the row that was
    // current most often is.
    const std::optional<qint64> count = model_->settleKnownCount();
    const int previous = findFirst(previousKey, lastPlace);

    if (count) {
        showCount(*count);
        Q_EMIT reopened();
        return;
    }
    ResultModel::CountStatement statement;
    try {
        statement = model_->checkedCountStatement(previous < 0 ? placeOf : std::nullopt);
    } catch (const Error&) {
        model_->close();
        throw;
    }
    pending_ = PendingCount{query, stamp, model_->firstPageRows(), recounts, previous < 0 ? previousKey : 0,
                            lastPlace, statement.placeOf, std::nullopt};
    count_->setText(countPendingText());
    if (!counter_) {
        counter_ = new BackgroundCount(model_->catalog(), this);
        connect(counter_, &BackgroundCount::counted, this,
                [this](quint64, const QList<qint64>& figures, const QString& stamp) { takeCount(figures, stamp); });
        connect(counter_, &BackgroundCount::failed, this,
                [this](quint64, const QString& message, const QString& details) { takeCountFailure(message, details); });
    }
    counter_->start(statement.text);
    updateNavigator();
    Q_EMIT reopened();
}

void ResultGrid::openAtOneMoment(const ResultQuery& query, int previousKey, double lastPlace)
{
    // An hourglass for the count, which the first screen waits for here.
    const WaitCursor waiting;
    {
        CatalogTransaction moment(model_->catalog(), CatalogTransaction::Reading);
        model_->open(query, previousKey > 0 ? std::optional(previousKey) : std::nullopt);
        findFirst(previousKey, lastPlace);
        moment.commit();
    }
    showCount(model_->count());
    updateNavigator();
    Q_EMIT reopened();
}

int ResultGrid::findFirst(int previousKey, double lastPlace)
{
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
    return previous;
}

bool ResultGrid::changedSinceFirstPage(const QList<qint64>& figures, const QString& stamp) const
{
    // The count statement's figures, then how many of the first page's rows it still saw.
    const qsizetype checked = (pending_->placeOf ? 2 : 1) + 1;
    if (figures.size() < checked)
        return false;
    if (figures.at(checked - 1) != pending_->firstPageRows)
        return true;
    return pending_->stamp && !stamp.isEmpty() && *pending_->stamp != stamp;
}

void ResultGrid::reopenAfterChange()
{
    // Left pending for open(), which stops it: "N = ..." goes should the statement fail.
    const PendingCount was = *pending_;
    // The row the user is on now, unless the one current before is still to be found.
    int key = was.previousKey;
    double place = was.lastPlace;
    if (key <= 0 || currentRow() != 0) {
        const ResultRow* row = current();
        key = row ? row->value(model_->keyField()).toInt() : 0;
        place = currentPlace();
    }
    const bool endAsked = was.endReached && currentRow() == *was.endReached;
    const bool scrolledToEnd = was.scrolledToEnd;
    open(was.query, key, place, was.recounts + 1);
    if (pending_) {
        // Asked again of the result as it is now.
        if (endAsked)
            pending_->endReached = currentRow();
        if (scrolledToEnd) {
            view_->scrollToBottom();
            pending_->scrolledToEnd = true;
        }
    } else {
        if (endAsked)
            moveTo(model_->rowCount() - 1);
        if (scrolledToEnd)
            view_->scrollToBottom();
    }
}

void ResultGrid::takeCount(const QList<qint64>& figures, const QString& stamp)
{
    if (!pending_)
        return;
    if (changedSinceFirstPage(figures, stamp)) {
        reopenAfterChange();
        return;
    }
    const qint64 rows = figures.value(0);
    std::optional<std::pair<int, qint64>> place;
    if (pending_->placeOf && figures.size() > 2)
        place.emplace(*pending_->placeOf, figures.at(1));
    // The rows past the first page are added below it: the current row and the selection
    // stay where they are.
    sizeByCount([&] { model_->setCounted(rows, place); });
    goToTheEndAsked();
    findPreviousAgain();
    showCount(rows);
    updateNavigator();
    Q_EMIT countSettled();
}

void ResultGrid::takeCountFailure(const QString& message, const QString& details)
{
    if (!pending_)
        return;
    sizeByCount([this] { model_->sizeWithoutCount(); });
    goToTheEndAsked();
    findPreviousAgain();
    clearCount();
    updateNavigator();
    Q_EMIT countSettled();
    throw CatalogError(message, details);
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = QObject::eventFilter(watched, event);
    if (pending_ && watched == view_ && event->type() == QEvent::KeyPress
        && (static_cast<QKeyEvent*>(event)->matches(QKeySequence::MoveToEndOfDocument)
            || static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectEndOfDocument))) {
        // The grid moves to the last row it holds; the result's last comes with the count.
        // One row is selected at a time, so Shift+Ctrl+End selects the same row.
        moveTo(model_->rowCount() - 1);
        pending_->endReached = currentRow();
        return true;
    }
    return handled;
}

void ResultGrid::goToTheEndAsked()
{
    if (pending_->endReached && currentRow() == *pending_->endReached) {
        // Found again is the row the user asked for.
        pending_->previousKey = 0;
        moveTo(model_->rowCount() - 1);
    }
}

void ResultGrid::noteScrollAction()
{
    // Emitted before the value follows the slider's new position.
    const QScrollBar* bar = view_->verticalScrollBar();
    if (pending_)
        pending_->scrolledToEnd = bar->sliderPosition() == bar->maximum();
}

void ResultGrid::sizeByCount(const std::function<void()>& resize)
{
    // Until the count is known the scroll bar spans the first page only. Its end then
    // stands for the result's end; a drag that goes on keeps its handle's share of the bar,
    // which now spans the whole result. Anywhere else the rows shown stay.
    QScrollBar* bar = view_->verticalScrollBar();
    const bool toEnd = pending_->scrolledToEnd && bar->sliderPosition() == bar->maximum();
    const bool dragging = bar->isSliderDown();
    const double share = bar->maximum() > 0 ? double(bar->sliderPosition()) / double(bar->maximum()) : 0.0;
    resize();
    if (toEnd) {
        view_->scrollToBottom();
    } else if (dragging) {
        view_->doItemsLayout();
        bar->setSliderPosition(int(share * bar->maximum() + 0.5));
    }
}

void ResultGrid::findPreviousAgain()
{
    const PendingCount wanted = *pending_;
    pending_.reset();
    // A row the user made current while the count ran stays current.
    if (wanted.previousKey <= 0 || currentRow() != 0)
        return;
    int previous = -1;
    try {
        previous = model_->locate(wanted.previousKey, wanted.lastPlace);
    } catch (const Error&) {
        model_->close();
        clearCount();
        Q_EMIT countSettled();
        throw;
    }
    if (previous > 0)
        moveTo(previous);
}

void ResultGrid::stopCounting()
{
    if (!pending_)
        return;
    counter_->cancel();
    pending_.reset();
    // "N = ..." would wait for a figure that never comes.
    clearCount();
}

// Gives -1 when no row is current, as an invalid index does.
int ResultGrid::currentRow() const
{
    return view_->currentIndex().row();
}

// Row 30 of 120 gives 0.25, and the last of 4 rows gives 0.75. The top row, no current row and an
// empty result all give 0.
double ResultGrid::currentPlace() const
{
    const int rows = model_->rowCount();
    return rows > 0 && currentRow() > 0 ? double(currentRow()) / double(rows) : 0.0;
}

// The pointer leads into a page held by the model. Closing the model or fetching further pages can
// drop that page, so use the row at once and do not store it.
const ResultRow* ResultGrid::current() const
{
    return model_->isOpen() ? model_->row(currentRow()) : nullptr;
}

void ResultGrid::moveTo(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    // Keeps the column the user is in; without a current cell the column is -1 and becomes 0.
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
    // The last row is known once the count is.
    last_->setEnabled(rows > 0 && row != rows - 1 && !pending_);
}

} // namespace velmora
