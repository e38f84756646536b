#pragma once

#include "catalog/PartReaders.h"
#include "search/SortDirection.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

class Catalog;

// A search result the grid shows: the statement without its order, the order, and the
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

// The values of one fetched row, by field name: the statement's columns in their order,
// then the calculated fields, which start out null.
class ResultRow {
public:
    ResultRow(const QStringList* fields, std::vector<QVariant> values) : fields_(fields), values_(std::move(values)) {}

    // The field's value; an Error when the row has no such field.
    const QVariant& value(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);
    const QVariant& at(qsizetype index) const { return values_.at(std::size_t(index)); }

private:
    qsizetype indexOf(const QString& field) const;

    const QStringList* fields_;
    std::vector<QVariant> values_;
};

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
// last few pages used are kept. A page is read in one of three ways:
// (1) next to a kept page: from that page's edge row, comparing the order's columns as one
//     row value;
// (2) far from both ends: from a sampled row a little before it, whose place a count gives;
// (3) else by offset from the nearer end (the reversed order reads from the end), so the
//     last row costs no more than the first.
//
// Where the catalog reads a search in parts (ResultQuery::libraryParts), the count, sorted
// pages, places and far pages may be read in parts. The rows are the same either way.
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
    void setBudgets(const PagingBudgets& budgets) { budgets_ = budgets; }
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
    struct CountStatement {
        QString text;
        std::optional<int> placeOf;  // whose place the second column gives
    };
    CountStatement countStatement(std::optional<int> placeOf);
    // Sizes the grid by such a count; `place` (a key and the rows before its row) is kept
    // for locate().
    void setCounted(qint64 rows, std::optional<std::pair<int, qint64>> place = {});
    // When such a count failed: the grid is sized by counting the statement's own rows, so
    // that it still lists every row; when that fails too, it lists the first page.
    void sizeWithoutCount();
    // Whether the grid has the result's size, not only its first page's.
    bool isSized() const { return sized_; }
    Catalog& catalog() const { return catalog_; }
    void close();
    bool isOpen() const { return open_; }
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
    int pagesFetched() const { return pagesFetched_; }
    // How many pages and places were read in parts (or within one group of the order's
    // leading values) since open(). For tests: each such read falls back to the whole
    // statement when it fails.
    int partReads() const { return partReads_; }
    // How many rows are held in memory now.
    qsizetype rowsHeld() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Which way a read runs through the result: in its order from the top, or in reverse
    // from the end.
    enum class Way { InOrder, Reversed };
    static Way opposite(Way way) { return way == Way::InOrder ? Way::Reversed : Way::InOrder; }
    // Whether the rows read next to an anchor row take the anchor's own as well.
    enum class Anchor { Excluded, Included };

    struct Page {
        std::vector<ResultRow> rows;
        quint64 lastUse = 0;
    };

    const Page& page(int pageIndex);
    Page fetchPage(int pageIndex);
    std::vector<ResultRow> fetchByOffset(int first, int rows);
    std::vector<ResultRow> fetchForward(int first, int rows);
    // The first rows of the result in `way`, of those the condition on "s" takes (empty:
    // all). `text` reads them as one statement. Where the catalog reads in parts, they come
    // from the first rows of each part instead when the engine would sort the whole result,
    // or read down an index past its budget. `firstGroupMayFill` is false when the first group
    // of leading values is known to hold fewer rows than wanted.
    std::vector<ResultRow> fetchFirst(const QString& text, const QString& condition, Way way, int rows,
                                      bool firstGroupMayFill = true);
    // The open result's size, with the place of `placeOf`'s row counted on the same pass
    // where the engine can (kept for locate()).
    qint64 countResult(std::optional<int> placeOf);
    // The open result's size, counted now unless known, with the place of the row to find
    // again when the previous first page did not hold it. None when the count fails.
    // When `leadFrom` is given and the count runs here, it receives a condition on "s" from
    // the first row's value of the order's first column (in `way`). Rows before that row fail
    // it. It stays empty when no such value is known.
    std::optional<qint64> countedFirst(Way way = Way::InOrder, QString* leadFrom = nullptr);
    // The count statement's figure with such a condition, where no row's place is counted;
    // none where the count statement cannot give the value on its pass.
    std::optional<qint64> countWithLead(Way way, QString& leadFrom);
    // Whether the engine sorts the open result's rows for its order (no index gives it):
    // the same for every page of one result, so the engine's plan is asked once.
    bool orderSorts();
    // Under an order the engine sorts: a page far from both ends, `skipped` rows from the
    // top or the end. It is read from the one group of rows that holds it (fetchFarInGroup).
    // Else the engine sorts only the UIDs to find the page's edge row, and the page follows
    // from that row. Sorting whole rows to skip to it took seconds at a million rows.
    // Nothing when the catalog does not read in parts, or the page is near an end.
    std::optional<std::vector<ResultRow>> fetchFarInSort(qint64 skipped, Way way, int rows);
    // Under an order an index gives: a page far from both ends, from its first row. It is
    // read down the index from a sampled row a little before it, not from the top past
    // hundreds of thousands of rows. The parts count the sampled row's place at once.
    // Nothing when the catalog does not read in parts, or the page is near an end.
    std::optional<std::vector<ResultRow>> fetchFarInIndex(int first, int rows);
    // The same where the result is read as one statement, for a page tens of thousands of
    // rows from both ends: read down the index from a sampled row a little before it, whose
    // place one count gives. Nothing where the sampled row lies past the page.
    std::optional<std::vector<ResultRow>> fetchFarByRank(int first, int rows);
    // Whether the catalog reads the open result in parts.
    bool readsInParts();
    // The result's size and the place of the row of `key`, counted on one pass by a
    // statement of its own; nothing where the catalog reads in parts under an order an
    // index gives, the first page holds the row or the result does not.
    std::optional<std::pair<qint64, qint64>> countWithPlace(int key);
    // The condition on "s" that a row sorts before the row of `key`; nothing where the first
    // page holds that row or the result does not.
    std::optional<QString> placeFilter(int key);
    bool firstPageHolds(int key) const;
    // The result's rows at UIDs spread evenly over those of the rows' table, among those the
    // condition on "s" takes (none: all), in the order: each row's values of the order's
    // columns. Empty when the table has none.
    std::vector<std::vector<QVariant>> sampleInOrder(const QString& condition);
    // Whether the open result holds at most `rows` rows, as its share of the sample tells.
    bool sampledRowsUpTo(qint64 rows);
    // sampleInOrder({}) of the open result, read once.
    const std::vector<std::vector<QVariant>>& farSample();
    // How many rows lie from each of `cuts` (values of the order's columns, in the order)
    // to the next, counted in parts at once; nothing where the parts could not be read.
    std::optional<std::vector<qint64>> countBetween(const std::vector<std::vector<QVariant>>& cuts);
    // Finds where to start reading a far page. The cuts are `edge`, then the rows of `sample`
    // up to `upTo` (values of `fields`). Returns the key of the last cut at or before the row
    // `target` rows past the edge, and how many rows lie before that cut. Only rows that
    // `condition` takes count; Way::Reversed counts from the end. Nothing when the parts could
    // not be read.
    std::optional<std::pair<int, qint64>> cutBefore(std::vector<QVariant> edge,
                                                    const std::vector<std::vector<QVariant>>& sample, std::size_t upTo,
                                                    qint64 target, const QStringList& fields,
                                                    const QString& condition, Way way);
    // The same for rows of `fields`' values between the cuts, of the rows `condition` takes;
    // Way::Reversed: the cuts in reverse order.
    std::optional<std::vector<qint64>> countBetween(const std::vector<std::vector<QVariant>>& cuts,
                                                    const QStringList& fields, const QString& condition,
                                                    Way way);
    // Under an order an index gives, how many rows sort before the key's row, counted in
    // parts from the first row on, cut at sampled rows; nothing where the catalog does not
    // read in parts, or the result does not hold the key.
    std::optional<qint64> rankInIndex(int key);
    // The rows of a result under an order the engine sorts, by their values of the order's
    // leading columns (leadingFields(); the rest, the name and the key, an index gives in
    // their order), a group for each set of values: its rows, in the order's order.
    struct OrderGroup {
        qint64 representative = 0;  // the key of one of its rows
        qint64 rows = 0;
        std::vector<QVariant> values;
    };
    // The groups counted in parts, kept for the open result: a dragged scroll bar asks for
    // one far page after another. Nothing when the parts could not be read, or the groups
    // are too many to be worth it.
    const std::vector<OrderGroup>* orderGroups();
    // The groups of `rowsOf` (a row's key: the rows of its part's group), in the order's order,
    // the same values' groups of several parts as one; nothing when a key's row is gone.
    std::optional<std::vector<OrderGroup>> groupsInOrder(const QHash<qint64, qint64>& rowsOf);
    // The page `skipped` rows from the top or the end, read from within its group alone:
    // the rows of a small group are found in parts and sorted by themselves, a large one is
    // read down the index that gives the rest of the order, the leading columns being
    // fixed. Nothing when the groups are not known or the catalog changed meanwhile.
    std::optional<std::vector<ResultRow>> fetchFarInGroup(qint64 skipped, Way way, int rows);
    // The group that holds the page `skipped` rows from the top (or the end), and the page's
    // place in it in that direction, found about the sampled row at the page's place: among
    // the groups of the rows sorted around it, or where those are too many, the sampled row's
    // own group when it holds the whole page; nothing else.
    std::optional<std::pair<OrderGroup, qint64>> sampledGroupHolding(qint64 skipped, Way way, int rows);
    // The same, where the group of the row `skipped` rows from the top (or the end) is one of
    // those whose first leading value lies from the value of `lowKey`'s row to `highKey`'s.
    std::optional<std::pair<OrderGroup, qint64>> groupHoldingAmong(int lowKey, int highKey, qint64 skipped,
                                                                   Way way);
    // The `rows` rows of a large group past its first `skipped` in the order (from its end:
    // reversed), found from the group's sampled rows, in the order; nothing when they could
    // not be read so.
    std::optional<std::vector<ResultRow>> readFarInLargeGroup(const OrderGroup& group, qint64 skipped, Way way,
                                                              int rows);
    // The page whose edge row lies `skipped` rows from the top or the end of `rowsOf` (a
    // source of rows named "s"), read from that row on; nothing when it is not whole.
    std::optional<std::vector<ResultRow>> pageFromEdgeRow(const QString& rowsOf, qint64 skipped, Way way, int rows);
    std::optional<std::vector<ResultRow>> readFirstInParts(const QString& condition, Way way, int rows,
                                                           bool sortAnyway);
    // The first `rows` rows by `order` of those `parts` hold, each part's keys in that order
    // (its first rows, as many as the page's or all it has), that `condition` takes.
    std::vector<ResultRow> firstOfParts(const std::vector<std::vector<qint64>>& parts, const QString& condition,
                                        const QString& order, int rows);
    // Under an order of one leading column: each part's first row by it, found on the pass
    // that counts the result (kept for runCount()); nothing where the parts cannot be read
    // or rows without a value come first.
    std::optional<std::vector<qint64>> firstsCounting(const QString& lead, Way way);
    // Three counts in parts on one pass: the result's rows, those before the group of the
    // representative's leading values (none of them null), and the group's own. Way::Reversed
    // counts from the end. Nothing when the parts could not be read.
    struct GroupCount {
        qint64 rows = 0;
        qint64 before = 0;
        qint64 group = 0;
    };
    std::optional<GroupCount> countAroundGroup(int representative, Way way);
    // The result's first group (last, Way::Reversed), where the sample's first (last) row is
    // of it; found on the pass that counts the result (kept for runCount()).
    std::optional<OrderGroup> sampledFirstGroup(Way way);
    // Under an order of one column (and the key) that an index gives: the first rows, read
    // down the index from the least value of that column in the result (the greatest when
    // reversed). The parts find that value while they count the result. The read may take
    // twice the index budget. Nothing otherwise.
    std::optional<std::vector<ResultRow>> readFromFirstValue(Way way, int rows);
    // Under an order the engine sorts: the first rows, when the first row's group of leading
    // values holds them all. The parts find that row from the search index alone. The group's
    // rows are then read down the index of the rest of the order, those values fixed, within
    // the index budget. Nothing otherwise, and nothing for an order of one column.
    std::optional<std::vector<ResultRow>> readFirstInLeadingGroup(const QString& condition, Way way, int rows);
    // The order's leading columns: all but its last two, the name and the key.
    QStringList leadingFields() const;
    // The condition on "s" that the order's leading columns hold the values of the row whose
    // key is `representative`: `values` (null: "is null").
    QString sameLeadingValues(qint64 representative, const std::vector<QVariant>& values) const;
    // How many rows sort before the key's row, which the result holds, or after it, counted in
    // parts; nothing where the catalog does not read in parts.
    std::optional<qint64> rankInParts(int key, bool keyLacksValue, Way way);
    // The rows of a page as the statement gives them; nothing when it ran past the budget.
    std::optional<std::vector<ResultRow>> readRows(const QString& text, std::optional<std::chrono::milliseconds> budget);
    // With their calculated fields, in the result's order.
    std::vector<ResultRow> finished(std::vector<ResultRow> rows, Way way);
    void resize(qint64 rows);
    // The `rows` rows next to the anchor's row in the order (after it, Way::InOrder, or before
    // it), and it among them with Anchor::Included; `anchorLacksValue`: the anchor's row has no
    // value in one of the order's columns.
    std::vector<ResultRow> fetchFromAnchor(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor,
                                           int rows);
    std::vector<ResultRow> runRows(const QString& text, Way way);
    void keep(int pageIndex, Page page);
    std::pair<int, int> pageRows(int pageIndex) const;
    // Way::Reversed: read in the reverse of the result's order. The engine sees that as the
    // order list's columns descending unless the result itself runs in reverse.
    QString orderBy(const QString& qualifier, Way way) const;
    bool inColumnsDescending(Way way) const
    {
        return (way == Way::Reversed) != (query_.direction == SortDirection::Descending);
    }
    // The order over the columns of a select named s, in a form no index gives.
    QString sortedOrderBy(Way way) const;
    QString rowValue(const QString& qualifier) const;
    QString anchorValue(int anchorKey) const;
    // The condition that takes the rows after the anchor's row in the order (Way::InOrder; else
    // before it), and the anchor's own with Anchor::Included.
    // `reach`: whether every such row is wanted (a count), or a read that the rows lacking a
    // first value at the end of an index's order cut short, which its caller finds short.
    enum class Reach { StopsAtNulls, Whole };
    QString sortsNextTo(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor, Reach reach);
    // Whether a row (of `qualifier`; the key's, nothing when the result does not hold it; one
    // read) has no value in one of the order's columns.
    QString lacksOrderValue(const QString& qualifier) const;
    std::optional<bool> lacksOrderValue(int key);
    bool lacksOrderValue(const ResultRow& row) const;
    // Whether the column of the open result may hold null, as its table declares it (the
    // key never does); asked of the catalog once per column.
    bool mayLackValue(const QString& field);
    // The values of `fields` of the row whose key is `anchorKey`, as a row the engine compares.
    QString anchorValueOf(const QStringList& fields, int anchorKey) const;
    // Under an order the engine sorts, on a catalog read in parts: the `rows` rows past the
    // anchor (`comparison` and `condition` as fetchFromAnchor's, reversed under Way::Reversed)
    // when the anchor's own group of leading values holds them all; nothing otherwise, and
    // `groupGoesOn` tells whether the group holds any row past the anchor.
    std::optional<std::vector<ResultRow>> readInAnchorGroup(int anchorKey, const QString& condition,
                                                            const QString& comparison, Way way, int rows,
                                                            bool& groupGoesOn);
    // A fetch during painting cannot throw through the grid: the page stays empty and the
    // error is raised again from the event loop, where the window's handler shows it.
    const ResultRow* rowForDisplay(int row) const;

    Catalog& catalog_;
    QStringList fields_;
    int resultFieldCount_ = 0;
    QString keyField_;
    int keyIndex_ = -1;
    QList<ResultColumn> columns_;
    QList<int> columnFields_;
    CalcFields calcFields_;
    QBrush cellBackground_;
    QBrush cellForeground_;
    std::optional<QFont> cellFont_;

    int pageSize_ = 100;
    PagingBudgets budgets_;
    std::optional<bool> orderSorts_;  // orderSorts() of the open result, once asked
    std::optional<bool> inParts_;     // readsInParts() of the open result, once decided
    std::optional<std::vector<OrderGroup>> orderGroups_;  // orderGroups() of the open result, once read
    bool leadingGroupTooSlow_ = false;  // readFirstInLeadingGroup() ran past its budget for the open result
    std::optional<std::vector<QVariant>> firstRow_;  // the open result's first row's values of the order's columns
    qint64 sampledSpan_ = 0;  // the UIDs the last sample was spread over
    std::optional<std::vector<std::vector<QVariant>>> farSample_;  // sampleInOrder({}) of the open result, once read
    std::optional<qint64> rowsCounted_;  // the open result's size, counted with its first page's rows
    std::optional<std::pair<int, qint64>> placeCounted_;  // a key and its place, counted with the result's size
    std::optional<int> placeOf_;  // the key whose place the open result's counts may count
    int maxPages_ = 16;
    bool open_ = false;
    ResultQuery query_;
    // The select as the parts' passes that read every row of theirs (counts, groups) write
    // it: each part's libraries first (LibraryParts::librariesFirst).
    QString partsSelect_;
    QStringList orderFields_;  // the order list's columns by their names in the result
    bool nullablePastLead_ = false;  // a column of the order after its first may hold null
    QHash<QString, bool> nullableColumns_;  // mayLackValue() of the rows' table, once asked
    qint64 count_ = 0;
    bool sized_ = false;  // count_ is the result's size, not only its first page
    std::map<int, Page> pages_;
    quint64 useClock_ = 0;
    int pagesFetched_ = 0;
    int partReads_ = 0;
};

} // namespace velmora
