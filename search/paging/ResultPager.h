#pragma once

#include "search/paging/ResultQuery.h"
#include "search/paging/ResultRow.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class Catalog;

// Which columns of a table of rows may hold null, as the table declares them: asked of the
// catalog once per column, for every result over that table.
class ColumnNullability {
public:
    explicit ColumnNullability(Catalog& catalog) : catalog_(catalog) {}
    // Without a table, any column may lack a value.
    bool mayLackValue(const QString& table, const QString& column);

private:
    Catalog& catalog_;
    QHash<QString, bool> known_;  // "table.column"
};

// The names of a result's fields: the statement's columns in their order, then the
// calculated ones, and the unique column that tells rows apart.
struct ResultFields {
    QStringList names;
    int statementColumns = 0;
    QString key;
};

// One open search result, read a page at a time without holding it: the statement, its
// order and count, and what its reads have learnt of it (the engine's plan, the parts'
// counts, a sample of its rows). Made when a result opens and dropped when it closes, so
// nothing of one result outlives it.
//
// A page is read in one of three ways:
// (1) next to a page read before: from that page's edge row, comparing the order's columns
//     as one row value;
// (2) far from both ends: from a sampled row a little before it, whose place a count gives;
// (3) else by offset from the nearer end (the reversed order reads from the end), so the
//     last row costs no more than the first.
// Where the catalog reads a search in parts (ResultQuery::libraryParts), the count, sorted
// pages, places and far pages may be read in parts. The rows are the same either way.
//
// The rows come without their calculated fields (null); the owner fills them.
class ResultPager {
public:
    // Throws an Error when the order names a column the result does not hold, or does not
    // end with the key. `fields` and `nullability` must outlive the pager.
    // `placeOf` is the key whose place a count on the way to the first page may count too.
    ResultPager(Catalog& catalog, const ResultFields& fields, ColumnNullability& nullability, ResultQuery query,
                PagingBudgets budgets, int pageSize, std::optional<int> placeOf);

    ResultPager(const ResultPager&) = delete;
    ResultPager& operator=(const ResultPager&) = delete;

    const ResultQuery& query() const { return query_; }
    void setBudgets(const PagingBudgets& budgets) { budgets_ = budgets; }
    void setPageSize(int rows) { pageSize_ = rows; }

    // The first page: `pageSize` rows, fewer when the result holds fewer.
    std::vector<ResultRow> firstPage();
    // The `rows` rows from row `first` on. `before` is the row just before them and `after`
    // the one just after, where the caller holds them: the read starts there. Falls back to
    // the offset when such a row is gone.
    std::vector<ResultRow> rowsAt(int first, int rows, const ResultRow* before, const ResultRow* after);
    // The place of the row whose key is `key`, and the rows of its page (pages of `pageSize`
    // rows from the top); nothing when the result does not hold it. `lastPlace` is where the
    // row was seen last, as a share of the result (0 top, 1 bottom): past the middle the rows
    // after it are counted instead, so a row near the end is found as fast as one at the top.
    std::optional<std::pair<int, std::vector<ResultRow>>> locate(int key, double lastPlace);
    // Whether the first page read holds the row of `key`.
    bool firstPageHolds(int key) const;

    // The result's size as the caller knows it (the first page's rows until counted).
    // Places from the end and far pages need it.
    void setSize(qint64 rows) { count_ = rows; }
    // The result's size: counted on the way to the first page, or else now, with the place
    // of `placeOf`'s row on the same pass where the engine can (kept for locate()).
    qint64 count(std::optional<int> placeOf);
    // The size counted on the way to the first page, if it was.
    std::optional<qint64> countedWithFirstPage() const { return rowsCounted_; }
    // The statement that counts the result, as its first column; where one pass can count
    // it, the place of `placeOf`'s row (the rows before it) as the second column.
    struct CountStatement {
        QString text;
        std::optional<int> placeOf;  // whose place the second column gives
    };
    CountStatement countStatement(std::optional<int> placeOf);
    // A key and the rows before its row, counted elsewhere, for locate().
    void keepPlace(std::pair<int, qint64> place) { placeCounted_ = place; }
    // The statement's own rows counted, where the count statement failed.
    qint64 countStatementRows();

    // How many statements read rows since the result opened, for tests and benchmarks.
    int pagesFetched() const { return pagesFetched_; }
    // How many pages and places were read in parts (or within one group of the order's
    // leading values). For tests: each such read falls back to the whole statement when it
    // fails.
    int partReads() const { return partReads_; }

private:
    // How the result is read, chosen once when it opens: by one statement on one connection
    // or in parts (catalog/PartReaders), under an order an index gives or one the engine
    // sorts. Each read that differs between them is chosen by it where it starts.
    enum class Regime { IndexOrder, SortedOrder, PartsIndexOrder, PartsSortedOrder };
    Regime chooseRegime();
    // Which way a read runs through the result: in its order from the top, or in reverse
    // from the end.
    enum class Way { InOrder, Reversed };
    static Way opposite(Way way) { return way == Way::InOrder ? Way::Reversed : Way::InOrder; }
    // Whether the rows read next to an anchor row take the anchor's own as well.
    enum class Anchor { Excluded, Included };

    std::vector<ResultRow> fetchByOffset(int first, int rows);
    std::vector<ResultRow> fetchForward(int first, int rows);
    // The first rows of the result in `way`, of those the condition on "s" takes (empty:
    // all). `text` reads them as one statement. Where the catalog reads in parts, they come
    // from the first rows of each part instead when the engine would sort the whole result,
    // or read down an index past its budget. `firstGroupMayFill` is false when the first group
    // of leading values is known to hold fewer rows than wanted.
    std::vector<ResultRow> fetchFirst(const QString& text, const QString& condition, Way way, int rows,
                                      bool firstGroupMayFill = true);
    int fieldIndex(const QString& field) const;
    // The result's size, with the place of `placeOf`'s row counted on the same pass
    // where the engine can (kept for locate()).
    qint64 countResult(std::optional<int> placeOf);
    // The result's size, counted now unless known, with the place of the row to find
    // again when the previous first page did not hold it. None when the count fails.
    // When `leadFrom` is given and the count runs here, it receives a condition on "s" from
    // the least (greatest, in `way`) values of the order's leading columns. Rows before the
    // first row fail it. It stays empty when no such value is known.
    std::optional<qint64> countedFirst(Way way = Way::InOrder, QString* leadFrom = nullptr);
    // The count statement's figure with such a condition, and the place of the row to find
    // again where there is one; none where the count statement cannot give the values.
    std::optional<qint64> countWithLead(Way way, QString& leadFrom);
    // The value as a literal the engine reads as the same value, or none (null, not finite,
    // of a type without a literal here).
    std::optional<QString> exactLiteralOf(const QVariant& value);
    // PartsSortedOrder: a page far from both ends, `skipped` rows from the
    // top or the end. It is read from the one group of rows that holds it (fetchFarInGroup).
    // Else the engine sorts only the UIDs to find the page's edge row, and the page follows
    // from that row. Sorting whole rows to skip to it took seconds at a million rows.
    // Nothing when the page is near an end.
    std::optional<std::vector<ResultRow>> fetchFarInSort(qint64 skipped, Way way, int rows);
    // PartsIndexOrder: a page far from both ends, from its first row. It is
    // read down the index from a sampled row a little before it, not from the top past
    // hundreds of thousands of rows. The parts count the sampled row's place at once.
    // Nothing when the page is near an end.
    std::optional<std::vector<ResultRow>> fetchFarInIndex(int first, int rows);
    // IndexOrder: the same for a page tens of thousands of
    // rows from both ends: read down the index from a sampled row a little before it, whose
    // place one count gives. Nothing where the sampled row lies past the page.
    std::optional<std::vector<ResultRow>> fetchFarByRank(int first, int rows);
    // Descending: a page far from both ends, read from the ascending result (ascending_)
    // where that one reads in parts; nothing otherwise.
    std::optional<std::vector<ResultRow>> fetchFarInAscending(int first, int rows);
    // The ascending result where this one is descending and that one reads in parts.
    ResultPager* ascendingInParts();
    // The first row's values of the order's columns: the first page's, or else read now;
    // nothing when the result holds no row.
    std::optional<std::vector<QVariant>> firstRowValues();
    bool readsInParts() const { return regime_ == Regime::PartsIndexOrder || regime_ == Regime::PartsSortedOrder; }
    // The result's size and the place of the row of `key`, counted on one pass by a
    // statement of its own; nothing where the catalog reads in parts under an order an
    // index gives, the first page holds the row or the result does not.
    std::optional<std::pair<qint64, qint64>> countWithPlace(int key);
    // The select that the pass counting the result and a row's place reads.
    QString placeCountSelect();
    // The condition on "s" that a row sorts before the row of `key`; nothing where the first
    // page holds that row or the result does not.
    std::optional<QString> placeFilter(int key);
    // The result's rows at UIDs spread evenly over those of the rows' table, among those the
    // condition on "s" takes (none: all), in the order: each row's values of the order's
    // columns. Empty when the table has none.
    std::vector<std::vector<QVariant>> sampleInOrder(const QString& condition);
    // Whether the result holds at most `rows` rows, as its share of the sample tells.
    bool sampledRowsUpTo(qint64 rows);
    // sampleInOrder({}) of the result, read once.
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
    // PartsIndexOrder: how many rows sort before the key's row, counted in parts from the
    // first row on, cut at sampled rows; nothing where the parts could not be read, or the
    // result does not hold the key.
    std::optional<qint64> rankInIndex(int key);
    // The rows of a result under an order the engine sorts, by their values of the order's
    // leading columns (leadingFields(); the rest, the name and the key, an index gives in
    // their order), a group for each set of values: its rows, in the order's order.
    struct OrderGroup {
        qint64 representative = 0;  // the key of one of its rows
        qint64 rows = 0;
        std::vector<QVariant> values;
    };
    // The groups counted in parts, kept for the result: a dragged scroll bar asks for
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
    // that counts the result (kept for count()); nothing where the parts cannot be read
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
    // of it; found on the pass that counts the result (kept for count()).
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
    // PartsSortedOrder: how many rows sort before the key's row, which the result holds, or
    // after it, counted in parts; nothing where the parts could not be read.
    std::optional<qint64> rankInParts(int key, bool keyLacksValue, Way way);
    // The rows of a page as the statement gives them; nothing when it ran past the budget.
    std::optional<std::vector<ResultRow>> readRows(const QString& text, std::optional<std::chrono::milliseconds> budget);
    // With their calculated fields, in the result's order.
    std::vector<ResultRow> finished(std::vector<ResultRow> rows, Way way);
    // The `rows` rows next to the anchor's row in the order (after it, Way::InOrder, or before
    // it), and it among them with Anchor::Included; `anchorLacksValue`: the anchor's row has no
    // value in one of the order's columns.
    std::vector<ResultRow> fetchFromAnchor(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor,
                                           int rows);
    // The same rows, on the ascending result in parts where that holds this one in reverse.
    std::vector<ResultRow> fetchNextTo(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor, int rows);
    std::vector<ResultRow> runRows(const QString& text, Way way);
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
    // Under an index's order, the `rows` rows next to an anchor that has every value, where
    // a later column may lack one and such rows lie beyond it: each way a row can lie there
    // read down the index on its own, merged. Nothing where sortsNextTo's form is as quick.
    std::optional<QString> nextToInIndexRanges(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor,
                                               int rows, qint64 offset = 0);
    // Whether a row (of `qualifier`; the key's, nothing when the result does not hold it; one
    // read) has no value in one of the order's columns.
    QString lacksOrderValue(const QString& qualifier) const;
    std::optional<bool> lacksOrderValue(int key);
    bool lacksOrderValue(const ResultRow& row) const;
    // Whether the column of the result may hold null, as its table declares it (the
    // key never does).
    bool mayLackValue(const QString& field);
    // The values of `fields` of the row whose key is `anchorKey`, as a row the engine compares.
    QString anchorValueOf(const QStringList& fields, int anchorKey) const;
    // PartsSortedOrder: the `rows` rows past the
    // anchor (`comparison` and `condition` as fetchFromAnchor's, reversed under Way::Reversed)
    // when the anchor's own group of leading values holds them all; nothing otherwise, and
    // `groupGoesOn` tells whether the group holds any row past the anchor.
    std::optional<std::vector<ResultRow>> readInAnchorGroup(int anchorKey, const QString& condition,
                                                            const QString& comparison, Way way, int rows,
                                                            bool& groupGoesOn);

    Catalog& catalog_;
    const ResultFields& allFields_;
    const QStringList& fields_;
    const int resultFieldCount_;
    const QString keyField_;
    const int keyIndex_;
    ColumnNullability& nullability_;
    const ResultQuery query_;
    PagingBudgets budgets_;
    int pageSize_;
    // The select as the parts' passes that read every row of theirs (counts, groups) write
    // it: each part's libraries first (LibraryParts::librariesFirst).
    const QString partsSelect_;
    QStringList orderFields_;  // the order list's columns by their names in the result
    bool nullablePastLead_ = false;  // a column of the order after its first may hold null
    const std::optional<int> placeOf_;  // the key whose place the result's counts may count
    qint64 count_ = 0;  // setSize()
    std::vector<int> firstPageKeys_;
    Regime regime_ = Regime::IndexOrder;  // chooseRegime(), once
    std::optional<std::vector<OrderGroup>> orderGroups_;  // orderGroups(), once read
    bool leadingGroupTooSlow_ = false;  // readFirstInLeadingGroup() ran past its budget
    std::optional<std::vector<QVariant>> firstRow_;  // the first row's values of the order's columns
    qint64 sampledSpan_ = 0;  // the UIDs the last sample was spread over
    std::optional<std::vector<std::vector<QVariant>>> farSample_;  // sampleInOrder({}), once read
    std::optional<qint64> rowsCounted_;  // the size, counted with the first page's rows
    std::optional<std::pair<int, qint64>> placeCounted_;  // a key and its place, counted with the size
    int pagesFetched_ = 0;
    int partReads_ = 0;
    // The same result ascending, for ascendingInParts(), made on its first far page;
    // noAscending_ where it is not read in parts.
    std::unique_ptr<ResultPager> ascending_;
    bool noAscending_ = false;
};

} // namespace velmora
