#include "search/paging/ResultPager.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/Dialect.h"
#include "search/SqlText.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace velmora {

namespace {

// Beyond this many groups of a sorting order's leading columns in all parts, a far page is
// found by sorting the keys instead: the statement that puts the groups in order names one
// key for each.
constexpr std::size_t maxOrderGroups = 20000;
// Under an order an index gives, a page far from both ends is read from a row of a sample
// of this many rows' UIDs, the rows before it counted in parts, in this many stretches.
constexpr std::size_t indexStretches = 16;
constexpr qint64 sampledRows = 1024;
// Where a row was seen last, as a share of the result, up to which the rows before it are
// counted in parts under an order an index gives; beyond, those after it on one connection.
constexpr double partsCountBeforeUpTo = 0.85;
// A group of up to this many rows is found in parts and sorted alone; a larger one is read
// down an index, which costs about as much as finding it at a million rows.
constexpr qint64 groupSortedAlone = 20000;
// How long the look down the index of the rest of a sorting order may take before a first
// page is no longer sought within the group of its first row's leading values.
constexpr std::chrono::milliseconds leadingProbeBudget{1};
// How many rows of the index a read of a group's first page may be expected to pass, by the
// group's share of the result, and be given twice the index budget: about 5 ms of reading.
constexpr double nearGroupRows = 40000;
// How many rows about a far page's place, by the sample, may be sorted into their groups to
// find the group that holds the page, on the pass that counts the rows before them.
constexpr double groupsSortedAround = 200000;
// Of each part's first rows, how many are sorted at first to find the first rows of all.
constexpr std::size_t firstTakenPerPart = 8;
// Up to this many rows (as the sample tells), the first page under an order the engine sorts
// is found on one pass that reads every row the filter takes and counts them: at a million
// patterns, a name piece's 143,000 rows under pads took 84 ms so against 112 ms for two
// passes of the search index and the count; the 1,000,000 of no filter would each be read
// from the table.
constexpr qint64 countedSortRows = 250000;

// The fields as columns of `qualifier`, each followed by `suffix` (" desc").
QStringList columnsOf(const QStringList& fields, const QString& qualifier, const QString& suffix = {})
{
    QStringList columns;
    for (const QString& field : fields)
        columns << qualifier + QLatin1Char('.') + field + suffix;
    return columns;
}

// The same in one list.
QString columnList(const QStringList& fields, const QString& qualifier, const QString& suffix = {})
{
    return columnsOf(fields, qualifier, suffix).join(QLatin1String(", "));
}

// A value as the engine reads it back in a statement's text: a text or an integer. A
// floating value written out may not be the one stored, and is not given.
std::optional<QString> literalOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        try {
            return sqlStringLiteral(value.toString());
        } catch (const Error&) {
            return std::nullopt;
        }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return QString::number(value.toLongLong());
    default:
        return std::nullopt;
    }
}

// `(columns) >= (values)`, or `>` where `strict`, as the engine reads the row values, nulls
// alike, but written column by column: on a pass that tests every row, the engine then reads
// no column past the first that differs, where the row value reads them all first (a count by
// the groups of pads and type at a million patterns took a quarter longer so). Each value but
// the last is named twice.
QString rowAtOrAfter(const QStringList& columns, const QStringList& values, bool strict)
{
    QString text = QStringLiteral("%1 %2 %3")
                       .arg(columns.back(), strict ? QStringLiteral(">") : QStringLiteral(">="), values.back());
    for (qsizetype i = columns.size() - 2; i >= 0; --i)
        text = QStringLiteral("%1 > %2 or (%1 = %2 and (%3))").arg(columns.at(i), values.at(i), text);
    return text;
}

// Keys as the list of an `in` test.
QString keyList(const std::vector<qint64>& keys)
{
    QStringList listed;
    for (const qint64 key : keys)
        listed << QString::number(key);
    return listed.join(QLatin1Char(','));
}

// The values of `count` columns of the statement's current row, from column `from` on.
std::vector<QVariant> valuesOf(const Statement& row, int from, qsizetype count)
{
    std::vector<QVariant> values;
    for (qsizetype i = 0; i < count; ++i)
        values.push_back(row.value(from + int(i)));
    return values;
}

// Whether two rows' values are the same, nulls alike.
bool sameValues(const std::vector<QVariant>& a, const std::vector<QVariant>& b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (a[i].isNull() != b[i].isNull() || (!a[i].isNull() && a[i] != b[i]))
            return false;
    return true;
}

// The sums of the parts' rows of `columns` figures each, figure by figure.
std::vector<qint64> columnSums(const std::vector<qint64>& values, std::size_t columns)
{
    std::vector<qint64> sums(columns, 0);
    for (std::size_t i = 0; i + columns <= values.size(); i += columns)
        for (std::size_t c = 0; c < columns; ++c)
            sums[c] += values[i + c];
    return sums;
}

// Whether any of the first `count` values is null.
bool anyNull(const std::vector<QVariant>& values, std::size_t count)
{
    return std::any_of(values.begin(), values.begin() + qsizetype(count), [](const QVariant& v) { return v.isNull(); });
}

// How the rows read next to an anchor compare with it: after it (`forward`) or before it,
// and it among them with `includeAnchor`.
QString anchorComparison(bool forward, bool includeAnchor)
{
    return forward ? (includeAnchor ? QStringLiteral(">=") : QStringLiteral(">"))
                   : (includeAnchor ? QStringLiteral("<=") : QStringLiteral("<"));
}

// "p.PatternName" is the result's column "PatternName".
QString bareName(const QString& column)
{
    const qsizetype dot = column.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? column : column.mid(dot + 1)).trimmed();
}

} // namespace


bool ColumnNullability::mayLackValue(const QString& table, const QString& column)
{
    if (table.isEmpty())
        return true;
    const QString name = table + QLatin1Char('.') + column;
    auto known = known_.find(name);
    if (known == known_.end()) {
        // PostgreSQL folds the unquoted names the tables were made with to lower case, and
        // its driver looks a table up by its name as given.
        QSqlRecord columns = catalog_.database().record(table);
        if (columns.isEmpty())
            columns = catalog_.database().record(table.toLower());
        const int index = columns.indexOf(column);
        known = known_.insert(name, index < 0 || columns.field(index).requiredStatus() != QSqlField::Required);
    }
    return *known;
}

namespace {

// The order list's columns by their names in the result; an Error where one is not a
// column of the statement or the last is not the key.
QStringList orderFieldsOf(const QString& orderList, const ResultFields& fields)
{
    QStringList orderFields;
    for (const QString& column : orderList.split(QLatin1Char(','))) {
        const QString name = bareName(column);
        const qsizetype index = fields.names.indexOf(name);
        if (index < 0 || index >= fields.statementColumns)
            throw Error(QStringLiteral("The search order names %1, which the result does not hold").arg(column.trimmed()));
        orderFields << name;
    }
    if (orderFields.isEmpty() || orderFields.back() != fields.key)
        throw Error(QStringLiteral("The search order must end with %1, which tells every row apart").arg(fields.key));
    return orderFields;
}

int keyIndexOf(const ResultFields& fields)
{
    const qsizetype index = fields.names.indexOf(fields.key);
    if (index < 0 || index >= fields.statementColumns)
        throw Error(QStringLiteral("The search result has no column %1 to locate rows by").arg(fields.key));
    return int(index);
}

} // namespace

ResultPager::ResultPager(Catalog& catalog, const ResultFields& fields, ColumnNullability& nullability,
                         ResultQuery query, PagingBudgets budgets, int pageSize, std::optional<int> placeOf)
    : catalog_(catalog), allFields_(fields), fields_(fields.names), resultFieldCount_(fields.statementColumns), keyField_(fields.key),
      keyIndex_(keyIndexOf(fields)), nullability_(nullability), query_(std::move(query)), budgets_(budgets),
      pageSize_(pageSize), partsSelect_(query_.libraryParts.librariesFirst(query_.select)),
      orderFields_(orderFieldsOf(query_.orderList, fields)), placeOf_(placeOf)
{
    for (qsizetype i = 1; i < orderFields_.size(); ++i)
        nullablePastLead_ = nullablePastLead_ || mayLackValue(orderFields_.at(i));
    regime_ = chooseRegime();
}

ResultPager::Regime ResultPager::chooseRegime()
{
    // Every first page asks both, so nothing is asked here that a result would not ask.
    // The parts' ways assume the order list's own direction; a reversed result is read as
    // one statement, down the same indexes backwards.
    // A filter whose rows the engine finds in an index of the names' trigrams (a piece few
    // names hold) leaves few rows: at 10^6 patterns pinned to two cores such a count took
    // 13.5 ms as one statement and 89 ms in parts, each part looking the piece up again.
    const bool inParts = query_.direction == SortDirection::Ascending && !query_.libraryParts.isEmpty()
                         && catalog_.readsInParts(query_.libraryParts)
                         && !catalog_.dialect().translate(query_.count).contains(QLatin1String("select rowid from"),
                                                                                Qt::CaseInsensitive);
    // Whether the engine sorts the result's rows for its order (no index gives it): the
    // same for every page of one result.
    const bool sorts =
        catalog_.sortsResult(QStringLiteral("%1 order by %2").arg(query_.select, orderBy({}, Way::InOrder)));
    if (inParts)
        return sorts ? Regime::PartsSortedOrder : Regime::PartsIndexOrder;
    return sorts ? Regime::SortedOrder : Regime::IndexOrder;
}

int ResultPager::fieldIndex(const QString& field) const
{
    return int(fields_.indexOf(field));
}

std::vector<ResultRow> ResultPager::firstPage()
{
    std::vector<ResultRow> rows = fetchForward(0, pageSize_);
    if (!rows.empty()) {
        std::vector<QVariant> values;
        for (const QString& field : orderFields_)
            values.push_back(rows.front().at(fieldIndex(field)));
        firstRow_ = std::move(values);
    }
    for (const ResultRow& row : rows)
        if (!row.at(keyIndex_).isNull())
            firstPageKeys_.push_back(row.at(keyIndex_).toInt());
    return rows;
}

bool ResultPager::firstPageHolds(int key) const
{
    return std::find(firstPageKeys_.begin(), firstPageKeys_.end(), key) != firstPageKeys_.end();
}

qint64 ResultPager::count(std::optional<int> placeOf)
{
    return rowsCounted_ ? *rowsCounted_ : countResult(placeOf);
}

ResultPager::CountStatement ResultPager::countStatement(std::optional<int> placeOf)
{
    // One pass of the rows for both figures, as countWithPlace() counts them.
    if (placeOf)
        if (const std::optional<QString> before = placeFilter(*placeOf))
            return {QStringLiteral("select count(*), count(*) filter (where %2) from (%1) s").arg(placeCountSelect(), *before),
                    placeOf};
    return {query_.count, std::nullopt};
}

qint64 ResultPager::countStatementRows()
{
    const auto rows = catalog_.select(QStringLiteral("select count(*) from (%1) s").arg(query_.select));
    return rows->next() ? rows->value(0).toLongLong() : 0;
}

std::vector<ResultRow> ResultPager::rowsAt(int first, int rows, const ResultRow* before, const ResultRow* after)
{
    // Next to a row held, that row leads straight to these wherever they lie.
    std::vector<ResultRow> page;
    if (before)
        page = fetchFromAnchor(before->at(keyIndex_).toInt(), lacksOrderValue(*before), Way::InOrder, Anchor::Excluded,
                               rows);
    else if (after)
        page = fetchFromAnchor(after->at(keyIndex_).toInt(), lacksOrderValue(*after), Way::Reversed, Anchor::Excluded,
                               rows);
    // An edge row that is gone (the catalog changed meanwhile) falls back to the offset.
    if (int(page.size()) != rows)
        page = fetchByOffset(first, rows);
    return page;
}

std::vector<ResultRow> ResultPager::finished(std::vector<ResultRow> rows, Way way)
{
    if (way == Way::Reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

bool ResultPager::mayLackValue(const QString& field)
{
    // The key never lacks one.
    return field != keyField_ && nullability_.mayLackValue(query_.libraryParts.rowTable, field);
}



qint64 ResultPager::countResult(std::optional<int> placeOf)
{
    if (const auto counted = placeOf ? countWithPlace(*placeOf) : std::nullopt) {
        placeCounted_.emplace(*placeOf, counted->second);
        return counted->first;
    }
    // The count does not depend on the direction: a descending result counts in parts
    // where its ascending one reads so.
    return catalog_.count(query_.count,
                          readsInParts() || ascendingInParts() ? query_.libraryParts : LibraryParts());
}


std::optional<qint64> ResultPager::countedFirst(Way way, QString* leadFrom)
{
    if (!rowsCounted_) {
        try {
            const std::optional<qint64> withLead =
                leadFrom ? countWithLead(way, *leadFrom) : std::nullopt;
            rowsCounted_ = withLead ? *withLead : countResult(placeOf_);
        } catch (const Error&) {
            // The first page is read without it; count() counts again and reports the
            // failure as it does after the page.
            return std::nullopt;
        }
    }
    return rowsCounted_;
}


std::optional<qint64> ResultPager::countWithLead(Way way, QString& leadFrom)
{
    const bool descending = inColumnsDescending(way);
    // The count statement's one pass gives each of the order's leading columns' least
    // (greatest) value as well: the row of those values comes at or before the first row of
    // the result, since a row's first column is at least the least, and where it equals it,
    // its second at least the second's least, and so on. So the read down the index starts
    // there, past the rows the filter does not take: "sot" by type at a million patterns
    // passed 600,000 rows of the type index (other names of its first type) within its 100 ms
    // and then sorted, 186 ms in all; from the first type's least "SOT" name 43 ms, most of
    // it the count, whose pass the least values cost no more (35-37 ms in psql either way).
    // The columns are those up to the first after the lead that may lack a value (a row value
    // with a missing one compares as unknown) or the key. The count is the statement's own,
    // which need not read its rows as the select does; where the place of the row that was
    // current is counted as well, the pass is the select's, as in countWithPlace().
    const QLatin1StringView counted("select count(*) ");
    const QStringList written = query_.orderList.split(QLatin1Char(','));
    qsizetype bounded = 1;
    while (bounded < orderFields_.size() && orderFields_.at(bounded) != keyField_
           && !mayLackValue(orderFields_.at(bounded)))
        ++bounded;
    if (!query_.count.startsWith(counted, Qt::CaseInsensitive) || written.size() < bounded
        || written.front().trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QString> before = placeOf_ ? placeFilter(*placeOf_) : std::nullopt;
    QStringList columns;
    for (qsizetype i = 0; i < bounded; ++i)
        columns << (before ? QStringLiteral("s.") + orderFields_.at(i) : written.at(i).trimmed());
    QStringList figured{QStringLiteral("count(*)"), QStringLiteral("count(%1)").arg(columns.front())};
    for (const QString& column : columns)
        figured << QStringLiteral("%1(%2)").arg(descending ? QStringLiteral("max") : QStringLiteral("min"), column);
    if (before)
        figured << QStringLiteral("count(*) filter (where %1)").arg(*before);
    const auto figures = catalog_.select(
        before ? QStringLiteral("select %1 from (%2) s").arg(figured.join(QLatin1String(", ")), query_.select)
               : QStringLiteral("select %1 %2").arg(figured.join(QLatin1String(", ")), query_.count.mid(counted.size())));
    if (!figures->next())
        return std::nullopt;
    const qint64 rows = figures->value(0).toLongLong();
    if (before)
        placeCounted_.emplace(*placeOf_, figures->value(2 + int(bounded)).toLongLong());
    const bool lackingComeFirst = catalog_.dialect().sortsNullsFirst() != descending;
    // Rows that lack the first value would come before it, which the bound would pass over;
    // those that come last are read when the rows with one do not fill the page.
    if (lackingComeFirst && figures->value(1).toLongLong() != rows)
        return rows;
    std::vector<QVariant> extremes;
    for (qsizetype i = 0; i < bounded; ++i)
        extremes.push_back(figures->value(2 + int(i)));
    figures->close();
    QStringList boundColumns, values;
    for (qsizetype i = 0; i < bounded; ++i) {
        const std::optional<QString> literal = exactLiteralOf(extremes[std::size_t(i)]);
        if (!literal)
            break;
        boundColumns << QStringLiteral("s.") + orderFields_.at(i);
        values << *literal;
    }
    if (!boundColumns.isEmpty())
        leadFrom = QStringLiteral("(%1) %2 (%3)")
                       .arg(boundColumns.join(QLatin1String(", ")),
                            descending ? QStringLiteral("<=") : QStringLiteral(">="), values.join(QLatin1String(", ")));
    return rows;
}


std::optional<QString> ResultPager::exactLiteralOf(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() != QMetaType::Double)
        return literalOf(value);
    // Seventeen digits name every double; the engine's reading of them is checked, since a
    // bound one step past the least value would pass over the rows that hold it.
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    const QString literal = QString::number(number, 'g', 17);
    const auto read = catalog_.select(QStringLiteral("select cast(%1 as double precision)").arg(literal));
    if (!read->next() || read->value(0).toDouble() != number)
        return std::nullopt;
    read->close();
    return literal;
}


QString ResultPager::placeCountSelect()
{
    // A descending result whose ascending one is read in parts is a large SQLite one. The
    // engine leads with the library table and reads each library's rows down the search
    // index, and from the table an order's column that index lacks: by hash code at 10^6
    // patterns over 1,000 libraries 256 ms a refresh at the middle row, 57 with the rows read
    // first (one pass of the table). Under an order the search index holds, that pass of
    // the index alone is the quicker (in one library 42 ms against 74 by UID).
    const QStringList& held = query_.libraryParts.searchIndexColumns;
    const bool lacksColumn = std::any_of(orderFields_.begin(), orderFields_.end(),
                                         [&](const QString& field) { return !held.contains(field); });
    return lacksColumn && ascendingInParts() ? query_.libraryParts.rowsFirst(query_.select) : query_.select;
}


std::optional<QString> ResultPager::placeFilter(int key)
{
    if (firstPageHolds(key))
        return std::nullopt;
    const std::optional<bool> lacksValue = lacksOrderValue(key);
    if (!lacksValue)
        return std::nullopt;
    return sortsNextTo(key, *lacksValue, Way::Reversed, Anchor::Excluded, Reach::Whole);
}


std::optional<std::pair<qint64, qint64>> ResultPager::countWithPlace(int key)
{
    // In parts, the rows before the key's are counted on the count's pass under an order the
    // engine sorts, where locate() would have the parts compare every row with it again;
    // under an index's order it reads the index up to the key's instead.
    if (regime_ == Regime::PartsIndexOrder)
        return std::nullopt;
    // In reverse under an order the engine sorts, on the ascending result's pass in parts:
    // the place is the count less one less the place there. At 10^6 patterns over 1,000
    // libraries the refresh at the last row by pads descending took 321 ms on one connection.
    // Under an index's order the ascending result's parts count the place, in locate(): one
    // pass of the count's rows comparing each with the row took 140 ms by hash code
    // descending at 10^6 components over 500 libraries.
    if (ResultPager* ascending = firstPageHolds(key) ? nullptr : ascendingInParts()) {
        if (ascending->regime_ == Regime::PartsIndexOrder)
            return std::nullopt;
        if (ascending->regime_ == Regime::PartsSortedOrder)
            if (const auto counted = ascending->countWithPlace(key))
                return std::pair{counted->first, counted->first - 1 - counted->second};
    }
    const std::optional<QString> before = placeFilter(key);
    if (!before)
        return std::nullopt;
    if (regime_ == Regime::PartsSortedOrder) {
        const auto counted = catalog_.valuesInParts(QStringLiteral("select count(*), count(*) filter (where %1) from (%2%3) s")
                                                        .arg(*before, partsSelect_, query_.libraryParts.range()),
                                                    query_.libraryParts);
        if (!counted)
            return std::nullopt;
        const std::vector<qint64> sums = columnSums(*counted, 2);
        return std::pair{sums[0], sums[1]};
    }
    // One pass of the rows for both figures: on a server each count reads every row the
    // filter takes, in about the same time. The rows are those of the count statement,
    // the same conditions on the same join.
    const auto counted = catalog_.select(QStringLiteral("select count(*), count(*) filter (where %2) from (%1) s")
                                             .arg(placeCountSelect(), *before));
    if (!counted->next())
        return std::nullopt;
    std::pair figures{counted->value(0).toLongLong(), counted->value(1).toLongLong()};
    counted->close();
    return figures;
}


QString ResultPager::orderBy(const QString& qualifier, Way way) const
{
    QStringList items;
    const QStringList written = query_.orderList.split(QLatin1Char(','));
    for (qsizetype i = 0; i < orderFields_.size(); ++i) {
        QString item = qualifier.isEmpty() ? written.at(i).trimmed() : qualifier + QLatin1Char('.') + orderFields_.at(i);
        if (inColumnsDescending(way))
            item += QLatin1String(" desc");
        items << item;
    }
    return items.join(QLatin1String(", "));
}


// The statement texts are put together in one pass of arg(): the select holds the user's
// text, in which a "%1" must stay as typed.
QString ResultPager::anchorValue(int anchorKey) const
{
    return anchorValueOf(orderFields_, anchorKey);
}


QString ResultPager::anchorValueOf(const QStringList& fields, int anchorKey) const
{
    // One lookup of the anchor row per order column, each a constant to the engine, so
    // that its planner can start an index scan right there; the values are compared
    // inside the engine, never carried through text, so a float or a collated name
    // compares exactly as the order sorts. No anchor row gives nulls, and no rows.
    QStringList items;
    for (const QString& field : fields)
        items << QStringLiteral("(select t.%1 from (%2) t where t.%3 = %4)")
                     .arg(field, query_.select, keyField_, QString::number(anchorKey));
    return QLatin1Char('(') + items.join(QLatin1String(", ")) + QLatin1Char(')');
}


QString ResultPager::rowValue(const QString& qualifier) const
{
    return QLatin1Char('(') + columnList(orderFields_, qualifier) + QLatin1Char(')');
}


std::optional<std::vector<ResultRow>> ResultPager::readRows(const QString& text,
                                                           std::optional<std::chrono::milliseconds> budget)
{
    if (budget && budget->count() <= 0)
        return std::nullopt;
    const std::unique_ptr<StepBudget> limit = budget ? catalog_.limitSteps(*budget) : nullptr;
    std::vector<ResultRow> rows;
    try {
        const auto statement = catalog_.select(text);
        QSqlQuery& query = statement->query();
        if (query.record().count() < resultFieldCount_)
            throw Error(QStringLiteral("The search statement returns %1 columns where %2 are expected")
                            .arg(query.record().count())
                            .arg(resultFieldCount_));
        ++pagesFetched_;
        while (statement->next()) {
            std::vector<QVariant> values(std::size_t(fields_.size()));
            for (int i = 0; i < resultFieldCount_; ++i)
                values[std::size_t(i)] = statement->value(i);
            rows.emplace_back(&fields_, std::move(values));
        }
        // The calculated fields may run statements of their own; PostgreSQL streams a
        // forward-only result and drops its unread rows when another statement runs, so the
        // page is read whole first.
        query.finish();
    } catch (const CatalogError&) {
        if (limit && limit->ranOut())
            return std::nullopt;
        throw;
    }
    return rows;
}


std::vector<ResultRow> ResultPager::runRows(const QString& text, Way way)
{
    return finished(*readRows(text, std::nullopt), way);
}




std::vector<ResultRow> ResultPager::fetchFirst(const QString& text, const QString& condition, Way way, int rows,
                                               bool firstGroupMayFill)
{
    switch (regime_) {
    case Regime::PartsIndexOrder:
    case Regime::PartsSortedOrder: {
        const bool indexed = regime_ == Regime::PartsIndexOrder;
        // An index gives the order: reading down it is quick, unless the rows the filter
        // takes lie far down it (a name piece that begins names late in the alphabet, a
        // piece that no name holds); then the parts' sorts are quicker.
        if (indexed) {
            if (auto read = readRows(text, budgets_.look))
                return finished(std::move(*read), way);
            if (auto fromFirst = condition.isEmpty() && orderFields_.size() == 2 ? readFromFirstValue(way, rows)
                                                                                  : std::nullopt)
                return finished(std::move(*fromFirst), way);
        } else if (auto inGroup = firstGroupMayFill ? readFirstInLeadingGroup(condition, way, rows)
                                                    : std::nullopt) {
            return finished(std::move(*inGroup), way);
        }
        if (auto inParts = readFirstInParts(condition, way, rows, indexed))
            return finished(std::move(*inParts), way);
        return runRows(text, way);
    }
    case Regime::SortedOrder:
        return runRows(text, way);
    case Regime::IndexOrder:
        break;
    }
    {
        // Read as one statement, down the index too, unless the rows the filter takes lie
        // far down it: the planner takes them as spread evenly, but the names a piece is in
        // often begin alike (a piece that begins names late in the alphabet, at a million
        // rows two seconds down the name index). Then the rows the filter takes are sorted,
        // by the order's columns written as expressions that no index holds.
        // A result of no row, or of no more than a page, is read down the index to its end:
        // on a server with the budget spent before its sort. Its count, which the grid needs
        // as well, tells that first.
        // The count's pass also gives the least values of the order's leading columns, and
        // the read starts at them (a piece that begins names late in the alphabet, or late
        // in the first group's names): countWithLead.
        // A short look down the index comes first under every order, where the first rows
        // of most results lie: such a first page needs no count, which the grid runs after
        // it elsewhere. At 10^6 on PostgreSQL the first screens of the empty filter and of
        // "sot" took 55-60 ms with the count before them, 0.2-2.4 ms so; a look that finds
        // no page costs its 5 ms ("32 pads, SMD, pitch 0.05", no row: 3.6 -> 9.5 ms).
        const bool fromLead = condition.isEmpty() && !rowsCounted_;
        if (condition.isEmpty() && !rowsCounted_)
            if (auto read = readRows(text, budgets_.look))
                return finished(std::move(*read), way);
        QString leadFrom;
        const std::optional<qint64> counted =
            condition.isEmpty() ? countedFirst(way, fromLead ? &leadFrom : nullptr) : std::nullopt;
        if (counted && *counted == 0)
            return {};
        if (!counted || *counted > rows) {
            auto read = readRows(leadFrom.isEmpty()
                                     ? text
                                     : QStringLiteral("select s.* from (%1) s where %2 order by %3 limit %4")
                                           .arg(query_.select, leadFrom, orderBy(QStringLiteral("s"), way),
                                                QString::number(rows)),
                                 budgets_.statement);
            // Rows that lack the first column's value come after the rest.
            if (read && !leadFrom.isEmpty() && int(read->size()) < rows)
                read = readRows(text, budgets_.statement);
            if (read)
                return finished(std::move(*read), way);
        }
        const QString where = condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;
        return runRows(QStringLiteral("select s.* from (%1) s%2 order by %3 limit %4")
                           .arg(query_.select, where, sortedOrderBy(way), QString::number(rows)),
                       way);
    }
}


QString ResultPager::sortedOrderBy(Way way) const
{
    // coalesce(x, x) is x, of its type and collation, for every row.
    QStringList items;
    for (const QString& field : orderFields_)
        items << QStringLiteral("coalesce(s.%1, s.%1)%2")
                     .arg(field, inColumnsDescending(way) ? QStringLiteral(" desc") : QString());
    return items.join(QLatin1String(", "));
}


std::optional<std::vector<ResultRow>> ResultPager::readFirstInParts(const QString& condition, Way way, int rows,
                                                                    bool sortAnyway)
{
    const bool descending = way == Way::Reversed;
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;
    const QString order = orderBy(QStringLiteral("s"), way);
    const QString limit = QString::number(rows);
    // The first rows of the whole are among the first rows of its parts. Each part sorts
    // the rows of its libraries: under an order an index gives, its columns are written
    // as expressions ("+s.Hash", the same value), which no index serves.
    const QString partOrder = sortAnyway ? QStringLiteral("+") + orderBy(QStringLiteral("s"), way)
                                                                     .replace(QLatin1String(", "), QLatin1String(", +"))
                                         : order;
    // Under an order the engine sorts, a part's first rows lie at or before the value its
    // `rows`-th row holds in the order's first column: where that is a column of the search
    // index with many values, the rows past it are passed over from the index alone,
    // rather than each read from the table for the columns the order sorts by next. Nulls
    // come first, and last in reverse. The part's rows are named twice, as one text that
    // holds the range once.
    QString text;
    // Every row the filter takes is read to find a part's first rows by an order an index
    // gives (its read down the index ran out of time), or by one the engine sorts where the
    // filter takes few enough rows that reading each one's order from the table costs less
    // than passing over the part twice from the index: the part counts them on the same
    // pass, and the count statement need not read them all again: the rows it counts are
    // the select's. A part's row says which it is: a key (0), or its end (1) with the
    // part's count.
    const bool counting = condition.isEmpty() && (sortAnyway || sampledRowsUpTo(countedSortRows));
    if (counting) {
        text = QStringLiteral("with m as materialized (select %1 from (%2%3) s) select s.%4, 0 from (select s.%4 from m "
                              "s order by %5 limit %6) s union all select count(*), 1 from m")
                   .arg(columnList(orderFields_, QStringLiteral("s")), partsSelect_, query_.libraryParts.range(),
                        keyField_, partOrder, limit);
    } else if (sortAnyway || !query_.libraryParts.fineColumns.contains(orderFields_.front())) {
        text = QStringLiteral("select s.%1 from (%2%3) s%4 order by %5 limit %6")
                   .arg(keyField_, query_.select, query_.libraryParts.range(), where, partOrder, limit);
    } else {
        const QString lead = QStringLiteral("s.") + orderFields_.front();
        const QString firstRows = QStringLiteral("select %1 as v from part s%2 order by %1%3 limit %4")
                                      .arg(lead, where, descending ? QStringLiteral(" desc") : QString(), limit);
        const QString passed =
            descending ? QStringLiteral("(%1 >= (select min(v) from (%2)) or (select count(v) < count(*) from (%2)))")
                             .arg(lead, firstRows)
                       : QStringLiteral("(%1 <= (select max(v) from (%2)) or %1 is null)").arg(lead, firstRows);
        text = QStringLiteral("with part as not materialized (%1%2) select s.%3 from part s where %4%5 order by %6 "
                              "limit %7")
                   .arg(query_.select, query_.libraryParts.range(), keyField_,
                        condition.isEmpty() ? QString() : condition + QStringLiteral(" and "), passed, partOrder,
                        limit);
    }
    if (!counting)
        text = QStringLiteral("select f.%1, 0 from (%2) f union all select 0, 1").arg(keyField_, text);
    const auto found = catalog_.valuesInParts(text, query_.libraryParts);
    if (!found)
        return std::nullopt;
    ++partReads_;
    std::vector<std::vector<qint64>> parts(1);
    qint64 counted = 0;
    for (std::size_t i = 0; i + 1 < found->size(); i += 2) {
        if ((*found)[i + 1] == 0) {
            parts.back().push_back((*found)[i]);
        } else {
            counted += (*found)[i];
            parts.emplace_back();
        }
    }
    if (counting)
        rowsCounted_ = counted;
    return firstOfParts(parts, condition, order, rows);
}


std::vector<ResultRow> ResultPager::firstOfParts(const std::vector<std::vector<qint64>>& parts,
                                                 const QString& condition, const QString& order, int rows)
{
    // The first rows of the whole are among the first few of each part, unless a part's rows
    // crowd the top: the engine sorts the first few of every part, and a part whose last row
    // taken is among the rows found gives more, until none is. Each row taken is read from
    // the table; all of every part's were, at a million rows, 6,000 reads.
    std::vector<std::size_t> taken;
    for (const std::vector<qint64>& part : parts)
        taken.push_back(std::min(part.size(), firstTakenPerPart));
    for (;;) {
        QStringList listed;
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (std::size_t i = 0; i < taken[p]; ++i)
                listed << QString::number(parts[p][i]);
        if (listed.isEmpty())
            return {};
        std::vector<ResultRow> page =
            *readRows(QStringLiteral("select s.* from (%1) s where s.%2 in (%3)%4 order by %5 limit %6")
                          .arg(query_.select, keyField_, listed.join(QLatin1Char(',')),
                               condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition, order,
                               QString::number(rows)),
                      std::nullopt);
        QSet<qint64> keys;
        for (const ResultRow& row : page)
            keys.insert(row.at(keyIndex_).toLongLong());
        bool more = false;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (taken[p] < parts[p].size() && keys.contains(parts[p][taken[p] - 1])) {
                taken[p] = std::min(parts[p].size(), taken[p] * 4);
                more = true;
            }
        }
        if (!more)
            return page;
    }
}


std::optional<std::vector<ResultRow>> ResultPager::fetchFarInSort(qint64 skipped, Way way, int rows)
{
    // A page within a few pages of an end is read as it stands.
    if (skipped < qint64(pageSize_) * 4)
        return std::nullopt;
    if (auto inGroup = fetchFarInGroup(skipped, way, rows))
        return inGroup;
    return pageFromEdgeRow(QStringLiteral("(%1) s").arg(query_.select), skipped, way, rows);
}


std::optional<std::vector<ResultRow>> ResultPager::pageFromEdgeRow(const QString& rowsOf, qint64 skipped, Way way,
                                                                   int rows)
{
    const auto edge = catalog_.select(QStringLiteral("select s.%1, %2 from %3 order by %4 limit 1 offset %5")
                                          .arg(keyField_, lacksOrderValue(QStringLiteral("s")), rowsOf,
                                               orderBy(QStringLiteral("s"), way), QString::number(skipped)));
    if (!edge->next())
        return std::nullopt;
    const int anchor = edge->value(0).toInt();
    const bool lacksValue = edge->value(1).toBool();
    edge->close();
    // The row found is the page's first, or its last counted from the end.
    std::vector<ResultRow> page = fetchFromAnchor(anchor, lacksValue, way, Anchor::Included, rows);
    if (int(page.size()) != rows)
        return std::nullopt;
    return page;
}


QStringList ResultPager::leadingFields() const
{
    return orderFields_.mid(0, std::max<qsizetype>(1, orderFields_.size() - 2));
}


QString ResultPager::sameLeadingValues(qint64 representative, const std::vector<QVariant>& values) const
{
    QStringList fixed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QString& field = orderFields_.at(qsizetype(i));
        fixed << (values[i].isNull() ? QStringLiteral("s.%1 is null").arg(field)
                                     : QStringLiteral("s.%1 = (select t.%1 from (%2) t where t.%3 = %4)")
                                           .arg(field, query_.select, keyField_, QString::number(representative)));
    }
    return fixed.join(QLatin1String(" and "));
}


std::optional<std::vector<qint64>> ResultPager::firstsCounting(const QString& lead, Way way)
{
    const bool descending = way == Way::Reversed;
    // The row holding a part's least (greatest) value is the one whose columns min() (max())
    // gives beside it, on the pass that counts the part's rows. Each part gives one row:
    // its rows, those with a value, and that row's key.
    const auto found = catalog_.valuesInParts(
        QStringLiteral("select n, given, k from (select count(*) as n, count(s.%1) as given, %2(s.%1), s.%3 as k "
                       "from (%4%5) s)")
            .arg(lead, descending ? QStringLiteral("max") : QStringLiteral("min"), keyField_, partsSelect_,
                 query_.libraryParts.range()),
        query_.libraryParts);
    if (!found)
        return std::nullopt;
    qint64 counted = 0;
    bool nulls = false;
    std::vector<qint64> keys;
    for (std::size_t i = 0; i + 2 < found->size(); i += 3) {
        const qint64 rows = (*found)[i];
        const qint64 given = (*found)[i + 1];
        counted += rows;
        nulls = nulls || given < rows;
        if (given > 0)
            keys.push_back((*found)[i + 2]);
    }
    rowsCounted_ = counted;
    // Nulls come first, where min() passes over them: those rows are looked for as the
    // order gives them. In reverse they come last.
    if (nulls && !descending)
        return std::nullopt;
    return keys;
}


std::optional<std::vector<ResultRow>> ResultPager::readFromFirstValue(Way way, int rows)
{
    const bool descending = way == Way::Reversed;
    // Each part's least (greatest) value of the order's one column is read from the search
    // index on the pass that counts the result; the least of those is where the page begins
    // down the order's index (a piece that begins names late in the alphabet). Rows with
    // that value and a key before the part's row are taken too: the bound is the value.
    if (budgets_.index.count() <= 0)
        return std::nullopt;
    const QString lead = orderFields_.front();
    const std::optional<std::vector<qint64>> firsts = firstsCounting(lead, way);
    if (!firsts)
        return std::nullopt;
    if (rowsCounted_ == 0)
        return std::vector<ResultRow>{};
    if (firsts->empty())
        return std::nullopt;
    const auto first = catalog_.select(QStringLiteral("select t.%1 from (%2) t where t.%1 in (%3) order by %4 limit 1")
                                           .arg(keyField_, query_.select, keyList(*firsts),
                                                orderBy(QStringLiteral("t"), way)));
    if (!first->next())
        return std::nullopt;
    const int anchor = first->value(0).toInt();
    first->close();
    auto page = readRows(QStringLiteral("select s.* from (%1) s where s.%2 %3 %4 order by %5 limit %6")
                             .arg(query_.select, lead, descending ? QStringLiteral("<=") : QStringLiteral(">="),
                                  anchorValueOf({lead}, anchor), orderBy(QStringLiteral("s"), way),
                                  QString::number(rows)),
                         budgets_.index * 2);
    // Rows that lack the value come after the rest, where the bound passes over them.
    if (!page || qint64(page->size()) < std::min<qint64>(rows, rowsCounted_.value_or(0)))
        return std::nullopt;
    ++partReads_;
    return page;
}


std::optional<std::vector<ResultRow>> ResultPager::readFirstInLeadingGroup(const QString& condition, Way way,
                                                                           int rows)
{
    const bool descending = way == Way::Reversed;
    // An order of the key alone has no group of leading values to read within.
    if (leadingGroupTooSlow_ || orderFields_.size() < 2)
        return std::nullopt;
    const QStringList leading = leadingFields();
    const QString direction = descending ? QStringLiteral(" desc") : QString();
    // Where the filter's first row down the index of the rest of the order lies far (a name
    // piece that only names late in the alphabet hold), the group's rows would lie as far:
    // a look that stops within a millisecond tells, before the parts look for the group.
    if (!readRows(QStringLiteral("select s.* from (%1) s%2 order by %3 limit 1")
                      .arg(query_.select, condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition,
                           columnList(orderFields_.mid(leading.size()), QStringLiteral("s"), direction)),
                  leadingProbeBudget)) {
        leadingGroupTooSlow_ = true;
        return std::nullopt;
    }
    // The first group is found on the pass that counts the result: the sample's first (last)
    // row's, where no row sorts before it; else, under one leading column, from each part's
    // least (greatest) value, a dearer pass.
    std::optional<OrderGroup> group;
    std::optional<std::vector<qint64>> firsts;
    if (condition.isEmpty())
        group = sampledFirstGroup(way);
    if (!group && condition.isEmpty() && leading.size() == 1)
        firsts = firstsCounting(leading.front(), way);
    if (!group) {
        // Each part's first row by the leading columns alone: read from the search index,
        // which holds them, with no row read from the table.
        if (!firsts)
            firsts = catalog_.valuesInParts(
                QStringLiteral("select s.%1 from (%2%3) s%4 order by %5 limit 1")
                    .arg(keyField_, query_.select, query_.libraryParts.range(),
                         condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition,
                         columnList(leading, QStringLiteral("s"), direction)),
                query_.libraryParts);
        if (!firsts || firsts->empty())
            return std::nullopt;
        const auto first =
            catalog_.select(QStringLiteral("select t.%1, %2 from (%3) t where t.%1 in (%4) order by %5 limit 1")
                                .arg(keyField_, columnList(leading, QStringLiteral("t")), query_.select,
                                     keyList(*firsts), columnList(leading, QStringLiteral("t"), direction)));
        if (!first->next())
            return std::nullopt;
        group = OrderGroup{first->value(0).toLongLong(), 0, valuesOf(*first, 1, leading.size())};
        first->close();
    }
    // A group whose share of the result is known tells how far down the index its page lies:
    // one near the budget's end is given twice the time rather than read again in parts.
    std::chrono::milliseconds budget = budgets_.index;
    if (group->rows > 0 && rowsCounted_ && double(rows) * double(*rowsCounted_) / double(group->rows) <= nearGroupRows)
        budget *= 2;
    const auto page = readRows(QStringLiteral("select s.* from (%1) s where %2%3 order by %4 limit %5")
                                   .arg(query_.select,
                                        condition.isEmpty() ? QString() : condition + QStringLiteral(" and "),
                                        sameLeadingValues(group->representative, group->values),
                                        orderBy(QStringLiteral("s"), way), QString::number(rows)),
                               budget);
    // A filter whose rows lie far down the index (a name piece that no name near the top
    // holds) makes every page of the result so: its later pages are not read this way.
    if (!page)
        leadingGroupTooSlow_ = true;
    if (!page || int(page->size()) != rows)
        return std::nullopt;
    ++partReads_;
    return page;
}


const std::vector<ResultPager::OrderGroup>* ResultPager::orderGroups()
{
    if (orderGroups_)
        return orderGroups_->empty() ? nullptr : &*orderGroups_;
    // Each part's groups, by the smallest key of each: the parts hold different libraries,
    // so no two parts name the same row.
    const auto counted = catalog_.valuesInParts(QStringLiteral("select min(s.%1), count(*) from (%2%3) s group by %4")
                                                    .arg(keyField_, partsSelect_, query_.libraryParts.range(),
                                                         columnList(leadingFields(), QStringLiteral("s"))),
                                                query_.libraryParts);
    if (!counted)
        return nullptr;
    const std::size_t partGroups = counted->size() / 2;
    if (partGroups == 0 || partGroups > maxOrderGroups) {
        orderGroups_.emplace();
        return nullptr;
    }
    QHash<qint64, qint64> rowsOf;
    for (std::size_t i = 0; i < partGroups; ++i)
        rowsOf.insert((*counted)[2 * i], (*counted)[2 * i + 1]);
    std::optional<std::vector<OrderGroup>> groups = groupsInOrder(rowsOf);
    if (!groups)
        return nullptr;
    orderGroups_ = std::move(groups);
    return &*orderGroups_;
}


std::optional<std::vector<ResultPager::OrderGroup>> ResultPager::groupsInOrder(const QHash<qint64, qint64>& rowsOf)
{
    const QStringList leading = leadingFields();
    QStringList keys;
    keys.reserve(rowsOf.size());
    for (auto group = rowsOf.cbegin(); group != rowsOf.cend(); ++group)
        keys << QString::number(group.key());
    // The engine puts the parts' groups in the order's order, which compares the values as
    // only it does (numbers, texts under their collation, nulls); a group's rows that lie
    // in several parts are neighbours.
    const auto sorted = catalog_.select(QStringLiteral("select t.%1, %2 from (%3) t where t.%1 in (%4) order by %2, t.%1")
                                            .arg(keyField_, columnList(leading, QStringLiteral("t")), query_.select,
                                                 keys.join(QLatin1Char(','))));
    std::vector<OrderGroup> groups;
    qsizetype found = 0;
    while (sorted->next()) {
        ++found;
        std::vector<QVariant> values = valuesOf(*sorted, 1, leading.size());
        const qint64 rows = rowsOf.value(sorted->value(0).toLongLong());
        if (!groups.empty() && sameValues(groups.back().values, values, values.size()))
            groups.back().rows += rows;
        else
            groups.push_back({sorted->value(0).toLongLong(), rows, std::move(values)});
    }
    sorted->close();
    // A part's row gone since (another program deleted its library): the groups are not
    // the result's.
    if (found != rowsOf.size())
        return std::nullopt;
    return groups;
}


std::optional<ResultPager::GroupCount> ResultPager::countAroundGroup(int representative, Way way)
{
    const bool descending = way == Way::Reversed;
    // Rows before the group in the order's direction: ascending, those not at or after its
    // values, nulls (which come first) among them; in reverse, those after them, where nulls
    // come last. Each figure a count's filter: a sum of an expression cost half as much again.
    const QStringList leading = leadingFields();
    QStringList values;
    for (const QString& field : leading)
        values << anchorValueOf({field}, representative);
    const QString after = rowAtOrAfter(columnsOf(leading, QStringLiteral("s")), values, descending);
    const QString before = descending ? after : QStringLiteral("(%1) is not true").arg(after);
    QStringList same;
    for (const QString& field : leading)
        same << QStringLiteral("s.%1 = (select t.%1 from (%2) t where t.%3 = %4)")
                    .arg(field, query_.select, keyField_, QString::number(representative));
    const auto counted = catalog_.valuesInParts(
        QStringLiteral("select count(*), count(*) filter (where %1), count(*) filter (where %2) from (%3%4) s")
            .arg(before, same.join(QLatin1String(" and ")), partsSelect_, query_.libraryParts.range()),
        query_.libraryParts);
    if (!counted)
        return std::nullopt;
    const std::vector<qint64> sums = columnSums(*counted, 3);
    return GroupCount{sums[0], sums[1], sums[2]};
}


std::optional<std::pair<ResultPager::OrderGroup, qint64>> ResultPager::sampledGroupHolding(qint64 skipped,
                                                                                          Way way, int rows)
{
    const bool fromEnd = way == Way::Reversed;
    const std::vector<std::vector<QVariant>>& sample = farSample();
    const qint64 first = fromEnd ? count_ - skipped - rows : skipped;
    if (sample.size() < 16 || first < 0 || count_ <= 0)
        return std::nullopt;
    const double share = std::min(1.0, double(first + rows / 2) / double(count_));
    const std::size_t at = std::min(sample.size() - 1, std::size_t(share * double(sample.size())));
    // How many sampled rows sort before the page's is about a binomial count: three of its
    // standard deviations either side of it hold the page's place but in a few far pages of
    // a thousand.
    const auto spread = std::size_t(3.0 * std::sqrt(double(sample.size()) * share * (1.0 - share))) + 2;
    std::size_t low = at > spread ? at - spread : 0;
    std::size_t high = std::min(sample.size() - 1, at + spread);
    const std::size_t leading = leadingFields().size();
    const QVariant lowest = sample[low].front();
    const QVariant highest = sample[high].front();
    // Where the sampled rows about the page's place are all of one group, it almost surely
    // holds the page: that group alone is counted, not sorted.
    if (!sameValues(sample[low], sample[high], leading) && !lowest.isNull() && !highest.isNull()) {
        while (low > 0 && sample[low - 1].front() == lowest)
            --low;
        while (high + 1 < sample.size() && sample[high + 1].front() == highest)
            ++high;
        if (double(high - low + 1) / double(sample.size()) * double(count_) <= groupsSortedAround)
            return groupHoldingAmong(sample[low].back().toInt(), sample[high].back().toInt(), skipped, way);
    }
    const std::vector<QVariant>& sampled = sample[at];
    if (anyNull(sampled, leading))
        return std::nullopt;
    const int representative = sampled.back().toInt();
    const auto counted = countAroundGroup(representative, Way::InOrder);
    if (!counted)
        return std::nullopt;
    const qint64 below = counted->before;
    const qint64 upTo = counted->before + counted->group;
    // The count differs when the catalog changed.
    if (counted->rows != count_ || first < below || first + rows > upTo)
        return std::nullopt;
    OrderGroup group{representative, upTo - below,
                     std::vector<QVariant>(sampled.begin(), sampled.begin() + qsizetype(leading))};
    return std::pair{std::move(group), fromEnd ? skipped - (count_ - upTo) : skipped - below};
}


std::optional<std::pair<ResultPager::OrderGroup, qint64>> ResultPager::groupHoldingAmong(int lowKey, int highKey,
                                                                                        qint64 skipped, Way way)
{
    const bool fromEnd = way == Way::Reversed;
    // On one pass of each part: the rows before the first leading value of `lowKey`'s row
    // (nulls come first), and the groups from it up to `highKey`'s value, each group's rows
    // counted. The engine sorts only the rows between.
    const QStringList leading = leadingFields();
    const QString lead = QStringLiteral("s.") + leading.front();
    const auto counted = catalog_.valuesInParts(
        QStringLiteral("with s as not materialized (%1%2) "
                       "select 0, count(*) filter (where %3 < %4 or %3 is null), count(*) from s "
                       "union all select min(s.%5), count(*), 0 from s where %3 >= %4 and %3 <= %6 group by %7")
            .arg(partsSelect_, query_.libraryParts.range(), lead, anchorValueOf({leading.front()}, lowKey), keyField_,
                 anchorValueOf({leading.front()}, highKey), columnList(leading, QStringLiteral("s"))),
        query_.libraryParts);
    if (!counted)
        return std::nullopt;
    qint64 before = 0;
    qint64 total = 0;
    QHash<qint64, qint64> rowsOf;
    for (std::size_t i = 0; i + 2 < counted->size(); i += 3) {
        if ((*counted)[i] == 0) {
            before += (*counted)[i + 1];
            total += (*counted)[i + 2];
        } else {
            rowsOf.insert((*counted)[i], (*counted)[i + 1]);
        }
    }
    // The count differs when the catalog changed.
    if (total != count_ || rowsOf.isEmpty() || qsizetype(rowsOf.size()) > qsizetype(maxOrderGroups))
        return std::nullopt;
    const std::optional<std::vector<OrderGroup>> groups = groupsInOrder(rowsOf);
    if (!groups)
        return std::nullopt;
    // The group of the page's edge row, and the page's place in it in the page's direction.
    const qint64 edge = fromEnd ? count_ - 1 - skipped : skipped;
    qint64 passed = before;
    for (const OrderGroup& group : *groups) {
        if (edge < passed)
            break;
        if (edge < passed + group.rows)
            return std::pair{group, fromEnd ? skipped - (count_ - passed - group.rows) : skipped - passed};
        passed += group.rows;
    }
    return std::nullopt;
}


std::optional<ResultPager::OrderGroup> ResultPager::sampledFirstGroup(Way way)
{
    const bool descending = way == Way::Reversed;
    // The first sampled row's group is the first when no row sorts before it: the parts count
    // those on the pass that counts the result (kept for count()). Each figure besides the
    // count costs the pass as much again as the count itself, and a value looked up by a
    // subquery more: the sampled values are bound, and compared inside the engine as the
    // order compares them. The group's rows are told by its share of the sample.
    const std::vector<std::vector<QVariant>>& sample = farSample();
    if (sample.empty())
        return std::nullopt;
    const std::vector<QVariant>& sampled = descending ? sample.back() : sample.front();
    const QStringList leading = leadingFields();
    const auto leadingCount = std::size_t(leading.size());
    if (anyNull(sampled, leadingCount))
        return std::nullopt;
    const QString after = rowAtOrAfter(columnsOf(leading, QStringLiteral("s")),
                                       QStringList(leading.size(), QStringLiteral("?")), descending);
    const QString before = descending ? after : QStringLiteral("(%1) is not true").arg(after);
    std::vector<QVariant> values(sampled.begin(), sampled.begin() + qsizetype(leadingCount));
    std::vector<QVariant> bound;
    for (std::size_t i = 0; i < leadingCount; ++i) {
        bound.push_back(values[i]);
        if (i + 1 < leadingCount)
            bound.push_back(values[i]);
    }
    // The row locate() looks for next is placed on the same pass, rather than on one more.
    const std::optional<QString> place = placeOf_ ? placeFilter(*placeOf_) : std::nullopt;
    const auto counted = catalog_.valuesInParts(
        QStringLiteral("select count(*), count(*) filter (where %1)%2 from (%3%4) s")
            .arg(before, place ? QStringLiteral(", count(*) filter (where %1)").arg(*place) : QString(), partsSelect_,
                 query_.libraryParts.range()),
        query_.libraryParts, bound);
    if (!counted)
        return std::nullopt;
    const std::vector<qint64> sums = columnSums(*counted, place ? 3 : 2);
    const qint64 rows = sums[0];
    rowsCounted_ = rows;
    if (place)
        placeCounted_.emplace(*placeOf_, sums[2]);
    if (sums[1] > 0)
        return std::nullopt;
    const auto inGroup = std::count_if(sample.begin(), sample.end(), [&](const std::vector<QVariant>& row) {
        return sameValues(row, sampled, leadingCount);
    });
    return OrderGroup{sampled.back().toLongLong(), rows * qint64(inGroup) / qint64(sample.size()), std::move(values)};
}


std::optional<std::vector<ResultRow>> ResultPager::fetchFarInGroup(qint64 skipped, Way way, int rows)
{
    const bool fromEnd = way == Way::Reversed;
    // Once every group is known (a far page before), the one that holds the page is found
    // among them; else the group the sample names is tried first.
    std::optional<std::pair<OrderGroup, qint64>> sampled;
    if (!orderGroups_)
        sampled = sampledGroupHolding(skipped, way, rows);
    const OrderGroup* holding = sampled ? &sampled->first : nullptr;
    qint64 within = sampled ? sampled->second : 0;
    if (!holding) {
        const std::vector<OrderGroup>* groups = orderGroups();
        if (!groups)
            return std::nullopt;
        qint64 passed = 0;
        for (std::size_t i = 0; i < groups->size(); ++i) {
            const OrderGroup& group = (*groups)[fromEnd ? groups->size() - 1 - i : i];
            if (passed + group.rows > skipped) {
                holding = &group;
                break;
            }
            passed += group.rows;
        }
        if (!holding)
            return std::nullopt;
        within = skipped - passed;
    }

    const QString condition = sameLeadingValues(holding->representative, holding->values);
    // A small group's rows are found in parts and sorted alone; a large one's, read down
    // the index of the rest of the order, as the engine plans it with its leading columns
    // fixed.
    QString rowsOfGroup = QStringLiteral("(%1) s where %2").arg(query_.select, condition);
    if (holding->rows <= groupSortedAlone) {
        const auto keys = catalog_.valuesInParts(QStringLiteral("select s.%1 from (%2%3) s where %4")
                                                     .arg(keyField_, partsSelect_, query_.libraryParts.range(),
                                                          condition),
                                                 query_.libraryParts);
        if (keys && !keys->empty())
            rowsOfGroup = QStringLiteral("(%1) s where s.%2 in (%3)").arg(query_.select, keyField_, keyList(*keys));
    }
    const QString order = orderBy(QStringLiteral("s"), way);
    if (holding->rows > groupSortedAlone && within + rows <= holding->rows)
        if (auto page = readFarInLargeGroup(*holding, within, way, rows)) {
            ++partReads_;
            return finished(std::move(*page), Way::InOrder);
        }
    if (within + rows <= holding->rows) {
        std::vector<ResultRow> page = *readRows(QStringLiteral("select s.* from %1 order by %2 limit %3 offset %4")
                                                    .arg(rowsOfGroup, order, QString::number(rows),
                                                         QString::number(within)),
                                                std::nullopt);
        if (int(page.size()) != rows)
            return std::nullopt;
        ++partReads_;
        return finished(std::move(page), way);
    }
    // The page runs on into the next group: it follows from its edge row.
    auto page = pageFromEdgeRow(rowsOfGroup, within, way, rows);
    if (page)
        ++partReads_;
    return page;
}


std::optional<std::vector<ResultRow>> ResultPager::readFarInLargeGroup(const OrderGroup& group, qint64 skipped,
                                                                       Way way, int rows)
{
    // Down the index of the rest of the order (the name) with the group's values fixed, the
    // page lies past `skipped` of the group's rows, and as many other rows as the group's
    // share of the index leaves between them: from the nearer end of the group, and not read
    // one after another, the group's rows are counted in parts between sampled rows of the
    // group spread up to a little before the page, and the page is read from the last of them
    // at or before it.
    if (skipped > group.rows - skipped - rows) {
        skipped = group.rows - skipped - rows;
        way = opposite(way);
    }
    const bool fromEnd = way == Way::Reversed;
    if (skipped < 0)
        return std::nullopt;
    const std::size_t leading = group.values.size();
    const QStringList rest = orderFields_.mid(qsizetype(leading));
    if (rest.isEmpty())
        return std::nullopt;
    const QString fixed = sameLeadingValues(group.representative, group.values);
    const QString restRow = QLatin1Char('(') + columnList(rest, QStringLiteral("s")) + QLatin1Char(')');
    const QString order = orderBy(QStringLiteral("s"), way);
    const auto readFrom = [&](const QString& start, qint64 offset) {
        std::vector<ResultRow> page =
            *readRows(QStringLiteral("select s.* from (%1) s where %2%3 order by %4 limit %5 offset %6")
                          .arg(query_.select, fixed, start, order, QString::number(rows), QString::number(offset)),
                      std::nullopt);
        if (fromEnd)
            std::reverse(page.begin(), page.end());
        return page;
    };
    std::vector<std::vector<QVariant>> sampled;
    for (const std::vector<QVariant>& row : farSample())
        if (sameValues(row, group.values, leading))
            sampled.emplace_back(row.begin() + qsizetype(leading), row.end());
    if (fromEnd)
        std::reverse(sampled.begin(), sampled.end());
    const qint64 estimate = qint64(double(skipped) * double(sampled.size()) / double(group.rows)) - 2;
    // Near the group's edge the rows before the page are few.
    if (estimate < 1) {
        std::vector<ResultRow> page = readFrom({}, skipped);
        return int(page.size()) == rows ? std::optional(std::move(page)) : std::nullopt;
    }
    // The counts start at the group's edge row.
    const auto edge = catalog_.select(QStringLiteral("select %1 from (%2) s where %3 order by %4 limit 1")
                                          .arg(columnList(rest, QStringLiteral("s")), query_.select, fixed,
                                               columnList(rest, QStringLiteral("s"),
                                                          fromEnd ? QStringLiteral(" desc") : QString())));
    if (!edge->next())
        return std::nullopt;
    std::vector<QVariant> top = valuesOf(*edge, 0, rest.size());
    edge->close();
    const auto cut = cutBefore(std::move(top), sampled, std::size_t(estimate), skipped, rest, fixed, way);
    if (!cut)
        return std::nullopt;
    std::vector<ResultRow> page =
        readFrom(QStringLiteral(" and %1 %2 %3")
                     .arg(restRow, fromEnd ? QStringLiteral("<=") : QStringLiteral(">="), anchorValueOf(rest, cut->first)),
                 skipped - cut->second);
    if (int(page.size()) != rows)
        return std::nullopt;
    return page;
}


std::vector<ResultRow> ResultPager::fetchForward(int first, int rows)
{
    const QString text = QStringLiteral("%1 order by %2 limit %3 offset %4")
                             .arg(query_.select, orderBy({}, Way::InOrder), QString::number(rows), QString::number(first));
    if (first == 0) {
        // In reverse under an order the engine sorts, the ascending result's last page in
        // parts, turned round: at 10^6 patterns over 1,000 libraries the first screen by
        // pads descending 96 -> 83 ms, by type 94 -> 49, against the one statement's sort.
        if (ResultPager* ascending = ascendingInParts(); ascending && ascending->regime_ == Regime::PartsSortedOrder) {
            const int partReadsBefore = ascending->partReads_;
            std::vector<ResultRow> page = ascending->fetchFirst(
                QStringLiteral("%1 order by %2 limit %3")
                    .arg(query_.select, ascending->orderBy({}, Way::Reversed), QString::number(rows)),
                {}, Way::Reversed, rows);
            partReads_ += ascending->partReads_ - partReadsBefore;
            std::reverse(page.begin(), page.end());
            return page;
        }
        return fetchFirst(text, {}, Way::InOrder, rows);
    }
    if (regime_ == Regime::PartsSortedOrder)
        if (auto far = fetchFarInSort(first, Way::InOrder, rows))
            return std::move(*far);
    return runRows(text, Way::InOrder);
}




const std::vector<std::vector<QVariant>>& ResultPager::farSample()
{
    // It serves every far page of the result (a dragged scroll bar asks for one after
    // another).
    if (!farSample_)
        farSample_ = sampleInOrder({});
    return *farSample_;
}


bool ResultPager::sampledRowsUpTo(qint64 rows)
{
    const std::vector<std::vector<QVariant>>& sample = farSample();
    return double(sample.size()) / double(sampledRows) * double(sampledSpan_) <= double(rows);
}


std::vector<std::vector<QVariant>> ResultPager::sampleInOrder(const QString& condition)
{
    // The sample is spread over the UIDs of the rows' table; without one there is none.
    if (query_.libraryParts.rowTable.isEmpty())
        return {};
    // Each on its own: the engine finds either end of the UIDs at once, both in one
    // aggregate only by reading every row.
    const auto span = catalog_.select(QStringLiteral("select (select min(UID) from %1), (select max(UID) from %1)")
                                          .arg(query_.libraryParts.rowTable));
    if (!span->next())
        return {};
    const qint64 low = span->value(0).toLongLong();
    const qint64 high = span->value(1).toLongLong();
    span->close();
    sampledSpan_ = high - low + 1;
    QStringList spread;
    for (qint64 i = 0; i < sampledRows; ++i)
        spread << QString::number(low + (high - low) * i / (sampledRows - 1));
    // Sorted in a form no index serves: the engine would read down the order's index past
    // every row for the sample otherwise.
    const auto sampled = catalog_.select(QStringLiteral("select %1 from (%2) s where s.%3 in (%4)%5 order by %6")
                                             .arg(columnList(orderFields_, QStringLiteral("s")), query_.select,
                                                  keyField_, spread.join(QLatin1Char(',')),
                                                  condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition,
                                                  sortedOrderBy(Way::InOrder)));
    std::vector<std::vector<QVariant>> sample;
    while (sampled->next())
        sample.push_back(valuesOf(*sampled, 0, orderFields_.size()));
    sampled->close();
    return sample;
}


std::optional<std::pair<int, qint64>> ResultPager::cutBefore(std::vector<QVariant> edge,
                                                             const std::vector<std::vector<QVariant>>& sample,
                                                             std::size_t upTo, qint64 target, const QStringList& fields,
                                                             const QString& condition, Way way)
{
    // Cut at the edge row and at sampled rows spread up to `upTo`, the rows between counted
    // in parts: the page is read from the last cut at or before it, since the sample places
    // a row only about where it is.
    const std::size_t from = std::min(upTo, sample.size() - 1);
    std::vector<std::vector<QVariant>> cuts{std::move(edge)};
    const std::size_t pieces = std::min<std::size_t>(indexStretches, from);
    for (std::size_t i = 1; i <= pieces; ++i)
        cuts.push_back(sample[from * i / pieces]);
    const std::optional<std::vector<qint64>> counts = countBetween(cuts, fields, condition, way);
    if (!counts)
        return std::nullopt;
    std::size_t start = 0;
    qint64 before = 0;
    for (std::size_t i = 0; i < pieces && before + (*counts)[i] <= target; ++i) {
        before += (*counts)[i];
        start = i + 1;
    }
    // The last of the order's columns is the key.
    return std::pair{cuts[start].back().toInt(), before};
}


std::optional<std::vector<qint64>> ResultPager::countBetween(const std::vector<std::vector<QVariant>>& cuts)
{
    return countBetween(cuts, orderFields_, {}, Way::InOrder);
}


std::optional<std::vector<qint64>> ResultPager::countBetween(const std::vector<std::vector<QVariant>>& cuts,
                                                             const QStringList& fields, const QString& condition,
                                                             Way way)
{
    const bool descending = way == Way::Reversed;
    // Row values compared with a cut are exact only where neither lacks a value past the
    // first column: elsewhere the comparison is null and a row would go uncounted.
    for (const std::vector<QVariant>& cut : cuts)
        if (anyNull(cut, cut.size()))
            return std::nullopt;
    for (qsizetype i = 1; i < fields.size(); ++i)
        if (mayLackValue(fields.at(i)))
            return std::nullopt;
    std::vector<std::vector<QVariant>> bounded;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::vector<QVariant> values = cuts[i];
        values.insert(values.end(), cuts[i + 1].begin(), cuts[i + 1].end());
        bounded.push_back(std::move(values));
    }
    QStringList places;
    for (qsizetype i = 0; i < fields.size(); ++i)
        places << QStringLiteral("?");
    const QString tuple = QLatin1Char('(') + places.join(QLatin1String(", ")) + QLatin1Char(')');
    const QString row = QLatin1Char('(') + columnList(fields, QStringLiteral("s")) + QLatin1Char(')');
    // In reverse each stretch runs down from its first cut.
    auto counts = catalog_.valuesOver(QStringLiteral("select count(*) from (%1) s where %2%3 %5 %4 and %3 %6 %4")
                                          .arg(query_.select,
                                               condition.isEmpty() ? QString() : condition + QStringLiteral(" and "),
                                               row, tuple, descending ? QStringLiteral("<=") : QStringLiteral(">="),
                                               descending ? QStringLiteral(">") : QStringLiteral("<")),
                                      query_.libraryParts, std::move(bounded));
    if (!counts || counts->size() + 1 != cuts.size())
        return std::nullopt;
    ++partReads_;
    return counts;
}


std::optional<std::vector<ResultRow>> ResultPager::fetchFarInIndex(int first, int rows)
{
    if (first < pageSize_ * 4 || count_ - first - rows < qint64(pageSize_) * 4)
        return std::nullopt;
    std::optional<std::vector<QVariant>> firstRow = firstRowValues();
    if (!firstRow)
        return std::nullopt;
    // The sampled row a little before the page's first, by its place in the sample, and the
    // rows before it, from the result's first row on, counted in parts, cut at the sampled
    // rows between.
    // The sample's rows only cut the counts, which are exact whatever it holds.
    const std::vector<std::vector<QVariant>>& sample = farSample();
    if (sample.size() < 4)
        return std::nullopt;
    const double spacing = double(count_) / double(sample.size());
    const qint64 estimate = qint64(double(first) / spacing) - 2;
    if (estimate < 1)
        return std::nullopt;
    const auto cut = cutBefore(std::move(*firstRow), sample, std::size_t(estimate), first, orderFields_, {}, Way::InOrder);
    if (!cut)
        return std::nullopt;
    std::vector<ResultRow> page =
        *readRows(QStringLiteral("select s.* from (%1) s where %2 >= %3 order by %4 limit %5 offset %6")
                      .arg(query_.select, rowValue(QStringLiteral("s")), anchorValue(cut->first),
                           orderBy(QStringLiteral("s"), Way::InOrder), QString::number(rows),
                           QString::number(first - cut->second)),
                  std::nullopt);
    if (int(page.size()) != rows)
        return std::nullopt;
    return finished(std::move(page), Way::InOrder);
}


std::optional<std::vector<ResultRow>> ResultPager::fetchFarByRank(int first, int rows)
{
    if (std::min<qint64>(first, count_ - first - rows) < budgets_.farPageRows)
        return std::nullopt;
    const std::vector<std::vector<QVariant>>& sample = farSample();
    if (sample.size() < 4)
        return std::nullopt;
    const double spacing = double(count_) / double(sample.size());
    // The sample puts a row only about where it is. The first anchor is the sampled row at
    // the page's place by the sample, since the page is read forward or back from it: its
    // rows lie in runs of like names, and it erred by 17,000-32,000 rows either way at the
    // middle of 10^6 patterns, past the binomial margin (half the root of the sampled rows
    // before, 11,000 rows) that the first anchor once lay before the page by. Each count
    // tells where the anchor really lies, and the next is taken from there, as far before
    // the page as the sample may err over the rows between.
    const auto margin = [](double samples) { return std::max(1.0, std::sqrt(std::abs(samples)) / 2.0); };
    double at = double(first) / spacing;
    for (int tries = 0; tries < 3; ++tries) {
        const qint64 index = qint64(std::floor(at));
        if (index < 0 || index >= qint64(sample.size()))
            return std::nullopt;
        const std::vector<QVariant>& anchor = sample[std::size_t(index)];
        const int anchorKey = anchor.back().toInt();
        const bool lacksValue = anyNull(anchor, anchor.size());
        const auto rank = catalog_.select(QStringLiteral("select count(*) from (%1) s where %2")
                                              .arg(query_.select, sortsNextTo(anchorKey, lacksValue, Way::Reversed, Anchor::Excluded, Reach::Whole)));
        const qint64 before = rank->next() ? rank->value(0).toLongLong() : -1;
        rank->close();
        if (before < 0)
            return std::nullopt;
        // Half as many rows as make a page far, read down the index past them, take about
        // as long as another count.
        const double ahead = double(first - before) / spacing;
        if (before <= first && first - before <= budgets_.farPageRows / 2) {
            std::vector<ResultRow> page = runRows(
                nextToInIndexRanges(anchorKey, lacksValue, Way::InOrder, Anchor::Included, rows, first - before)
                    .value_or(QStringLiteral("select s.* from (%1) s where %2 order by %3 limit %4 offset %5")
                                  .arg(query_.select,
                                       sortsNextTo(anchorKey, lacksValue, Way::InOrder, Anchor::Included, Reach::StopsAtNulls),
                                       orderBy(QStringLiteral("s"), Way::InOrder), QString::number(rows),
                                       QString::number(first - before))),
                Way::InOrder);
            if (int(page.size()) != rows)
                return std::nullopt;
            return page;
        }
        // An anchor a little past the page: the page is read back from it, as quickly, rather
        // than another anchor counted. The sample's rows lie in runs of like names, so its
        // error is often past the margin: at 10^6 patterns on PostgreSQL the middle row by
        // name, whose first anchor lay 5,238 rows past it, took two counts, 74 ms in all (43 so).
        if (before >= first + rows && before - first - rows <= budgets_.farPageRows / 2) {
            const qint64 offset = before - first - rows;
            std::vector<ResultRow> page = runRows(
                nextToInIndexRanges(anchorKey, lacksValue, Way::Reversed, Anchor::Excluded, rows, offset)
                    .value_or(QStringLiteral("select s.* from (%1) s where %2 order by %3 limit %4 offset %5")
                                  .arg(query_.select,
                                       sortsNextTo(anchorKey, lacksValue, Way::Reversed, Anchor::Excluded,
                                                   Reach::StopsAtNulls),
                                       orderBy(QStringLiteral("s"), Way::Reversed), QString::number(rows),
                                       QString::number(offset))),
                Way::Reversed);
            if (int(page.size()) != rows)
                return std::nullopt;
            return page;
        }
        at = double(index) + ahead - margin(ahead);
    }
    return std::nullopt;
}


std::optional<qint64> ResultPager::rankInIndex(int key)
{
    std::optional<std::vector<QVariant>> firstRow = firstRowValues();
    if (!firstRow)
        return std::nullopt;
    const auto held = catalog_.select(QStringLiteral("select %1 from (%2) s where s.%3 = %4")
                                          .arg(columnList(orderFields_, QStringLiteral("s")), query_.select, keyField_,
                                               QString::number(key)));
    if (!held->next())
        return std::nullopt;
    std::vector<QVariant> keyRow = valuesOf(*held, 0, orderFields_.size());
    held->close();
    // The rows from the result's first to the key's, cut at the sampled rows between.
    const std::vector<std::vector<QVariant>> sample =
        sampleInOrder(QStringLiteral("%1 < %2").arg(rowValue(QStringLiteral("s")), anchorValue(key)));
    std::vector<std::vector<QVariant>> cuts{std::move(*firstRow)};
    const std::size_t pieces = std::min<std::size_t>(indexStretches - 1, sample.size());
    for (std::size_t i = 1; i <= pieces; ++i)
        cuts.push_back(sample[sample.size() * i / (pieces + 1)]);
    cuts.push_back(std::move(keyRow));
    const std::optional<std::vector<qint64>> counts = countBetween(cuts);
    if (!counts)
        return std::nullopt;
    return std::accumulate(counts->begin(), counts->end(), qint64(0));
}


ResultPager* ResultPager::ascendingInParts()
{
    // A descending result is the ascending one in reverse: desc on every column of an order
    // whose last column is unique. It is made on the first far page asked for.
    if (query_.direction != SortDirection::Descending || noAscending_)
        return nullptr;
    if (!ascending_) {
        ResultQuery query = query_;
        query.direction = SortDirection::Ascending;
        ascending_ = std::make_unique<ResultPager>(catalog_, allFields_, nullability_, std::move(query), budgets_,
                                                   pageSize_, std::nullopt);
        if (!ascending_->readsInParts()) {
            ascending_.reset();
            noAscending_ = true;
            return nullptr;
        }
    }
    ascending_->budgets_ = budgets_;
    ascending_->pageSize_ = pageSize_;
    ascending_->count_ = count_;
    return ascending_.get();
}


std::optional<std::vector<ResultRow>> ResultPager::fetchFarInAscending(int first, int rows)
{
    // Where the ascending result is read in parts, a far page is read there, from the other
    // end. At 10^6 patterns pinned to two cores the middle row by pads took 216 ms so,
    // against 850 ms as one statement. Under an index's order over 1,000 libraries, where
    // the one statement's count reads every library's rows, by name 191 -> 54 ms, by hash
    // code 79 -> 45, by UID 52 -> 22; in one library, where it reads a range of the index,
    // by name 86 -> 46, by UID 20 -> 25 and hash code 30 -> 41, a loss kept for one rule.
    if (std::min<qint64>(first, count_ - first - rows) < qint64(pageSize_) * 4)
        return std::nullopt;
    ResultPager* ascending = ascendingInParts();
    if (!ascending)
        return std::nullopt;
    const int partReadsBefore = ascending->partReads_;
    const int pagesFetchedBefore = ascending->pagesFetched_;
    const int fromTop = int(count_ - first - rows);
    // Under an index's order only the parts' way: the offset read it falls back to would be
    // slower than the descending result's own read from a sampled row.
    std::optional<std::vector<ResultRow>> page = ascending->regime_ == Regime::PartsSortedOrder
                                                     ? std::optional(ascending->fetchByOffset(fromTop, rows))
                                                     : ascending->fetchFarInIndex(fromTop, rows);
    partReads_ += ascending->partReads_ - partReadsBefore;
    pagesFetched_ += ascending->pagesFetched_ - pagesFetchedBefore;
    if (page)
        std::reverse(page->begin(), page->end());
    return page;
}


std::vector<ResultRow> ResultPager::fetchNextTo(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor,
                                               int rows)
{
    // In reverse under an order the engine sorts, the rows next to a row are read on the
    // ascending result in parts, the other way from it, and turned round: there they come
    // down the name index with the row's leading values fixed, here from one sort of every
    // row. At 10^6 patterns over 1,000 libraries the pages about the middle row by pads
    // descending took about 100 ms a side so.
    ResultPager* ascending = ascendingInParts();
    if (!ascending || ascending->regime_ != Regime::PartsSortedOrder)
        return fetchFromAnchor(anchorKey, anchorLacksValue, way, anchor, rows);
    const int partReadsBefore = ascending->partReads_;
    const int pagesFetchedBefore = ascending->pagesFetched_;
    std::vector<ResultRow> page = ascending->fetchFromAnchor(
        anchorKey, anchorLacksValue, way == Way::InOrder ? Way::Reversed : Way::InOrder, anchor, rows);
    partReads_ += ascending->partReads_ - partReadsBefore;
    pagesFetched_ += ascending->pagesFetched_ - pagesFetchedBefore;
    std::reverse(page.begin(), page.end());
    return page;
}


std::optional<std::vector<QVariant>> ResultPager::firstRowValues()
{
    // Known from the first page; a result opened only for its far pages reads that page
    // now, the ways a first page is read. As one plain statement the engine may sort the
    // whole result for it: 270 ms by hash code at 10^6 patterns over 1,000 libraries.
    if (!firstRow_)
        firstPage();
    return firstRow_;
}


std::vector<ResultRow> ResultPager::fetchByOffset(int first, int rows)
{
    if (auto far = fetchFarInAscending(first, rows))
        return std::move(*far);
    if (auto far = regime_ == Regime::PartsIndexOrder ? fetchFarInIndex(first, rows)
                   : regime_ == Regime::IndexOrder    ? fetchFarByRank(first, rows)
                                                      : std::nullopt)
        return std::move(*far);
    const qint64 fromEnd = count_ - first - rows;
    if (first <= fromEnd)
        return fetchForward(first, rows);
    const QString text = QStringLiteral("%1 order by %2 limit %3 offset %4")
                             .arg(query_.select, orderBy({}, Way::Reversed), QString::number(rows),
                                  QString::number(std::max<qint64>(0, fromEnd)));
    if (fromEnd <= 0)
        return fetchFirst(text, {}, Way::Reversed, rows);
    if (regime_ == Regime::PartsSortedOrder)
        if (auto far = fetchFarInSort(fromEnd, Way::Reversed, rows))
            return std::move(*far);
    return runRows(text, Way::Reversed);
}


QString ResultPager::lacksOrderValue(const QString& qualifier) const
{
    QStringList unset;
    for (const QString& field : orderFields_)
        unset << QStringLiteral("%1.%2 is null").arg(qualifier, field);
    return QLatin1Char('(') + unset.join(QLatin1String(" or ")) + QLatin1Char(')');
}


std::optional<bool> ResultPager::lacksOrderValue(int key)
{
    const auto held = catalog_.select(QStringLiteral("select %1 from (%2) t where t.%3 = %4")
                                          .arg(lacksOrderValue(QStringLiteral("t")), query_.select, keyField_,
                                               QString::number(key)));
    if (!held->next())
        return std::nullopt;
    const bool lacks = held->value(0).toBool();
    held->close();
    return lacks;
}


bool ResultPager::lacksOrderValue(const ResultRow& row) const
{
    return std::any_of(orderFields_.begin(), orderFields_.end(),
                       [&](const QString& field) { return row.at(fieldIndex(field)).isNull(); });
}


QString ResultPager::sortsNextTo(int anchorKey, bool anchorLacksValue, Way way, Anchor anchor, Reach reach)
{
    const bool includeAnchor = anchor == Anchor::Included;
    const bool forward = !inColumnsDescending(way);
    const QString comparison = anchorComparison(forward, includeAnchor);
    // As one row value, which the engine reads as a range of an index, the comparison is
    // null wherever a column it reaches lacks a value, in the anchor or in the row. Where the
    // anchor has every value, a row it is null for lacks one where the two agreed so far, and
    // lies beyond the anchor in the read's direction where nulls come last in it: taken then,
    // under an order the engine sorts (no index range is read anyway); under an index's order
    // such rows come at an end, where a read toward them that stops short of them is not
    // whole and the page is read by its offset. An anchor that lacks a value is compared
    // column by column, with nulls where the engine sorts them.
    const bool nullBeyond = forward != catalog_.dialect().sortsNullsFirst();
    if (!anchorLacksValue) {
        const QString plain =
            QStringLiteral("%1 %2 %3").arg(rowValue(QStringLiteral("s")), comparison, anchorValue(anchorKey));
        if (!nullBeyond)
            return plain;
        if (regime_ == Regime::SortedOrder || regime_ == Regime::PartsSortedOrder || nullablePastLead_)
            return QStringLiteral("(%1) is not false").arg(plain);
        // Only the first column may lack a value: the rows that do lie beyond, all of them.
        if (reach == Reach::Whole && mayLackValue(orderFields_.front()))
            return QStringLiteral("(%1 or s.%2 is null)").arg(plain, orderFields_.front());
        return plain;
    }
    const QString beyond = QStringLiteral("((%2 is %3null and %1 is %4null) or %1 %5 %2)")
                               .arg(QStringLiteral("%1"), QStringLiteral("%2"),
                                    nullBeyond ? QStringLiteral("not ") : QString(),
                                    nullBeyond ? QString() : QStringLiteral("not "),
                                    forward ? QStringLiteral(">") : QStringLiteral("<"));
    QStringList either;
    QStringList same;
    for (const QString& field : orderFields_) {
        const QString row = QStringLiteral("s.") + field;
        const QString anchor = anchorValueOf({field}, anchorKey);
        either << (same.isEmpty() ? QString() : same.join(QLatin1String(" and ")) + QStringLiteral(" and "))
                      + QString(beyond).arg(row, anchor);
        same << QStringLiteral("%1 is not distinct from %2").arg(row, anchor);
    }
    if (includeAnchor)
        either << same.join(QLatin1String(" and "));
    return QLatin1Char('(') + either.join(QLatin1String(" or ")) + QLatin1Char(')');
}


std::optional<QString> ResultPager::nextToInIndexRanges(int anchorKey, bool anchorLacksValue, Way way,
                                                       Anchor anchor, int rows, qint64 offset)
{
    const bool forward = !inColumnsDescending(way);
    const bool nullBeyond = forward != catalog_.dialect().sortsNullsFirst();
    const bool indexed = regime_ == Regime::IndexOrder || regime_ == Regime::PartsIndexOrder;
    if (anchorLacksValue || !nullBeyond || !nullablePastLead_ || !indexed)
        return std::nullopt;
    // The null-safe row comparison (`(row >= anchor) is not false`) is no range of the
    // order's index: at 10^6 patterns on PostgreSQL the middle page by hash code took
    // 233-372 ms so. The rows beyond the anchor are those the plain comparison takes, and,
    // for each column that may lack a value, those that agree with the anchor before it and
    // lack it there: each set a range of the index, none in two, the first `rows` of their
    // union among the first `rows` of each.
    const QString order = orderBy(QStringLiteral("s"), way);
    const QString limit = QString::number(offset + rows);
    const auto branch = [&](const QString& condition, int number) {
        return QStringLiteral("select * from (select s.* from (%1) s where %2 order by %3 limit %4) b%5")
            .arg(query_.select, condition, order, limit, QString::number(number));
    };
    QStringList branches{branch(QStringLiteral("%1 %2 %3").arg(rowValue(QStringLiteral("s")),
                                                                 anchorComparison(forward, anchor == Anchor::Included),
                                                                 anchorValue(anchorKey)),
                                0)};
    QStringList same;
    for (const QString& field : orderFields_) {
        if (mayLackValue(field))
            branches << branch((same.isEmpty() ? QString() : same.join(QLatin1String(" and ")) + QStringLiteral(" and "))
                                   + QStringLiteral("s.%1 is null").arg(field),
                               int(branches.size()));
        same << QStringLiteral("s.%1 = %2").arg(field, anchorValueOf({field}, anchorKey));
    }
    return QStringLiteral("select u.* from (%1) u order by %2 limit %3 offset %4")
        .arg(branches.join(QLatin1String(" union all ")), orderBy(QStringLiteral("u"), way), QString::number(rows),
             QString::number(offset));
}


std::vector<ResultRow> ResultPager::fetchFromAnchor(int anchorKey, bool anchorLacksValue, Way way,
                                                   Anchor anchor, int rows)
{
    const bool includeAnchor = anchor == Anchor::Included;
    const QString comparison = anchorComparison(!inColumnsDescending(way), includeAnchor);
    const QString condition = sortsNextTo(anchorKey, anchorLacksValue, way, anchor, Reach::StopsAtNulls);
    bool groupGoesOn = false;
    if (regime_ == Regime::PartsSortedOrder)
        if (auto inGroup = readInAnchorGroup(anchorKey, condition, comparison, way, rows, groupGoesOn))
            return finished(std::move(*inGroup), way);
    const QString text = nextToInIndexRanges(anchorKey, anchorLacksValue, way, anchor, rows)
                             .value_or(QStringLiteral("select s.* from (%1) s where %2 order by %3 limit %4")
                                           .arg(query_.select, condition, orderBy(QStringLiteral("s"), way),
                                                QString::number(rows)));
    // The first group past the anchor is then its own, whose rows past it do not fill a page.
    return fetchFirst(text, condition, way, rows, !groupGoesOn);
}


std::optional<std::vector<ResultRow>> ResultPager::readInAnchorGroup(int anchorKey, const QString& condition,
                                                                     const QString& comparison, Way way,
                                                                     int rows, bool& groupGoesOn)
{
    groupGoesOn = false;
    // The rows next to the anchor are, first, those of its own group of leading values: down
    // the index of the rest of the order (the name), from the anchor's place in it, with the
    // leading values fixed. Only a page that group fills is taken; `condition` holds too, and
    // the engine checks it. Twice the index budget: a small group's page lies as far down the
    // index as its share of the rows puts it, and the way after this one reads every row.
    const QStringList leading = leadingFields();
    const QStringList rest = orderFields_.mid(leading.size());
    if (rest.isEmpty())
        return std::nullopt;
    // Each column on its own: compared as one row value with `is`, the columns are no longer
    // read from the covering index (measured: 5 ms against 72 ms for a page).
    QStringList same;
    for (const QString& field : leading)
        same << QStringLiteral("s.%1 is (select t.%1 from (%2) t where t.%3 = %4)")
                    .arg(field, query_.select, keyField_, QString::number(anchorKey));
    const QString inGroup = QStringLiteral("%1 and %2 and (%3) %4 %5")
                                .arg(condition, same.join(QLatin1String(" and ")),
                                     columnList(rest, QStringLiteral("s")), comparison, anchorValueOf(rest, anchorKey));
    auto page = readRows(QStringLiteral("select s.* from (%1) s where %2 order by %3 limit %4")
                             .arg(query_.select, inGroup, orderBy(QStringLiteral("s"), way),
                                  QString::number(rows)),
                         budgets_.index * 2);
    if (page)
        ++partReads_;
    // Past the budget, the group's rows lie far apart down the index (a group of a small
    // share): the parts find them from the search index instead, each sorting its few.
    else
        page = readFirstInParts(inGroup, way, rows, true);
    if (!page)
        return std::nullopt;
    groupGoesOn = !page->empty();
    if (int(page->size()) != rows)
        return std::nullopt;
    return page;
}


std::optional<qint64> ResultPager::rankInParts(int key, bool keyLacksValue, Way way)
{
    // Under an order no index gives, the engine compares every row with the key's; the
    // parts do so at once. Under an index's order it counts the index's entries up to the
    // key's, which the parts would each do again.
    const auto parts = catalog_.valuesInParts(QStringLiteral("select count(*) from (%1%2) s where %3")
                                                  .arg(partsSelect_, query_.libraryParts.range(),
                                                       sortsNextTo(key, keyLacksValue, way, Anchor::Excluded, Reach::Whole)),
                                              query_.libraryParts);
    if (!parts)
        return std::nullopt;
    ++partReads_;
    return std::accumulate(parts->begin(), parts->end(), qint64(0));
}

std::optional<std::pair<int, std::vector<ResultRow>>> ResultPager::locate(int key, double lastPlace)
{
    // The row's place is the number of rows that sort before it, or the count less those
    // that sort after it; no row when the result does not hold the key.
    const std::optional<bool> lacksValue = lacksOrderValue(key);
    if (!lacksValue)
        return std::nullopt;
    const bool fromEnd = lastPlace > 0.5;
    std::optional<qint64> counted;
    bool countedAfter = false;
    if (placeCounted_ && placeCounted_->first == key) {
        counted = placeCounted_->second;
    } else if (regime_ == Regime::PartsSortedOrder) {
        counted = rankInParts(key, *lacksValue, fromEnd ? Way::InOrder : Way::Reversed);
        countedAfter = fromEnd;
    } else if (regime_ == Regime::PartsIndexOrder && lastPlace < partsCountBeforeUpTo) {
        // Under an index's order the parts count the rows before the row several times as
        // fast as one connection, but a row near the end has far fewer after it.
        counted = rankInIndex(key);
    } else if (ResultPager* ascending = ascendingInParts();
               ascending && ascending->regime_ == Regime::PartsIndexOrder && 1 - lastPlace < partsCountBeforeUpTo) {
        // In reverse, the rows after the row in the ascending result, counted there.
        counted = ascending->rankInIndex(key);
        countedAfter = true;
    }
    qint64 place = -1;
    if (counted) {
        place = countedAfter ? count_ - 1 - *counted : *counted;
    } else {
        // The rows read first: with the library table leading, the engine read every row to
        // count the few after a row near the end (10^6 patterns over 1,000 libraries by UID:
        // 51 ms, by name 66; a range of the order's index so).
        const auto rank = catalog_.select(QStringLiteral("select (select count(*) from (%1) s where %2) from (%3) t where t.%4 = %5")
                                              .arg(query_.libraryParts.rowsFirst(query_.select),
                                                   sortsNextTo(key, *lacksValue, fromEnd ? Way::InOrder : Way::Reversed, Anchor::Excluded, Reach::Whole),
                                                   query_.select, keyField_, QString::number(key)));
        if (!rank->next())
            return std::nullopt;
        place = fromEnd ? count_ - 1 - rank->value(0).toLongLong() : rank->value(0).toLongLong();
        rank->close();
    }
    if (place < 0 || place >= count_)
        return std::nullopt;

    const int found = int(place);
    const int first = found / pageSize_ * pageSize_;
    const int last = int(std::min<qint64>(count_ - 1, qint64(first) + pageSize_ - 1));
    std::vector<ResultRow> page;
    if (found > first)
        page = fetchNextTo(key, *lacksValue, Way::Reversed, Anchor::Excluded, found - first);
    std::vector<ResultRow> rest = fetchNextTo(key, *lacksValue, Way::InOrder, Anchor::Included, last - found + 1);
    page.insert(page.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    if (int(page.size()) != last - first + 1)
        page = fetchByOffset(first, last - first + 1);
    return std::pair{found, std::move(page)};
}

} // namespace velmora
