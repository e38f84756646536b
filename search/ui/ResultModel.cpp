/*
 * Presents a search result as a Qt table that is read one page at a time. openRows() builds a new
 * pager and stores its first page; a count, run here or handed in through setCounted(), then
 * reaches resize(), which tells the view how many rows there are. A cell's text comes by way of
 * data(), rowForDisplay(), row() and page(), which answers from pages_ or fetches through result_.
 * keep() stores each fetched page and drops the least recently used one when there are too many.
 * close() resets result_, count_, sized_ and pages_ together, and openRows() starts with it.
 */
#include "search/ui/ResultModel.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"

#include <QMetaObject>
#include <algorithm>
#include <limits>

namespace velmora {

ResultModel::ResultModel(Catalog& catalog, QStringList resultFields, QStringList calculatedFields, QString keyField,
                         QObject* parent)
    : QAbstractTableModel(parent), catalog_(catalog),
      fields_{resultFields + calculatedFields, int(resultFields.size()), std::move(keyField)}, nullability_(catalog)
{
    // The names list holds the statement's columns first and the calculated fields after them.
    // With 5 statement columns and 2 calculated ones, indexes 0 to 4 pass and 5 or 6 is refused,
    // because SQL such as that of checkedCountStatement() can name only a column the statement
    // has.
    keyIndex_ = int(fields_.names.indexOf(fields_.key));
    if (keyIndex_ < 0 || keyIndex_ >= fields_.statementColumns)
        throw Error(QStringLiteral("The search result has no column %1 to locate rows by").arg(fields_.key));
}

ResultModel::~ResultModel() = default;

void ResultModel::setColumns(QList<ResultColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    // data() reads values by position, so each field name is resolved once here; columnFields_[i]
    // belongs to columns_[i].
    columnFields_.clear();
    for (const ResultColumn& column : columns_) {
        const int index = fieldIndex(column.field);
        if (index < 0)
            throw Error(QStringLiteral("The search result has no field %1 for the grid").arg(column.field));
        columnFields_ << index;
    }
    endResetModel();
}

void ResultModel::setCellStyle(const QBrush& background, const QBrush& foreground, const QFont& font)
{
    cellBackground_ = background;
    cellForeground_ = foreground;
    cellFont_ = font;
}

void ResultModel::setPageSize(int rows)
{
    beginResetModel();
    // At least one row, since row() and locate() divide by the page size.
    pageSize_ = std::max(1, rows);
    if (result_)
        result_->setPageSize(pageSize_);
    // Page numbers mean other rows under another size: row 250 lies in page 2 at 100 rows a page
    // but in page 5 at 50.
    pages_.clear();
    endResetModel();
}

void ResultModel::setBudgets(const PagingBudgets& budgets)
{
    budgets_ = budgets;
    if (result_)
        result_->setBudgets(budgets_);
}

int ResultModel::fieldIndex(const QString& field) const
{
    return int(fields_.names.indexOf(field));
}

void ResultModel::openRows(const ResultQuery& query, std::optional<int> placeOf)
{
    // A row of the first page before (the usual current row while the user types) most
    // likely heads the result again, where locate() finds it without a count.
    const bool placeFar = placeOf && !(result_ && result_->firstPageHolds(*placeOf));
    // The test above has to come first, as it asks the old result that close() destroys. From here
    // until the first page is read and calculated no member is assigned, so an Error leaves the
    // model closed.
    close();
    auto result = std::make_unique<ResultPager>(catalog_, fields_, nullability_, query, budgets_, pageSize_,
                                                placeFar ? placeOf : std::nullopt);
    Page first;
    first.rows = calculated(result->firstPage());

    beginResetModel();
    result_ = std::move(result);
    count_ = qint64(first.rows.size());
    result_->setSize(count_);
    // With 100 rows a page, 40 rows are the whole result, while exactly 100 leave the size open
    // because more may follow. Until a count arrives the grid lists just these rows.
    sized_ = count_ < pageSize_;
    keep(0, std::move(first));
    endResetModel();
}

qint64 ResultModel::runCount(std::optional<int> placeOf)
{
    if (!result_)
        return 0;
    qint64 count = 0;
    try {
        count = result_->count(placeOf);
    } catch (const Error&) {
        // sizeWithoutCount() handles its own Error, so the bare throw after it still raises the
        // one from the count.
        sizeWithoutCount();
        throw;
    }
    // A first page that is not full holds the whole result as it was fetched.
    if (!sized_)
        resize(count);
    // This is the statement's figure; count_ can differ from it when a short first page had
    // already settled the size.
    return count;
}

// An empty optional means that a count statement still has to run; a closed model answers 0.
std::optional<qint64> ResultModel::settleKnownCount()
{
    if (!result_)
        return 0;
    if (sized_)
        return count_;
    const std::optional<qint64> counted = result_->countedWithFirstPage();
    if (counted)
        resize(*counted);
    return counted;
}

ResultModel::CountStatement ResultModel::countStatement(std::optional<int> placeOf)
{
    return result_ ? result_->countStatement(placeOf) : CountStatement{};
}

ResultModel::CountStatement ResultModel::checkedCountStatement(std::optional<int> placeOf)
{
    CountStatement statement = countStatement(placeOf);
    if (!result_)
        return statement;
    // Rows with a null key are left out here and in firstPageRows() alike, so the two figures can
    // be compared. If page 0 is no longer kept, both come to 0, and the literal 0 also avoids an
    // empty "in ()" list, which is not valid SQL.
    QStringList keys;
    if (const auto first = pages_.find(0); first != pages_.end())
        for (const ResultRow& row : first->second.rows)
            if (!row.at(keyIndex_).isNull())
                keys << QString::number(row.at(keyIndex_).toLongLong());
    // The keys are integers the catalog gave, written in as numbers. One statement reads
    // both as of one moment on either engine.
    const QString held = keys.isEmpty() ? QStringLiteral("0")
                                        : QStringLiteral("(select count(*) from (%1) h where h.%2 in (%3))")
                                              .arg(result_->query().select, fields_.key, keys.join(QLatin1Char(',')));
    // For keys 7 and 9 in a key field K, the added column reads "(select count(*) from (...) h
    // where h.K in (7,9))". Each arg() call takes its strings together and fills the places in one
    // pass, so a "%1" inside the inserted SQL is not mistaken for a place.
    statement.text = QStringLiteral("select c.*, %1 from (%2) c").arg(held, statement.text);
    return statement;
}

int ResultModel::firstPageRows() const
{
    const auto first = pages_.find(0);
    if (first == pages_.end())
        return 0;
    return int(std::count_if(first->second.rows.begin(), first->second.rows.end(),
                             [this](const ResultRow& row) { return !row.at(keyIndex_).isNull(); }));
}

void ResultModel::setCounted(qint64 rows, std::optional<std::pair<int, qint64>> place)
{
    if (!result_)
        return;
    // Unlike runCount(), this resizes even if sized_ is already set, so the figure handed in
    // replaces the one the grid had.
    if (place)
        result_->keepPlace(*place);
    resize(rows);
}

void ResultModel::sizeWithoutCount()
{
    if (!result_ || sized_)
        return;
    // The count statement's own error is the one the user reads; should this count fail as
    // well, that error tells nothing the first one does not.
    try {
        resize(result_->countStatementRows());
    } catch (const Error&) {
    }
}

void ResultModel::open(const ResultQuery& query, std::optional<int> placeOf)
{
    openRows(query, placeOf);
    try {
        runCount(placeOf);
    } catch (const Error&) {
        // runCount() may already have sized the grid by its fallback before raising the Error;
        // open() gives up those rows too, so that it either succeeds whole or leaves nothing open.
        close();
        throw;
    }
}

void ResultModel::resize(qint64 rows)
{
    // The grid addresses rows by int; no catalog holds more than its 32-bit UIDs give.
    rows = std::clamp<qint64>(rows, 0, std::numeric_limits<int>::max());
    // Qt wants inclusive row ranges, and the count must change between the begin and end calls.
    // Growing from 100 to 250 inserts rows 100 to 249; shrinking from 100 to 80 removes rows 80 to
    // 99. An equal count sends no signal.
    sized_ = true;
    result_->setSize(rows);
    if (rows > count_) {
        beginInsertRows(QModelIndex(), int(count_), int(rows - 1));
        count_ = rows;
        endInsertRows();
    } else if (rows < count_) {
        beginRemoveRows(QModelIndex(), int(rows), int(count_ - 1));
        count_ = rows;
        endRemoveRows();
    }
}

void ResultModel::close()
{
    // Nothing to drop, so views are spared a needless reset.
    if (!result_ && pages_.empty())
        return;
    beginResetModel();
    result_.reset();
    count_ = 0;
    sized_ = false;
    pages_.clear();
    endResetModel();
}

std::pair<int, int> ResultModel::pageRows(int pageIndex) const
{
    // With 250 rows and 100 a page, page 2 gives {200, 249}. Page 3 would give {300, 249}, a range
    // of no rows, which fetchPage() answers with an empty page.
    const int first = pageIndex * pageSize_;
    const int last = int(std::min<qint64>(count_ - 1, qint64(first) + pageSize_ - 1));
    return {first, last};
}

std::vector<ResultRow> ResultModel::calculated(std::vector<ResultRow> rows) const
{
    if (calcFields_)
        for (ResultRow& row : rows)
            calcFields_(row);
    return rows;
}

ResultModel::Page ResultModel::fetchPage(int pageIndex)
{
    const auto [first, last] = pageRows(pageIndex);
    const int rows = last - first + 1;
    Page page;
    if (rows <= 0)
        return page;
    // A kept page next to this one leads straight to it wherever it lies.
    const ResultRow* before = nullptr;
    const ResultRow* after = nullptr;
    // The last row of the page before borders this page only if that page is full; one that came
    // back short, or was left empty by a failed paint, would point to the wrong place. For the
    // page after, its first row is enough. Both pointers lead into pages_, so the pages must stay
    // unchanged until rowsAt() returns.
    if (auto found = pages_.find(pageIndex - 1); found != pages_.end() && int(found->second.rows.size()) == pageSize_)
        before = &found->second.rows.back();
    else if (auto found = pages_.find(pageIndex + 1); found != pages_.end() && !found->second.rows.empty())
        after = &found->second.rows.front();
    page.rows = calculated(result_->rowsAt(first, rows, before, after));
    return page;
}

void ResultModel::keep(int pageIndex, Page page)
{
    // The newest stamp goes on before the eviction loop, which removes the lowest one, so the page
    // just stored is not the one dropped.
    page.lastUse = ++useClock_;
    pages_[pageIndex] = std::move(page);
    while (int(pages_.size()) > maxPages_) {
        auto oldest = std::min_element(pages_.begin(), pages_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        pages_.erase(oldest);
    }
}

const ResultModel::Page& ResultModel::page(int pageIndex)
{
    // A map does not move its entries, so the returned reference holds until that page is evicted,
    // replaced or cleared. A later fetch can do this, so callers should not hold on to rows across
    // fetches.
    if (auto found = pages_.find(pageIndex); found != pages_.end()) {
        found->second.lastUse = ++useClock_;
        return found->second;
    }
    keep(pageIndex, fetchPage(pageIndex));
    return pages_.at(pageIndex);
}

const ResultRow* ResultModel::row(int row)
{
    if (!result_ || row < 0 || row >= count_)
        return nullptr;
    // Row 250 at 100 rows a page is entry 50 of page 2. The page can hold fewer rows than count_
    // promises, if the result shrank since the count or the fetch failed, and then the answer is
    // nullptr.
    const int pageIndex = row / pageSize_;
    const Page& p = page(pageIndex);
    const std::size_t inPage = std::size_t(row - pageIndex * pageSize_);
    return inPage < p.rows.size() ? &p.rows[inPage] : nullptr;
}

QVariant ResultModel::value(int rowIndex, const QString& field)
{
    const ResultRow* r = row(rowIndex);
    return r ? r->value(field) : QVariant();
}

int ResultModel::locate(int key, double lastPlace)
{
    if (!result_ || count_ == 0)
        return -1;
    // The row that was current usually still heads the result, and the grid shows the
    // first page anyway: look there before asking the catalog.
    page(0);
    // A null key would convert to 0 and match a search for key 0, so it is skipped.
    for (const auto& [pageIndex, p] : pages_)
        for (std::size_t i = 0; i < p.rows.size(); ++i)
            if (!p.rows[i].at(keyIndex_).isNull() && p.rows[i].at(keyIndex_).toInt() == key)
                return pageIndex * pageSize_ + int(i);
    // Everything fits in the first page, which has just been searched, so the catalog has nothing
    // to add.
    if (count_ <= pageSize_)
        return -1;
    auto found = result_->locate(key, lastPlace);
    if (!found)
        return -1;
    // The pager gives the row's position in the whole result and the rows of its page. Position
    // 250 at 100 rows a page is stored as page 2, so showing the row needs no second fetch.
    keep(found->first / pageSize_, Page{calculated(std::move(found->second))});
    return found->first;
}

qsizetype ResultModel::rowsHeld() const
{
    qsizetype held = 0;
    for (const auto& [index, p] : pages_)
        held += qsizetype(p.rows.size());
    return held;
}

const ResultRow* ResultModel::rowForDisplay(int rowIndex) const
{
    // data() is const for Qt, yet reading a cell may fetch a page and change the cache.
    auto* self = const_cast<ResultModel*>(this);
    try {
        return self->row(rowIndex);
    } catch (const Error& e) {
        // Keep the page as fetched-empty so that painting does not ask again.
        self->keep(rowIndex / pageSize_, Page{});
        const QString message = e.message();
        // The queued call runs after painting has returned to the event loop. It carries a copy of
        // the message, as the caught Error is gone by then, and Qt drops the call if the model is
        // destroyed first.
        QMetaObject::invokeMethod(
            self, [message] { throw CatalogError(message); }, Qt::QueuedConnection);
        return nullptr;
    }
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(count_);
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    const ResultColumn& column = columns_.at(index.column());
    // Only the display role reads a row; alignment, colours and font are answered without a fetch.
    switch (role) {
    case Qt::DisplayRole: {
        const ResultRow* r = rowForDisplay(index.row());
        if (!r)
            return {};
        const QVariant& v = r->at(columnFields_.at(index.column()));
        if (column.display)
            return column.display(v);
        return v.isNull() ? QString() : v.toString();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    case Qt::BackgroundRole:
        // A brush without a style counts as not set, and the invalid QVariant lets the view use
        // its own colours.
        return cellBackground_.style() == Qt::NoBrush ? QVariant() : QVariant(cellBackground_);
    case Qt::ForegroundRole:
        return cellForeground_.style() == Qt::NoBrush ? QVariant() : QVariant(cellForeground_);
    case Qt::FontRole:
        return cellFont_ ? QVariant(*cellFont_) : QVariant();
    default:
        return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    const ResultColumn& column = columns_.at(section);
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::BackgroundRole:
        return column.titleBackground.style() == Qt::NoBrush ? QVariant() : QVariant(column.titleBackground);
    default:
        return {};
    }
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace velmora
