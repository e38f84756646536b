#pragma once

#include "search/paging/ResultPager.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Catalog;

// One grid column over a field of the result.
struct ResultColumn {
    QString field;
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The cell's text; without one, a null shows empty and any other value as text.
    std::function<QString(const QVariant&)> display;
    // The title's background; none keeps the header's own colour.
    QBrush titleBackground;
};

// A read-only table over a search result that may hold a million rows.
//
// It never holds the whole result. Its size comes from the count statement. The first page
// is fetched when it opens, every other page when the grid first asks for it, and only the
// last few pages used are kept; the open result (ResultPager) reads them.
//
// Pages show the catalog as it is when they are fetched: another program's changes after
// open() appear in pages fetched later. The owner's callback fills the calculated fields
// once per fetched row.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CalcFields = std::function<void(ResultRow&)>;

    // `resultFields` names the statement's columns in their order as the catalog spells
    // them (the engine may fold the names it reports); `calculatedFields` follow them.
    // `keyField` is the unique column that locate() searches.
    ResultModel(Catalog& catalog, QStringList resultFields, QStringList calculatedFields, QString keyField,
                QObject* parent = nullptr);
    ~ResultModel() override;

    void setColumns(QList<ResultColumn> columns);
    void setCalcFields(CalcFields calcFields) { calcFields_ = std::move(calcFields); }
    // Background, text colour and font of every cell.
    void setCellStyle(const QBrush& background, const QBrush& foreground, const QFont& font);
    void setPageSize(int rows);
    void setBudgets(const PagingBudgets& budgets);
    const PagingBudgets& budgets() const { return budgets_; }
    int pageSize() const { return pageSize_; }

    // Runs the ordered statement for the first page and makes the result current. A first
    // page that is not full is the whole result. On an Error the model is left closed.
    // `placeOf` is the key that locate() will look for next. A pass that counts the result on
    // the way to the first page counts its place too, unless the previous first page held it.
    void openRows(const ResultQuery& query, std::optional<int> placeOf = {});
    // Runs the count statement of the open result, sizes the grid and returns the figure.
    // When the count fails, the grid is sized by counting the statement's own rows, so it
    // still lists every row; then the count's Error is raised.
    // `placeOf` is the key that locate() will look for next (the row that was current). The
    // same statement counts its place where it can.
    qint64 runCount(std::optional<int> placeOf = {});
    // Both, as one step: on an Error of either the model is left closed (empty).
    void open(const ResultQuery& query, std::optional<int> placeOf = {});

    // For a count that runs elsewhere (BackgroundCount) while the grid shows the first page.
    // The open result's size where no count statement need run for it: a first page that is
    // not full, or a count made on the way to the first page (the grid is sized by it).
    std::optional<qint64> settleKnownCount();
    // The statement that counts the open result, as its count statement's first column;
    // where one pass can count it, the place of `placeOf`'s row (the rows before it) as the
    // second column.
    using CountStatement = ResultPager::CountStatement;
    CountStatement countStatement(std::optional<int> placeOf);
    // The same statement with one column more, last: how many of the first page's rows the
    // result holds as it counts. Fewer than firstPageRows() tell that rows of the first
    // page went after it was read (rows that came have new keys, which the catalog's change
    // stamp tells).
    CountStatement checkedCountStatement(std::optional<int> placeOf);
    int firstPageRows() const;
    // Sizes the grid by such a count; `place` (a key and the rows before its row) is kept
    // for locate().
    void setCounted(qint64 rows, std::optional<std::pair<int, qint64>> place = {});
    // When such a count failed: the grid is sized by counting the statement's own rows, so
    // that it still lists every row; when that fails too, it lists the first page.
    void sizeWithoutCount();
    // Whether the grid has the result's size, not only its first page's.
    bool isSized() const { return sized_; }
    Catalog& catalog() const { return catalog_; }
    // The unique column that locate() searches.
    const QString& keyField() const { return fields_.key; }
    void close();
    bool isOpen() const { return bool(result_); }
    // How many rows the grid has: the count statement's figure (0 while closed).
    qint64 count() const { return count_; }

    // The row whose key field equals `key`, or -1 when the result has none.
    // It is found in a kept page, or else by counting the rows that sort before it (never by
    // reading them). The first page and the row's page are fetched. `lastPlace` is where the
    // row was seen last, as a share of the result (0 top, 1 bottom). Past the middle the rows
    // after it are counted instead, so a row near the end is found as fast as one at the top.
    int locate(int key, double lastPlace = 0.0);

    // A row's values, its page fetched if needed; nullptr outside the result.
    const ResultRow* row(int row);
    QVariant value(int row, const QString& field);
    int fieldIndex(const QString& field) const;
    const QList<ResultColumn>& columns() const { return columns_; }

    // How many statements fetched pages since open(), for tests and benchmarks.
    int pagesFetched() const { return result_ ? result_->pagesFetched() : 0; }
    // How many pages and places were read in parts (or within one group of the order's
    // leading values) since open(). For tests: each such read falls back to the whole
    // statement when it fails.
    int partReads() const { return result_ ? result_->partReads() : 0; }
    // How many rows are held in memory now.
    qsizetype rowsHeld() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Page {
        std::vector<ResultRow> rows;
        quint64 lastUse = 0;
    };

    const Page& page(int pageIndex);
    Page fetchPage(int pageIndex);
    // Fills the calculated fields of freshly read rows.
    std::vector<ResultRow> calculated(std::vector<ResultRow> rows) const;
    void keep(int pageIndex, Page page);
    std::pair<int, int> pageRows(int pageIndex) const;
    void resize(qint64 rows);
    // A fetch during painting cannot throw through the grid: the page stays empty and the
    // error is raised again from the event loop, where the window's handler shows it.
    const ResultRow* rowForDisplay(int row) const;

    Catalog& catalog_;
    ResultFields fields_;
    int keyIndex_ = -1;
    QList<ResultColumn> columns_;
    QList<int> columnFields_;
    CalcFields calcFields_;
    QBrush cellBackground_;
    QBrush cellForeground_;
    std::optional<QFont> cellFont_;

    int pageSize_ = 100;
    PagingBudgets budgets_;
    ColumnNullability nullability_;
    // The open result; none while closed.
    std::unique_ptr<ResultPager> result_;
    qint64 count_ = 0;
    bool sized_ = false;  // count_ is the result's size, not only its first page
    int maxPages_ = 16;
    std::map<int, Page> pages_;
    quint64 useClock_ = 0;
};

} // namespace velmora
