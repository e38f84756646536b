#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/PatternFilter.h"
#include "search/paging/ResultPager.h"
#include "search/ui/ResultModel.h"
#include "search/ui/SearchDisplay.h"
#include "tests/support/TestCatalog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QStringList patternFields{"VelmoraHint", "VelmoraName", "FileName",    "Hash", "Pads",
                                "PatternName", "PatternType", "PitchInches", "UID"};

// A catalog whose order columns repeat a lot, so that ties are broken by the later columns,
// with pitches that have no short decimal form, and rows the join leaves out.
class ResultModelTest : public ::testing::TestWithParam<Engine> {
protected:
    TestCatalog db{GetParam()};
    Catalog& catalog = db.catalog();

    void SetUp() override
    {
        exec(QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName) values (1, '/a.lib', 'A')"));
        exec(QStringLiteral("insert into PatternFileNames (UID, FileName, VelmoraName) values (2, '/b.lib', 'B')"));
        QSqlDatabase& d = catalog.database();
        ASSERT_TRUE(d.transaction());
        QSqlQuery insert(d);
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
            "values (?, ?, ?, ?, ?, ?, ?)")));
        QRandomGenerator random(7);
        const QStringList names{"SOT23", "sot23", "SO8", "R0603", "C 0805", "XSOT", "QFP64", "o'b", "50%1", "%2%3"};
        for (int uid = 1; uid <= rows; ++uid) {
            insert.addBindValue(uid);
            insert.addBindValue(uid % 41 == 0 ? 99 : 1 + uid % 2);  // 99: no library row
            insert.addBindValue(names.at(random.bounded(int(names.size()))));
            insert.addBindValue(random.bounded(2) ? QStringLiteral("S") : QStringLiteral("T"));
            insert.addBindValue(random.bounded(1, 5));
            insert.addBindValue(random.bounded(4) / 3.0);
            insert.addBindValue(int(random.bounded(6)) - 3);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
        ASSERT_TRUE(d.commit());
    }

    void exec(const QString& sql)
    {
        QSqlQuery q(catalog.database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    // The UIDs in the order the whole statement gives them, read in one go.
    QList<int> wholeResult(const PatternSearchControls& controls) { return wholeResult(patternStatement(controls)); }
    QList<int> wholeResult(const QString& statement)
    {
        QSqlQuery q(catalog.database());
        q.setForwardOnly(true);
        EXPECT_TRUE(q.exec(catalog.dialect().translate(statement))) << q.lastError().text().toStdString();
        QList<int> uids;
        while (q.next())
            uids << q.value(8).toInt();
        return uids;
    }

    static ResultQuery query(const PatternSearchControls& controls)
    {
        return {patternSelect(controls), patternOrderList(controls.sortKey), patternCountStatement(controls), patternLibraryParts()};
    }

    static constexpr int rows = 400;
};

PatternSearchControls sorted(int key, const QString& name = {})
{
    PatternSearchControls c;
    c.sortKey = key;
    c.nameSearch = name;
    return c;
}

} // namespace

// Every row read through pages in an order that uses every way of fetching (from the end,
// next to a kept page on either side, by offset in the middle, from a sampled row whose
// place is counted) is the row the whole statement has at that place; with no time to read
// a page down the order's index, from a sort of the rows the filter takes as well.
TEST_P(ResultModelTest, PagesInAnyOrderGiveTheStatementsRows)
{
    const struct {
        const char* what;
        std::optional<std::chrono::milliseconds> budget;
        qint64 farPageRows;
    } ways[] = {
        {"by offset", {}, 1000000},
        {"sorted", std::chrono::milliseconds(0), 1000000},
        {"from a sampled row", {}, 20},
    };
    for (const auto& way : ways)
    for (int key = 0; key <= 5; ++key) {
        for (const QString& name : {QString(), QStringLiteral("sot"), QStringLiteral("%1")}) {
            const PatternSearchControls controls = sorted(key, name);
            const QList<int> expected = wholeResult(controls);
            ASSERT_GT(expected.size(), 20) << "several pages of 9 rows";
            ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
            m.setPageSize(9);
            PagingBudgets budgets = way.budget ? PagingBudgets::everyRead(*way.budget) : PagingBudgets();
            budgets.farPageRows = way.farPageRows;
            m.setBudgets(budgets);
            m.open(query(controls));
            ASSERT_EQ(m.count(), expected.size());
            ASSERT_EQ(m.rowCount(), expected.size());

            QList<int> visit;
            for (int r = int(expected.size()) - 1; r >= expected.size() / 2; --r)  // from the end backwards
                visit << r;
            for (int r = 0; r < expected.size() / 2; ++r)  // from the start forwards
                visit << r;
            QRandomGenerator random(key);
            for (int i = 0; i < 40; ++i)
                visit << int(random.bounded(int(expected.size())));
            for (int r : visit)
                ASSERT_EQ(m.value(r, QStringLiteral("UID")).toInt(), expected.at(r))
                    << "key " << key << " name " << name.toStdString() << " row " << r << ", " << way.what;
            EXPECT_LE(m.rowsHeld(), 16 * 9);
            EXPECT_EQ(m.row(int(expected.size())), nullptr);
            EXPECT_EQ(m.row(-1), nullptr);

            // Read front to back, each page takes one statement from the edge of the one before.
            m.open(query(controls));
            for (int r = 0; r < expected.size(); ++r)
                ASSERT_EQ(m.value(r, QStringLiteral("UID")).toInt(), expected.at(r));
            EXPECT_EQ(m.pagesFetched(), (expected.size() + 8) / 9);
        }
    }
}

// Rows without a value in a column of the order (written so by another program) sort first:
// pages read from the edge of the one before, either way, are the statement's all the same,
// and so are the places of rows found again under the orders the engine sorts itself.
TEST_P(ResultModelTest, RowsWithoutAValueKeepTheirPlaceInEveryOrder)
{
    if (!catalog.dialect().sortsNullsFirst())
        GTEST_SKIP() << "the server compares rows with an anchor as one row value, which takes no row without a value";
    exec(QStringLiteral("update Patterns set Pads = null where UID % 7 = 0"));
    exec(QStringLiteral("update Patterns set PatternType = null, PitchInches = null where UID % 5 = 0"));
    exec(QStringLiteral("update Patterns set Hash = null where UID % 3 = 0"));
    for (int key = 0; key <= 5; ++key) {
        const PatternSearchControls controls = sorted(key);
        const QList<int> expected = wholeResult(controls);
        ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
        m.setPageSize(9);
        m.open(query(controls));
        ASSERT_EQ(m.count(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            ASSERT_EQ(m.value(r, QStringLiteral("UID")).toInt(), expected.at(r)) << "key " << key << " row " << r;
        m.open(query(controls));
        for (int r = int(expected.size()) - 1; r >= 0; --r)
            ASSERT_EQ(m.value(r, QStringLiteral("UID")).toInt(), expected.at(r)) << "key " << key << " row " << r;
        // Under the hash code's index the rows before a row are counted as one row value too.
        if (key == 0)
            continue;
        // Row 30, past the first page, lacks a value under pads, pitch and type.
        for (const int r : {5, 30, int(expected.size()) / 2, int(expected.size()) - 3}) {
            m.open(query(controls));
            EXPECT_EQ(m.locate(expected.at(r), 0.5), r) << "key " << key << " row " << r;
        }
    }
}

// locate() finds each row at its place without reading the rows before it, and finds no
// row for a UID the result does not hold.
TEST_P(ResultModelTest, LocateGivesThePlaceInTheOrder)
{
    for (int key = 0; key <= 5; ++key) {
        const PatternSearchControls controls = sorted(key, key % 2 ? QStringLiteral("o") : QStringLiteral("%"));
        const QList<int> expected = wholeResult(controls);
        ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
        m.setPageSize(8);
        for (int place : {0, 1, 7, 8, 9, int(expected.size()) / 2, int(expected.size()) - 2, int(expected.size()) - 1})
        for (const bool countedWithResult : {false, true}) {
            const int uid = expected.at(place);
            // Its place counted with the result's size, or looked for afterwards.
            m.open(query(controls), countedWithResult ? std::optional(uid) : std::nullopt);
            const double lastPlace = (place % 3) / 2.0;  // counted from either end
            ASSERT_EQ(m.locate(uid, lastPlace), place)
                << "key " << key << " uid " << uid << " from " << lastPlace << (countedWithResult ? ", counted" : "");
            EXPECT_LE(m.rowsHeld(), 16) << "only the first page and the page of the row are read";
            for (int r = std::max(0, place - 10); r < std::min<int>(int(expected.size()), place + 10); ++r)
                ASSERT_EQ(m.value(r, QStringLiteral("UID")).toInt(), expected.at(r)) << "key " << key << " row " << r;
            EXPECT_EQ(m.locate(uid), place) << "found again in the kept page";
        }
        // The place counted is that row's alone.
        const int last = int(expected.size()) - 1;
        m.open(query(controls), expected.at(last / 2));
        EXPECT_EQ(m.locate(expected.at(last - 1)), last - 1) << "key " << key;
        m.open(query(controls), 41);
        EXPECT_EQ(m.count(), expected.size());
        EXPECT_EQ(m.locate(41), -1) << "a pattern without a library row";
        EXPECT_EQ(m.locate(41, 1.0), -1) << "a pattern without a library row, counted from the end";
        EXPECT_EQ(m.locate(rows + 1), -1) << "no such pattern";
        EXPECT_EQ(m.locate(0), -1);
    }
}

// A far page is read from a sampled row of UIDs spread over the table, a count telling
// where that row lies. Where the sampled rows all sort last, the count puts each one past
// the page, and the page is still the statement's (read by offset in the end). Where the
// sample is sparse, the page starts that many rows past the sampled row.
TEST_P(ResultModelTest, AFarPageFromASampleIsTheStatementsOwn)
{
    const struct {
        const char* what;
        int more;          // rows added to the fixture's
        bool sampledLast;  // the sampled rows sort after all others
        int pageSize;
        int rowStep;       // every so many of the first 300 far rows are checked; 0: three rows
    } cases[] = {
        {"a sample that misleads", 3000, true, 9, 0},
        {"a sparse sample", 5000, false, 1, 3},
    };
    constexpr qint64 farPageRows = 100;
    for (const auto& c : cases) {
        exec(QStringLiteral("delete from Patterns where UID > %1").arg(rows));
        const int highest = rows + c.more;
        // The UIDs the sample takes, spread over those of the table.
        QSet<int> sampled;
        for (int i = 0; i < 1024; ++i)
            sampled.insert(1 + (highest - 1) * i / 1023);
        QSqlDatabase& d = catalog.database();
        ASSERT_TRUE(d.transaction());
        QSqlQuery insert(d);
        ASSERT_TRUE(insert.prepare(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, "
                                                  "PitchInches, Hash) values (?, 1, ?, 'S', 2, 0.5, ?)")));
        for (int uid = rows + 1; uid <= highest; ++uid) {
            insert.addBindValue(uid);
            insert.addBindValue(QStringLiteral("%1%2").arg(c.sampledLast && sampled.contains(uid) ? "ZZ" : "AA").arg(uid % 97));
            insert.addBindValue(c.sampledLast ? 0 : uid % 89);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
        ASSERT_TRUE(d.commit());
        for (const int key : {0, 1}) {
            const PatternSearchControls controls = sorted(key);
            const QList<int> expected = wholeResult(controls);
            ResultModel m(catalog, patternFields, {}, QStringLiteral("UID"));
            m.setPageSize(c.pageSize);
            PagingBudgets budgets;
            budgets.farPageRows = farPageRows;
            m.setBudgets(budgets);
            m.open(query(controls));
            ASSERT_EQ(m.count(), expected.size());
            const int size = int(expected.size());
            QList<int> checked{size / 3, size / 2, size * 2 / 3};
            if (c.rowStep > 0) {
                checked.clear();
                for (int r = int(farPageRows); r < std::min(size - int(farPageRows) - c.pageSize, int(farPageRows) + 300);
                     r += c.rowStep)
                    checked << r;
            }
            for (const int r : checked)
                ASSERT_EQ(m.value(r, QStringLiteral("UID")).toInt(), expected.at(r)) << c.what << ", key " << key << " row " << r;
        }
    }
}

TEST_P(ResultModelTest, CalculatedFieldsAndAnEmptyResult)
{
    ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
    m.setCalcFields(PrettyprintPatternType);
    ResultColumn uid, type;
    uid.field = uid.title = QStringLiteral("UID");
    type.field = QStringLiteral("XPatternType");
    type.title = QStringLiteral("type");
    m.setColumns({uid, type});
    m.open(query(sorted(5)));
    const QString letter = m.value(0, QStringLiteral("PatternType")).toString();
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), letter == QLatin1String("S") ? QStringLiteral("SMD") : QStringLiteral("TH"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("type"));

    m.open(query(sorted(5, QStringLiteral("no such name"))));
    EXPECT_TRUE(m.isOpen());
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.locate(1), -1);
    EXPECT_EQ(m.row(0), nullptr);
}

// A result of no row, or of no more than a page, read as one statement under every order:
// the statement's rows, found again where the current row was; under an order an index
// gives, which would be read down to its end for them, no page is read where the count
// tells that no row is there, but for the short look down the index that comes before the
// count under every order.
TEST_P(ResultModelTest, AResultOfAtMostAPageIsTheStatementsRowsUnderEveryOrder)
{
    PatternSearchControls few;
    few.nameSearch = QStringLiteral("50%1");
    few.padsRequired = true;
    few.requiredPads = 3;
    few.patternTypeIndex = 1;
    PatternSearchControls none = few;
    none.minimumPitch = 2.0;
    PatternSearchControls noName;
    noName.nameSearch = QStringLiteral("zzz");
    const struct {
        const char* what;
        PatternSearchControls controls;
        bool empty;
    } cases[] = {
        {"a few rows", few, false},
        {"no row of the filters together", none, true},
        {"no row of the name", noName, true},
    };
    for (const auto& c : cases)
        for (int key = 0; key <= 5; ++key) {
            PatternSearchControls controls = c.controls;
            controls.sortKey = key;
            const QList<int> expected = wholeResult(controls);
            ASSERT_LE(expected.size(), 9) << c.what << ": no more than a page";
            ASSERT_EQ(expected.isEmpty(), c.empty) << c.what;
            ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
            m.setPageSize(9);
            // The look, where there is one, reads the whole of the small result.
            PagingBudgets budgets;
            budgets.look = std::chrono::seconds(10);
            m.setBudgets(budgets);
            // Found again: a row of the last result, not on its first page.
            m.open(query(sorted(key)));
            const int previous = m.value(200, QStringLiteral("UID")).toInt();
            m.openRows(query(controls), previous);
            EXPECT_EQ(m.runCount(previous), expected.size()) << c.what << ", key " << key;
            QList<int> listed;
            for (int r = 0; r < m.rowCount(); ++r)
                listed << m.value(r, QStringLiteral("UID")).toInt();
            EXPECT_EQ(listed, expected) << c.what << ", key " << key;
            EXPECT_EQ(m.locate(previous), int(expected.indexOf(previous))) << c.what << ", key " << key;
            if (expected.isEmpty() && !catalog.sortsResult(patternStatement(controls))) {
                EXPECT_EQ(m.pagesFetched(), 1) << c.what << ", key " << key << ": the look alone";
            }
        }
}

// A first page read from the least (greatest) values of the order's leading columns, which
// the count gives once a short look down the index (none here) found no page: the
// statement's rows, in both directions, with and without the place of a row to find again
// counted on that pass, where a value is a text with a quote in it or a pitch with no short
// decimal form, where rows lack a value of the first column (the engine puts them first or
// last) or of a later one (the bound stops before it), and where those with one do not fill
// the first page.
TEST_P(ResultModelTest, AFirstPageReadFromItsLeastValuesIsTheStatementsRows)
{
    exec(QStringLiteral("update Patterns set Hash = null, Pads = null, PatternType = null, PitchInches = null "
                        "where PatternName = 'o''b' and UID % 13 <> 0"));
    exec(QStringLiteral("update Patterns set PatternType = null where UID % 7 = 3"));
    // The least pitch too has no short decimal form.
    exec(QStringLiteral("update Patterns set PitchInches = PitchInches + 2.0 / 3"));
    // Orders of one column that an index gives, on either engine.
    exec(QStringLiteral("create index Patterns_HashAlone on Patterns (Hash, UID)"));
    exec(QStringLiteral("create index Patterns_PadsAlone on Patterns (Pads, UID)"));
    for (const char* order : {"p.PatternName, p.UID", "p.Hash, p.UID", "p.Pads, p.UID",
                              "p.PatternType, p.PatternName, p.UID", "p.PitchInches, p.PatternName, p.UID",
                              "p.Pads, p.PatternType, p.PatternName, p.UID"})
        for (const QString& name : {QString(), QStringLiteral("sot"), QStringLiteral("o'b")})
            for (const SortDirection direction : {SortDirection::Ascending, SortDirection::Descending})
                for (const bool withPlace : {false, true}) {
                    const std::string what = std::string(order) + ", " + name.toStdString()
                                             + (direction == SortDirection::Descending ? ", desc" : "")
                                             + (withPlace ? ", a row to find again" : "");
                    const PatternSearchControls controls = sorted(0, name);
                    ResultQuery q = query(controls);
                    q.orderList = QLatin1String(order);
                    q.direction = direction;
                    const QList<int> expected = wholeResult(q.select + QStringLiteral(" order by ")
                                                            + orderListFor(q.orderList, direction));
                    ASSERT_GT(expected.size(), 18) << "more than two pages";
                    ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
                    m.setPageSize(9);
                    PagingBudgets budgets = PagingBudgets::everyRead(std::chrono::seconds(10));
                    budgets.look = std::chrono::milliseconds(0);
                    m.setBudgets(budgets);
                    const int again = expected.at(expected.size() / 2);
                    m.open(q, withPlace ? std::optional(again) : std::nullopt);
                    EXPECT_EQ(m.rowCount(), expected.size()) << what;
                    if (withPlace) {
                        EXPECT_EQ(m.locate(again), expected.size() / 2) << what;
                    }
                    QList<int> listed;
                    for (int r = 0; r < m.rowCount(); ++r)
                        listed << m.value(r, QStringLiteral("UID")).toInt();
                    EXPECT_EQ(listed, expected) << what;
                }
}

// Which order columns may lack a value, as the rows' table says: on PostgreSQL too, whose
// tables are named in lower case.
TEST_P(ResultModelTest, TheTableTellsWhichColumnsMayLackAValue)
{
    ColumnNullability nullability(catalog);
    for (const char* column : {"PatternType", "Pads", "PitchInches", "Hash"})
        EXPECT_TRUE(nullability.mayLackValue(QStringLiteral("Patterns"), QLatin1String(column))) << column;
    for (const char* column : {"PatternName", "UID"})
        EXPECT_FALSE(nullability.mayLackValue(QStringLiteral("Patterns"), QLatin1String(column))) << column;
    EXPECT_TRUE(nullability.mayLackValue(QString(), QStringLiteral("PatternName"))) << "no table";
}

TEST_P(ResultModelTest, AFailingCountLeavesTheModelClosed)
{
    ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
    m.open(query(sorted(5)));
    ResultQuery broken = query(sorted(5));
    broken.count = QStringLiteral("select count(*) from NoSuchTable");
    EXPECT_THROW(m.open(broken), CatalogError);
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.rowCount(), 0);
}

// Opened in two steps, as a page refreshes: the rows first, then the count. A failing count
// leaves the rows, every one of them reachable, and raises its own error; a failing row
// statement leaves the model closed.
TEST_P(ResultModelTest, ACountThatFailsAfterTheRowsLeavesEveryRowListed)
{
    const PatternSearchControls controls = sorted(5);
    const QList<int> expected = wholeResult(controls);
    ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
    m.setPageSize(9);
    ASSERT_GT(expected.size(), 9) << "more rows than the first page";

    ResultQuery broken = query(controls);
    broken.count = QStringLiteral("select count(*) from NoSuchTable");
    m.openRows(broken);
    EXPECT_TRUE(m.isOpen());
    EXPECT_EQ(m.pagesFetched(), 1) << "the first page opens the result";
    EXPECT_THROW(m.runCount(), CatalogError);
    ASSERT_EQ(m.rowCount(), expected.size()) << "sized by counting its own rows";
    EXPECT_EQ(m.value(int(expected.size()) - 1, QStringLiteral("UID")).toInt(), expected.back());

    m.setPageSize(int(expected.size()) + 1);
    m.openRows(broken);
    EXPECT_EQ(m.rowCount(), expected.size()) << "a first page that is not full is the whole result";
    EXPECT_THROW(m.runCount(), CatalogError) << "the count fails all the same";
    EXPECT_EQ(m.rowCount(), expected.size());

    ResultQuery badRows = query(controls);
    badRows.select += QStringLiteral(" and NoSuchColumn = 1");
    EXPECT_THROW(m.openRows(badRows), CatalogError);
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_P(ResultModelTest, AnOrderOutsideTheResultIsRefused)
{
    ResultModel m(catalog, patternFields, {"XPatternType"}, QStringLiteral("UID"));
    ResultQuery q = query(sorted(5));
    q.orderList = QStringLiteral("p.LibraryUID, p.UID");
    EXPECT_THROW(m.open(q), Error);
    q.orderList = QStringLiteral("p.Hash");
    EXPECT_THROW(m.open(q), Error) << "an order that does not end with the key leaves ties";
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultModelTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         velmora::test::engineName<::testing::TestParamInfo<Engine>>);
