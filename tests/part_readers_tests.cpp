#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/PartReaders.h"
#include "search/ComponentFilter.h"
#include "search/PatternFilter.h"
#include "search/ui/ResultModel.h"
#include "tests/support/TestCatalog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

// Enough rows that a count is split: 30,000 patterns and as many components in libraries
// 1 to 60, of which 7 and 31 are gone and 12 holds none; 300 rows of each belong to no
// library (UID 99), and the UIDs leave gaps. Over 20,000 patterns are of type S.
class PartReadersCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* fill[] = {
            "with recursive x(n) as (select 1 union all select n + 1 from x where n < 60) "
            "insert into PatternFileNames (UID, FileName, VelmoraName, VelmoraHint) "
            "select n, 'p' || n || '.lib', 'P' || n, '' from x where n not in (7, 31)",
            "insert into ComponentFileNames (UID, FileName, VelmoraName, VelmoraHint) "
            "select UID, 'c' || UID || '.eli', 'C' || UID, '' from PatternFileNames",
            "with recursive x(n) as (select 1 union all select n + 1 from x where n < 30000) "
            "insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) "
            "select 3 * n, case when n % 100 = 0 then 99 when n % 59 + 1 = 12 then 13 else n % 59 + 1 end, "
            "case n % 4 when 0 then 'SOT23-' when 1 then 'so''' when 2 then 'QFP%_' else 'R0603_' end || n, "
            "case when n % 4 = 0 then 'T' else 'S' end, n % 40, (n % 20) * 0.005, n * 7919 % 100003 from x",
            "with recursive x(n) as (select 1 union all select n + 1 from x where n < 30000) "
            "insert into Components (UID, LibraryUID, ComponentName, PatternType, PitchInches, Hash) "
            "select 2 * n + 5, case when n % 100 = 0 then 99 else n % 60 + 1 end, "
            "case n % 3 when 0 then 'SN74HC' when 1 then '74LS' else 'LM3' end || n, "
            "case when n % 5 = 0 then null when n % 2 = 0 then 'T' else 'S' end, "
            "case when n % 7 = 0 then null else (n % 20) * 0.005 end, n * 31 % 1009 from x",
        };
        for (const char* statement : fill)
            db.rowsAsGiven(QLatin1String(statement));
    }

    qint64 counted(const QString& text, const LibraryParts& parts) { return db.catalog().count(text, parts); }

    // As the engine counts the statement on its own: the figure every split must give.
    qint64 whole(const QString& text) { return db.rows(text).toLongLong(); }

    TestCatalog db{Engine::SQLite};
};

PatternSearchControls pattern(auto change)
{
    PatternSearchControls c;
    change(c);
    return c;
}

ComponentSearchControls component(auto change)
{
    ComponentSearchControls c;
    change(c);
    return c;
}

// The pattern page's result for these controls, as one statement and read in parts.
std::pair<ResultQuery, ResultQuery> patternQueries(const PatternSearchControls& controls)
{
    const ResultQuery whole{patternSelect(controls), patternOrderList(controls.sortKey),
                            patternCountStatement(controls), {}};
    ResultQuery inParts = whole;
    inParts.libraryParts = patternLibraryParts();
    return {whole, inParts};
}

// Name pieces of many rows and of few, under the orders an index gives (hash code, name).
// Name pieces too short for the trigram index, which would otherwise be looked up there
// (its few candidates sorted) rather than read down the order's index.
std::vector<PatternSearchControls> indexedOrderSearches()
{
    std::vector<PatternSearchControls> searches;
    for (const QString& piece : {QString(), QStringLiteral("so"), QStringLiteral("_1")})
        for (int key : {0, 1})
            searches.push_back(pattern([&](auto& c) {
                c.nameSearch = piece;
                c.sortKey = key;
            }));
    return searches;
}

// The UIDs of the model's rows from `first` to `last`, read in that direction.
QString uidsOf(ResultModel& model, int first, int last)
{
    QStringList uids;
    const int step = first <= last ? 1 : -1;
    for (int row = first; row != last + step; row += step)
        uids << model.value(row, QStringLiteral("UID")).toString();
    return uids.join(QLatin1Char(','));
}

// A model of the pattern page's fields opened on `query`: pages of `pageSize` rows where
// given, and `budget` for a read down an index.
std::unique_ptr<ResultModel> openedModel(TestCatalog& db, const ResultQuery& query, int pageSize = 0,
                                         std::optional<std::chrono::milliseconds> budget = {})
{
    auto model = std::make_unique<ResultModel>(db.catalog(), patternResultFields(), QStringList(), QStringLiteral("UID"));
    if (pageSize > 0)
        model->setPageSize(pageSize);
    if (budget)
        model->setBudgets(PagingBudgets::everyRead(*budget));
    model->open(query);
    return model;
}

TEST_F(PartReadersCatalog, PartsAddUpToTheWholeCountOfEveryFilter)
{
    const struct {
        const char* what;
        PatternSearchControls controls;
    } patternCases[] = {
        {"no filter", {}},
        {"a name piece", pattern([](auto& c) { c.nameSearch = QStringLiteral("sot"); })},
        {"a quote", pattern([](auto& c) { c.nameSearch = QStringLiteral("o'"); })},
        {"wildcards as text", pattern([](auto& c) { c.nameSearch = QStringLiteral("%_"); })},
        {"pads, type and pitch", pattern([](auto& c) {
             c.padsRequired = true;
             c.requiredPads = 12;
             c.patternTypeIndex = 0;
             c.minimumPitch = 0.05;
         })},
        {"no match", pattern([](auto& c) { c.nameSearch = QStringLiteral("zzz"); })},
    };
    for (const auto& c : patternCases) {
        const QString text = patternCountStatement(c.controls);
        const qint64 expected = whole(text);
        EXPECT_EQ(counted(text, patternLibraryParts()), expected) << c.what;
    }
    const struct {
        const char* what;
        ComponentSearchControls controls;
    } componentCases[] = {
        {"the start-up filter", component([](auto& c) { c.minimumPitch = 0.05; })},
        {"two name pieces, SMD", component([](auto& c) {
             c.nameSearch1 = QStringLiteral("74");
             c.nameSearch2 = QStringLiteral("1");
             c.patternTypeIndex = 0;
         })},
        {"one library", component([](auto& c) {
             c.onlyThisLibrary = true;
             c.capturedLibraryUID = 12;
         })},
        {"a library that is gone", component([](auto& c) {
             c.onlyThisLibrary = true;
             c.capturedLibraryUID = 31;
         })},
    };
    for (const auto& c : componentCases) {
        const QString text = componentCountStatement(c.controls);
        const qint64 expected = whole(text);
        EXPECT_EQ(counted(text, componentLibraryParts()), expected) << c.what;
    }
    // The catalog is not empty where it matters: the cases above count something.
    EXPECT_GT(whole(patternCountStatement({})), 25000);
    EXPECT_GT(whole(componentCountStatement(component([](auto& c) { c.onlyThisLibrary = true; c.capturedLibraryUID = 12; }))), 0);
}

// A part's libraries are read first, or a count on one connection reads the rows first: the
// statement's own join is reordered either way, nothing after it (a typed text that repeats
// it) changes, and a statement without it stays as it is.
TEST(LibraryPartsText, OnlyTheStatementsOwnJoinIsReordered)
{
    const LibraryParts parts = patternLibraryParts();
    const QString typedJoin = QStringLiteral("p.PatternName = ' from Patterns p, PatternFileNames pf where '");
    const struct {
        QString statement;
        QString librariesFirst;
        QString rowsFirst;
    } cases[] = {
        {"select count(*) from Patterns p, PatternFileNames pf where p.LibraryUID = pf.UID and p.Pads = 2",
         "select count(*) from PatternFileNames pf cross join Patterns p where p.LibraryUID = pf.UID and p.Pads = 2",
         "select count(*) from Patterns p cross join PatternFileNames pf where p.LibraryUID = pf.UID and p.Pads = 2"},
        {"select p.UID from Patterns p, PatternFileNames pf where p.LibraryUID = pf.UID and " + typedJoin,
         "select p.UID from PatternFileNames pf cross join Patterns p where p.LibraryUID = pf.UID and " + typedJoin,
         "select p.UID from Patterns p cross join PatternFileNames pf where p.LibraryUID = pf.UID and " + typedJoin},
        {"select count(*) from Patterns p where p.Pads = 2", "select count(*) from Patterns p where p.Pads = 2",
         "select count(*) from Patterns p where p.Pads = 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parts.librariesFirst(c.statement).toStdString(), c.librariesFirst.toStdString());
        EXPECT_EQ(parts.rowsFirst(c.statement).toStdString(), c.rowsFirst.toStdString());
    }
    EXPECT_EQ(componentLibraryParts().librariesFirst(componentCountStatement({})).toStdString(),
              componentCountStatement({})
                  .replace("from Components c, ComponentFileNames f", "from ComponentFileNames f cross join Components c")
                  .toStdString());
    EXPECT_EQ(LibraryParts().rowsFirst(cases[0].statement).toStdString(), cases[0].statement.toStdString());
}

// The parts are counted, not handed back to the caller's own count: the readers give the
// figure themselves.
TEST_F(PartReadersCatalog, TheReadersCountThePartsThemselves)
{
    PartReaders split(db.catalog().dialect(), db.settings());
    if (split.readers() < 2)
        GTEST_SKIP() << "a machine of one core splits nothing";
    const QString text = db.catalog().dialect().translate(patternCountStatement(pattern([](auto& c) { c.nameSearch = "sot"; })));
    const std::optional<qint64> parts = split.count(text + patternLibraryParts().range(), 1, 60);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(*parts, whole(text));
    // A statement the engine refuses is no figure; the caller's count raises its message.
    const QString refused = QStringLiteral("select count(*) from Patterns p, PatternFileNames pf "
                                           "where p.LibraryUID = pf.UID and p.NoSuchColumn = 1");
    EXPECT_FALSE(split.count(refused + patternLibraryParts().range(), 1, 60).has_value());
    EXPECT_THROW(counted(refused, patternLibraryParts()), CatalogError);
}

// Rows written in a transaction that is not committed yet are this connection's alone:
// its count includes them, which no reader of its own would see.
TEST_F(PartReadersCatalog, ACountInsideATransactionSeesItsOwnRows)
{
    const QString text = patternCountStatement({});
    const qint64 before = whole(text);
    CatalogTransaction transaction(db.catalog());
    QSqlQuery insert(db.catalog().database());
    ASSERT_TRUE(insert.exec(QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName) values (1, 1, 'new')")))
        << insert.lastError().text().toStdString();
    EXPECT_EQ(counted(text, patternLibraryParts()), before + 1);
}

// Another program moves rows from the first library to the last and back, a few hundred
// at a time, committing as fast as it can: the total never changes, so every count must
// give it, however the parts' snapshots fall between the commits.
TEST_F(PartReadersCatalog, AllPartsReadTheCatalogAsItWasAtOneMoment)
{
    PartReaders split(db.catalog().dialect(), db.settings());
    if (split.readers() < 2)
        GTEST_SKIP() << "a machine of one core splits nothing";
    const QString text = db.catalog().dialect().translate(patternCountStatement({}));
    const qint64 total = whole(text);
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    QString writerError;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        try {
            const std::unique_ptr<Catalog> other = db.connectAgain();
            for (int round = 0; !stop; ++round) {
                const int from = round % 2 == 0 ? 1 : 60;
                const int to = round % 2 == 0 ? 60 : 1;
                CatalogTransaction move(*other);
                QSqlQuery q(other->database());
                if (!q.exec(QStringLiteral("update Patterns set LibraryUID = %1 where UID in "
                                           "(select UID from Patterns where LibraryUID = %2 limit 300)")
                                .arg(to)
                                .arg(from)))
                    throw CatalogError(q.lastError().text());
                move.commit();
                ++commits;
            }
        } catch (const Error& e) {
            writerError = e.message();
        }
    }));
    writer->start();
    int given = 0;
    QStringList wrong;
    // The counts go on until the writer has committed often enough among them, however
    // busy the machine: 400 of them at least.
    for (int run = 0; (run < 400 || commits <= 50) && writerError.isEmpty(); ++run) {
        if (const std::optional<qint64> parts = split.count(text + patternLibraryParts().range(), 1, 60)) {
            ++given;
            if (*parts != total)
                wrong << QStringLiteral("%1 in run %2").arg(*parts).arg(run);
        }
    }
    stop = true;
    writer->wait();
    ASSERT_TRUE(writerError.isEmpty()) << writerError.toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << "counted " << wrong.join(QStringLiteral(", ")).toStdString() << " instead of "
                                 << total << " (" << given << " counts given during " << commits << " commits)";
    EXPECT_GT(given, 0);
}

// Under the orders that no index gives, the pages at either end, those next to them and
// those far from both are read from the first rows of each part: the same rows, in the same
// order, as the engine gives for the whole.
TEST_F(PartReadersCatalog, TheRowsOfASortedOrderReadInPartsAreThoseOfTheWhole)
{
    const QStringList fields = patternResultFields();
    const struct {
        const char* what;
        PatternSearchControls controls;
    } filters[] = {
        {"no filter", {}},
        {"a name piece", pattern([](auto& c) { c.nameSearch = QStringLiteral("so"); })},
        {"a pitch", pattern([](auto& c) { c.minimumPitch = 0.06; })},
        // Of two characters: a longer piece is looked up in the names' trigram index, and a
        // result that index gives is read as one statement (below).
        {"no match", pattern([](auto& c) { c.nameSearch = QStringLiteral("zq"); })},
    };
    for (int key : {2, 3, 4}) {
        PatternSearchControls controls = pattern([](auto& c) { c.nameSearch = QStringLiteral("zzz"); });
        controls.sortKey = key;
        ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
        model.open(patternQueries(controls).second);
        EXPECT_EQ(model.count(), 0) << "zzz, key " << key;
        EXPECT_EQ(model.partReads(), 0) << "zzz, key " << key;
    }
    for (const auto& f : filters) {
        for (int key : {2, 3, 4}) {
            PatternSearchControls controls = f.controls;
            controls.sortKey = key;
            const auto [whole, inParts] = patternQueries(controls);
            // The catalog reads these in parts: the engine sorts them, and the readers give
            // their first rows.
            const QString statement = patternStatement(controls);
            ASSERT_TRUE(db.catalog().sortsResult(statement)) << statement.toStdString();
            ASSERT_TRUE(db.catalog()
                            .valuesInParts(QStringLiteral("select s.UID from (%1%2) s limit 1")
                                               .arg(patternSelect(controls), inParts.libraryParts.range()),
                                           inParts.libraryParts)
                            .has_value());

            ResultModel expected(db.catalog(), fields, {}, QStringLiteral("UID"));
            expected.open(whole);
            const int rows = int(expected.count());
            const std::string where = std::string(f.what) + ", key " + std::to_string(key);
            // Down from the top: the first page, then the next from its last row; up from the
            // bottom: the last page, then the one before from its first row.
            if (rows == 0) {
                ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
                model.open(inParts);
                EXPECT_EQ(model.count(), 0) << where;
                EXPECT_EQ(model.partReads(), 1) << where;
                continue;
            }
            // And from a row far from both ends, in the top half and in the bottom half.
            const std::pair<int, int> reads[] = {
                {0, std::min(rows, 120) - 1},
                {rows - 1, std::max(0, rows - 120)},
                {rows / 2, std::min(rows - 1, rows / 2 + 80)},
                {rows * 3 / 4, std::max(0, rows * 3 / 4 - 80)},
            };
            // With no time to read a group of equal leading values down the name index,
            // every first page comes from the parts' own sorts.
            for (const auto budget : {std::chrono::milliseconds(5), std::chrono::milliseconds(0)})
            for (const auto& [first, last] : reads) {
                ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
                model.setPageSize(50);
                model.setBudgets(PagingBudgets::everyRead(budget));
                model.open(inParts);
                ASSERT_EQ(model.count(), rows) << where;
                // Each read in parts, none given up for the statement as one.
                EXPECT_EQ(model.partReads(), 1) << where;
                EXPECT_EQ(uidsOf(model, first, last), uidsOf(expected, first, last)) << where << ", rows " << first;
                EXPECT_GE(model.partReads(), std::min(3, (rows + 49) / 50)) << where << ", rows " << first;
                // Then somewhere else far from both ends, as a dragged scroll bar asks.
                const int then = first < rows / 2 ? rows * 5 / 8 : rows / 4;
                EXPECT_EQ(uidsOf(model, then, std::min(rows - 1, then + 60)),
                          uidsOf(expected, then, std::min(rows - 1, then + 60)))
                    << where << ", rows " << then << " after " << first;
            }
            // A row found again by counting the rows before it, or after it, in parts; or
            // placed on the pass that counts the result, as a refresh asks.
            for (const int row : {rows / 3, rows / 2, rows - 2}) {
                const int uid = expected.value(row, QStringLiteral("UID")).toInt();
                for (const double lastPlace : {0.0, 1.0}) {
                    ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
                    model.setPageSize(50);
                    model.open(inParts);
                    EXPECT_EQ(model.locate(uid, lastPlace), row) << where << ", row " << row << ", from " << lastPlace;
                    EXPECT_GE(model.partReads(), 2) << where << ", row " << row << ", from " << lastPlace;
                }
                // With no time for the index, the rows next to it in its group come from the
                // parts as well.
                for (const auto budget : {std::chrono::milliseconds(5), std::chrono::milliseconds(0)}) {
                    const std::string how = where + (budget.count() ? "" : ", no time for the index");
                    ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
                    model.setPageSize(50);
                    model.setBudgets(PagingBudgets::everyRead(budget));
                    model.open(inParts, uid);
                    ASSERT_EQ(model.count(), rows) << how;
                    EXPECT_EQ(model.locate(uid, 1.0), row) << how << ", row " << row << ", placed with the count";
                    EXPECT_EQ(uidsOf(model, row - 5, std::min(rows - 1, row + 5)),
                              uidsOf(expected, row - 5, std::min(rows - 1, row + 5)))
                        << how << ", rows about " << row;
                    // Placed again: the place counted was that row's alone.
                    const int other = expected.value(row / 2, QStringLiteral("UID")).toInt();
                    model.open(inParts, uid);
                    EXPECT_EQ(model.locate(other, 0.0), row / 2) << how << ", row " << row / 2 << " after " << row;
                }
            }
        }
    }
}

// Under each sorted order of `keys`, the first page, and the last page alone (read after the
// first), and the count read in parts are those of the whole; the UIDs of its first and last
// row are `firstUid` and `lastUid` where given.
void expectEndPagesOfTheWhole(TestCatalog& db, std::initializer_list<int> keys, int firstUid = 0, int lastUid = 0)
{
    const QStringList fields = patternResultFields();
    for (int key : keys) {
        PatternSearchControls controls;
        controls.sortKey = key;
        const auto [whole, inParts] = patternQueries(controls);
        ResultModel expected(db.catalog(), fields, {}, QStringLiteral("UID"));
        expected.open(whole);
        const int rows = int(expected.count());
        if (firstUid != 0) {
            ASSERT_EQ(expected.value(0, QStringLiteral("UID")).toInt(), firstUid) << "key " << key;
        }
        if (lastUid != 0) {
            ASSERT_EQ(expected.value(rows - 1, QStringLiteral("UID")).toInt(), lastUid) << "key " << key;
        }
        for (const auto& [first, last] : {std::pair{0, 49}, std::pair{rows - 1, rows - 1 - (rows - 1) % 50}}) {
            ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
            model.setPageSize(50);
            model.open(inParts);
            EXPECT_EQ(model.count(), rows) << "key " << key;
            EXPECT_EQ(uidsOf(model, first, last), uidsOf(expected, first, last)) << "key " << key << ", rows " << first;
            EXPECT_EQ(model.partReads(), first == 0 ? 1 : 2) << "key " << key << ", rows " << first;
        }
    }
}

// A single row whose values sort before (or after) every other, which no sample of the
// result holds, still leads the first (last) page.
TEST_F(PartReadersCatalog, ALoneRowAtEitherEndOfASortedOrderLeadsItsPage)
{
    db.rowsAsGiven(QStringLiteral("update Patterns set Pads = -1, PitchInches = -1, PatternType = 'A' where UID = 6"));
    db.rowsAsGiven(QStringLiteral("update Patterns set Pads = 1000, PitchInches = 99, PatternType = 'Z' where UID = 9"));
    expectEndPagesOfTheWhole(db, {2, 3, 4}, 6, 9);
}

// Rows without a value in the order's one leading column (written so by another program)
// come first, where the parts' least values do not find them, and last in reverse.
TEST_F(PartReadersCatalog, RowsWithoutALeadingValueKeepTheirPlaceAtEitherEnd)
{
    db.rowsAsGiven(QStringLiteral("update Patterns set PitchInches = null, PatternType = null where UID % 97 = 0"));
    expectEndPagesOfTheWhole(db, {3, 4});
}

// Far from both ends, a page's place counts the rows without a leading value, which come
// first, before it; and the pages next to it follow on through them.
TEST_F(PartReadersCatalog, FarPagesCountTheRowsWithoutALeadingValue)
{
    db.rowsAsGiven(QStringLiteral("update Patterns set PitchInches = null, PatternType = null where UID % 97 = 0"));
    db.rowsAsGiven(QStringLiteral("update Patterns set Pads = null where UID % 89 = 0"));
    for (int key : {2, 3, 4}) {
        const auto [whole, inParts] = patternQueries(pattern([&](auto& c) { c.sortKey = key; }));
        const auto expected = openedModel(db, whole);
        const int rows = int(expected->count());
        for (const auto& [first, last] : {std::pair{rows / 2, rows / 2 + 60}, std::pair{rows * 3 / 4, rows * 3 / 4 - 60},
                                          std::pair{0, 400}, std::pair{400, 0}}) {
            const auto model = openedModel(db, inParts, 50);
            EXPECT_EQ(uidsOf(*model, first, last), uidsOf(*expected, first, last)) << "key " << key << ", rows " << first;
            EXPECT_GE(model->partReads(), 3) << "key " << key << ", rows " << first;
        }
        // A row found again by counting the rows on either side of it, the first (a row
        // without a value, past the first page) among them.
        for (const int row : {150, rows / 3, rows / 2, rows - 2}) {
            const int uid = expected->value(row, QStringLiteral("UID")).toInt();
            for (const double lastPlace : {0.0, 1.0})
                EXPECT_EQ(openedModel(db, inParts, 50)->locate(uid, lastPlace), row)
                    << "key " << key << ", row " << row << ", from " << lastPlace;
        }
    }
}

// Under the orders an index gives, a page whose read down the index runs past its budget
// (none here: every read does) is taken from the first rows of each part, sorted there: the
// same rows as the index gives, and the same count.
TEST_F(PartReadersCatalog, APageTheIndexGivesTooSlowlyIsReadInParts)
{
    const QStringList fields = patternResultFields();
    for (const PatternSearchControls& controls : indexedOrderSearches()) {
        const QString& piece = controls.nameSearch;
        const int key = controls.sortKey;
        const auto [whole, inParts] = patternQueries(controls);
        ASSERT_FALSE(db.catalog().sortsResult(patternStatement(controls)));
        ResultModel expected(db.catalog(), fields, {}, QStringLiteral("UID"));
        expected.open(whole);
        const int rows = int(expected.count());
        ASSERT_GT(rows, 0);
        for (const auto& [first, last] : {std::pair{0, std::min(rows, 120) - 1}, std::pair{rows - 1, std::max(0, rows - 120)}}) {
            ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
            model.setPageSize(50);
            model.setBudgets(PagingBudgets::everyRead(std::chrono::milliseconds(0)));
            model.open(inParts);
            // The parts that read the first page counted the result on the way.
            EXPECT_EQ(model.count(), rows) << "\"" << piece.toStdString() << "\", key " << key;
            EXPECT_EQ(uidsOf(model, first, last), uidsOf(expected, first, last))
                << "\"" << piece.toStdString() << "\", key " << key << ", rows " << first;
        }
    }
}

// Under the order by name, a first page that a first look down the index does not find
// (given no time here) is read down it from the least name among the result's rows, which
// the parts find as they count; the last page from the greatest. The same rows as the index
// gives, and the same count; a piece that no name holds reads no page.
TEST_F(PartReadersCatalog, AFirstPageByNameIsReadFromTheLeastNameThePartsFind)
{
    const QStringList fields = patternResultFields();
    for (const QString& piece : {QString(), QStringLiteral("sot"), QStringLiteral("r0603_1"), QStringLiteral("zz")}) {
        const auto [whole, inParts] = patternQueries(pattern([&](auto& c) {
            c.nameSearch = piece;
            c.sortKey = 1;
        }));
        ResultModel expected(db.catalog(), fields, {}, QStringLiteral("UID"));
        expected.open(whole);
        const int rows = int(expected.count());
        for (const auto& [first, last] : {std::pair{0, std::min(rows, 120) - 1}, std::pair{rows - 1, std::max(0, rows - 120)}}) {
            ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
            model.setPageSize(50);
            PagingBudgets budgets = PagingBudgets::everyRead(std::chrono::seconds(20));
            budgets.look = std::chrono::milliseconds(0);
            model.setBudgets(budgets);
            model.open(inParts);
            EXPECT_EQ(model.count(), rows) << "\"" << piece.toStdString() << "\"";
            if (rows == 0) {
                EXPECT_EQ(model.pagesFetched(), 0) << "\"" << piece.toStdString() << "\"";
                continue;
            }
            EXPECT_EQ(uidsOf(model, first, last), uidsOf(expected, first, last))
                << "\"" << piece.toStdString() << "\", rows " << first;
        }
    }
}

// Where one library's rows crowd the top of the order (here: all the rows the name piece
// takes), its part gives every one of the first page, not only the few each part gives at
// first.
TEST_F(PartReadersCatalog, AFirstPageFromOnePartIsWhole)
{
    db.rowsAsGiven(QStringLiteral("update Patterns set PatternName = 'ZZ' || PatternName where LibraryUID = 20"));
    for (int key : {1, 2}) {
        const auto [whole, inParts] = patternQueries(pattern([&](auto& c) {
            c.sortKey = key;
            c.nameSearch = QStringLiteral("zz");
        }));
        const auto expected = openedModel(db, whole);
        ASSERT_GT(expected->count(), 100);
        const auto model = openedModel(db, inParts, 50, std::chrono::milliseconds(0));
        EXPECT_EQ(uidsOf(*model, 0, 49), uidsOf(*expected, 0, 49)) << "key " << key;
        EXPECT_EQ(model->partReads(), 1) << "key " << key;
        EXPECT_EQ(model->count(), expected->count()) << "key " << key;
    }
}

// Under the orders an index gives, a page far from both ends is read down the index from a
// sampled row before it, and a row is found again by counting the rows before it, both
// counted in parts between sampled rows: the same rows as the index gives from the top, in
// either direction, and the same places.
TEST_F(PartReadersCatalog, FarPagesAndRowsUnderAnIndexedOrderAreFoundFromSampledRows)
{
    const QStringList fields = patternResultFields();
    for (const PatternSearchControls& controls : indexedOrderSearches()) {
        const QString& piece = controls.nameSearch;
        const int key = controls.sortKey;
        const auto [whole, inParts] = patternQueries(controls);
        ResultModel expected(db.catalog(), fields, {}, QStringLiteral("UID"));
        expected.open(whole);
        const int rows = int(expected.count());
        ASSERT_GT(rows, 1000);
        const std::string where = "\"" + piece.toStdString() + "\", key " + std::to_string(key);
        for (const auto& [first, last] : {std::pair{rows / 2, rows / 2 + 80}, std::pair{rows * 3 / 4, rows * 3 / 4 - 80},
                                          std::pair{rows / 3 + 7, rows / 3 + 30}}) {
            ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
            model.setPageSize(50);
            model.open(inParts);
            const int before = model.partReads();
            EXPECT_EQ(uidsOf(model, first, last), uidsOf(expected, first, last)) << where << ", rows " << first;
            EXPECT_GT(model.partReads(), before) << where << ", rows " << first;
        }
        for (const int row : {rows / 3, rows / 2, rows - 2, 1}) {
            const int uid = expected.value(row, QStringLiteral("UID")).toInt();
            for (const double lastPlace : {0.0, 1.0}) {
                ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
                model.setPageSize(50);
                model.open(inParts);
                const int before = model.partReads();
                EXPECT_EQ(model.locate(uid, lastPlace), row) << where << ", row " << row << ", from " << lastPlace;
                // Seen last at the end, the rows after it are counted as one statement.
                if (row >= 50 && lastPlace < 0.5) {
                    EXPECT_GT(model.partReads(), before) << where << ", row " << row << ", from " << lastPlace;
                }
            }
        }
        // No such row.
        ResultModel model(db.catalog(), fields, {}, QStringLiteral("UID"));
        model.setPageSize(50);
        model.open(inParts);
        EXPECT_EQ(model.locate(1), -1) << where;
    }
}

} // namespace
