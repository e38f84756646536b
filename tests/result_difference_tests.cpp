// Random searches on catalogs large enough to be read in parts, each read through the result
// model the way a search page reads it and compared with the plain ordered statement.

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "search/ComponentFilter.h"
#include "search/PatternFilter.h"
#include "search/ui/ResultModel.h"
#include "tests/support/TestCatalog.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <tuple>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

enum class RowKind { Patterns, Components };
enum class Shape { OneLibrary, ManyLibraries };

using Params = std::tuple<Engine, RowKind, Shape>;

// Few distinct names, hash codes, pad counts and pitches, so that most rows tie on the leading
// columns of every order; a twentieth of each nullable order column left null, as another
// program may write it.
const QStringList namePrefixes{"SOT23", "sot", "SO8", "R0603", "C0805", "QFP64", "XSOT", "DIP14", "o'b", "50%_", "BGA"};
constexpr int catalogRows = 30000;  // the catalog reads a search in parts from 20,000 rows
constexpr int manyLibraries = 120;
constexpr int missingLibrary = 9999;  // rows whose library row is gone: the join leaves them out

QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// A value that is null one time in twenty.
QString maybeNull(QRandomGenerator& random, const QString& value)
{
    return random.bounded(20) == 0 ? QStringLiteral("null") : value;
}

class ResultDifference : public ::testing::TestWithParam<Params> {
protected:
    Engine engine() const { return std::get<0>(GetParam()); }
    RowKind kind() const { return std::get<1>(GetParam()); }
    Shape shape() const { return std::get<2>(GetParam()); }

    TestCatalog db{engine()};
    Catalog& catalog = db.catalog();
    QRandomGenerator random{20270103};
    QList<int> uids;          // every row's UID
    QList<int> libraryUIDs;   // the library of each row, by the index of its UID

    void SetUp() override { fill(); }

    void exec(const QString& sql)
    {
        QSqlQuery q(catalog.database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.left(300).toStdString();
    }

    void fill()
    {
        const bool patterns = kind() == RowKind::Patterns;
        const int libraries = shape() == Shape::OneLibrary ? 1 : manyLibraries;
        const QString libraryTable = patterns ? QStringLiteral("PatternFileNames") : QStringLiteral("ComponentFileNames");
        for (int library = 1; library <= libraries; ++library)
            exec(QStringLiteral("insert into %1 (UID, FileName, VelmoraName, VelmoraHint) values (%2, '/l%2', 'L%2', '')")
                     .arg(libraryTable)
                     .arg(library));
        QSqlDatabase& d = catalog.database();
        ASSERT_TRUE(d.transaction());
        QStringList values;
        int uid = 0;
        for (int i = 0; i < catalogRows; ++i) {
            uid += 1 + int(random.bounded(2));  // gaps in the UIDs
            const int library = random.bounded(50) == 0 ? missingLibrary : 1 + int(random.bounded(libraries));
            uids << uid;
            libraryUIDs << library;
            QString name = namePrefixes.at(random.bounded(int(namePrefixes.size())));
            if (random.bounded(3) != 0)
                name += QString::number(random.bounded(12));
            const QString type = maybeNull(random, random.bounded(2) ? QStringLiteral("'S'") : QStringLiteral("'T'"));
            const QString pitch = maybeNull(random, QString::number(random.bounded(5) * 0.025, 'g', 17));
            if (patterns)
                values << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                              .arg(uid)
                              .arg(library)
                              .arg(literal(name), type, maybeNull(random, QString::number(random.bounded(1, 9))), pitch,
                                   maybeNull(random, QString::number(int(random.bounded(9)) - 4)));
            else
                values << QStringLiteral("(%1, %2, %3, %4, %5, %6)")
                              .arg(uid)
                              .arg(library)
                              .arg(literal(name), type, pitch, QString::number(random.bounded(7)));
            if (values.size() == 500 || i + 1 == catalogRows) {
                exec((patterns ? QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, "
                                                "PitchInches, Hash) values ")
                               : QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, PatternType, "
                                                "PitchInches, Hash) values "))
                     + values.join(QLatin1String(", ")));
                values.clear();
            }
        }
        ASSERT_TRUE(d.commit());
        if (engine() == Engine::PostgreSQL)
            exec(QStringLiteral("analyze"));
    }

    // The plain ordered statement's rows, as the engine gives them: their UIDs, and where a
    // row that lacks a value in a column of the order follows one that has them all, or the
    // other way round (where a comparison with a row value turns null).
    struct StatementRows {
        QList<int> uids;
        QList<int> nullEdges;
    };
    StatementRows statementRows(const QString& statement, const QString& orderList)
    {
        QStringList orderFields;
        for (const QString& column : orderList.split(QLatin1Char(',')))
            orderFields << column.trimmed().section(QLatin1Char('.'), -1);
        QSqlQuery q(catalog.database());
        q.setForwardOnly(true);
        EXPECT_TRUE(q.exec(catalog.dialect().translate(statement))) << q.lastError().text().toStdString();
        StatementRows rows;
        bool lackedBefore = false;
        while (q.next()) {
            bool lacks = false;
            for (const QString& field : orderFields)
                lacks = lacks || q.value(field).isNull();
            if (!rows.uids.isEmpty() && lacks != lackedBefore)
                rows.nullEdges << int(rows.uids.size());
            lackedBefore = lacks;
            rows.uids << q.value(QStringLiteral("UID")).toInt();
        }
        return rows;
    }

    QString randomNamePiece()
    {
        static const QStringList pieces{"", "", "s", "o", "so", "sot", "sot2", "r06", "o'", "%", "_", "8", "zz", "qfp64"};
        return pieces.at(random.bounded(int(pieces.size())));
    }

    SortDirection randomDirection()
    {
        return random.bounded(2) ? SortDirection::Descending : SortDirection::Ascending;
    }

    static const char* directionName(SortDirection direction)
    {
        return direction == SortDirection::Descending ? " desc" : "";
    }

    double randomPitch()
    {
        static const double pitches[] = {0.0, 0.0, 0.025, 0.05, 0.1};
        return pitches[random.bounded(5)];
    }

    // One search as a page runs it, its description and the statement's rows.
    struct Search {
        std::string what;
        ResultQuery query;
        QString statement;
    };

    // Every order key in turn; the rest at random.
    Search randomSearch(int n)
    {
        std::ostringstream what;
        Search s;
        if (kind() == RowKind::Patterns) {
            PatternSearchControls c;
            c.padsRequired = random.bounded(4) == 0;
            c.requiredPads = 1 + int(random.bounded(8));
            c.patternTypeIndex = int(random.bounded(3));
            c.minimumPitch = randomPitch();
            c.nameSearch = randomNamePiece();
            c.sortKey = n % 6;
            c.sortDirection = randomDirection();
            what << "pattern key " << c.sortKey << directionName(c.sortDirection) << " pads " << (c.padsRequired ? c.requiredPads : -1) << " type "
                 << c.patternTypeIndex << " pitch " << c.minimumPitch << " name '" << c.nameSearch.toStdString() << "'";
            s.query = {patternSelect(c), patternOrderList(c.sortKey), patternCountStatement(c), patternLibraryParts(),
                       c.sortDirection};
            s.statement = patternStatement(c);
        } else {
            ComponentSearchControls c;
            c.patternTypeIndex = int(random.bounded(3));
            c.minimumPitch = randomPitch();
            c.nameSearch1 = randomNamePiece();
            c.nameSearch2 = random.bounded(3) == 0 ? randomNamePiece() : QString();
            // "show only this library", half the time: the library of the row current before.
            c.onlyThisLibrary = random.bounded(2) == 0;
            c.capturedLibraryUID = libraryUIDs.at(random.bounded(int(libraryUIDs.size())));
            c.sortKey = n % 3;
            c.sortDirection = randomDirection();
            what << "component key " << c.sortKey << directionName(c.sortDirection) << " type " << c.patternTypeIndex << " pitch " << c.minimumPitch
                 << " names '" << c.nameSearch1.toStdString() << "' '" << c.nameSearch2.toStdString() << "'"
                 << (c.onlyThisLibrary ? " only library " + std::to_string(c.capturedLibraryUID) : std::string());
            s.query = {componentSelect(c), componentOrderList(c.sortKey), componentCountStatement(c),
                       componentLibraryParts(), c.sortDirection};
            s.statement = componentStatement(c);
        }
        s.what = what.str();
        return s;
    }

    // Every row under one order key, in reverse: no filter.
    Search descendingSearch(int sortKey)
    {
        Search s;
        s.what = (kind() == RowKind::Patterns ? "pattern key " : "component key ") + std::to_string(sortKey) + " desc";
        if (kind() == RowKind::Patterns) {
            PatternSearchControls c;
            c.sortKey = sortKey;
            c.sortDirection = SortDirection::Descending;
            s.query = {patternSelect(c), patternOrderList(c.sortKey), patternCountStatement(c), patternLibraryParts(),
                       c.sortDirection};
            s.statement = patternStatement(c);
        } else {
            ComponentSearchControls c;
            c.sortKey = sortKey;
            c.sortDirection = SortDirection::Descending;
            s.query = {componentSelect(c), componentOrderList(c.sortKey), componentCountStatement(c),
                       componentLibraryParts(), c.sortDirection};
            s.statement = componentStatement(c);
        }
        return s;
    }

    // What the model, opened on `query` as a page opens it, gives differently from the plain
    // statement's rows: the count, the place of the row that was current, or a row read (the
    // first pages forwards, the last backwards, the middle, rows anywhere, rows about where
    // values start or stop lacking); empty when nothing differs.
    std::string firstDifference(ResultModel& model, const ResultQuery& query, const StatementRows& statement,
                                int previous, double lastPlace, int pageSize)
    {
        const QList<int>& expected = statement.uids;
        const int rows = int(expected.size());
        std::ostringstream out;
        try {
            model.openRows(query, previous);
            const qint64 count = model.runCount(previous);
            if (count != rows || model.rowCount() != rows) {
                out << "count " << count << " and grid size " << model.rowCount() << " for " << rows << " rows";
                return out.str();
            }
            const int place = model.locate(previous, lastPlace);
            if (place != expected.indexOf(previous)) {
                out << "the row that was current found at " << place << " for " << expected.indexOf(previous);
                return out.str();
            }
            // The page about that row first: locate() read it with the place.
            QList<int> visit;
            for (int r = std::max(0, place - pageSize); r < std::min(rows, place + pageSize); ++r)
                visit << r;
            for (int r = 0; r < std::min(rows, 2 * pageSize + 3); ++r)
                visit << r;
            for (int r = rows - 1; r >= std::max(0, rows - 2 * pageSize - 3); --r)
                visit << r;
            for (int r = std::max(0, rows / 2 - pageSize); r < std::min(rows, rows / 2 + pageSize); r += 7)
                visit << r;
            for (int i = 0; i < 12 && rows > 0; ++i)
                visit << int(random.bounded(rows));
            // Pages read from the edge of the page before, across rows that lack a value.
            for (int i = 0; i < 3 && !statement.nullEdges.isEmpty(); ++i) {
                const int edge = statement.nullEdges.at(random.bounded(int(statement.nullEdges.size())));
                for (int r = std::max(0, edge - pageSize); r < std::min(rows, edge + pageSize); r += 5)
                    visit << r;
            }
            for (const int r : visit) {
                const int uid = model.value(r, QStringLiteral("UID")).toInt();
                if (uid != expected.at(r)) {
                    out << "row " << r << " is UID " << uid << " for " << expected.at(r);
                    return out.str();
                }
            }
            if (model.row(rows) != nullptr)
                return "a row past the end";
        } catch (const Error& e) {
            return e.message().toStdString();
        }
        return {};
    }

    QStringList resultFields() const
    {
        return kind() == RowKind::Patterns ? patternResultFields() : componentResultFields();
    }
};

// Every search opens as the page opens it: the ordered statement's first page, then the count,
// then the row that was current found again. The count, that row's place and every row read
// (the first pages forwards, the last backwards, the middle, rows anywhere) are those of the
// plain ordered statement. A third of the searches are read with no time for a read down an
// index, or with a low mark for a page far from both ends, so that the other ways are taken.
TEST_P(ResultDifference, EveryReadGivesThePlainStatementsRows)
{
    // 36 searches find every fault seen so far in seconds; VELMORA_DIFFERENCE_SEARCHES
    // asks for more, for a longer look by hand.
    const int more = qEnvironmentVariableIntValue("VELMORA_DIFFERENCE_SEARCHES");
#ifdef VELMORA_DIFFERENCE_SEARCHES_BUILT
    const int searches = more > 0 ? more : VELMORA_DIFFERENCE_SEARCHES_BUILT;
#else
    const int searches = more > 0 ? more : 36;
#endif
    int differing = 0;
    for (int n = 0; n < searches; ++n) {
        const Search search = randomSearch(n);
        const StatementRows statement = statementRows(search.statement, search.query.orderList);
        const QList<int>& expected = statement.uids;
        const qint64 counted = catalog.count(search.query.count);
        ASSERT_EQ(counted, expected.size()) << search.what << ": the count statement and the statement disagree";

        ResultModel model(catalog, resultFields(), {}, QStringLiteral("UID"));
        const int pageSize = kind() == RowKind::Patterns ? 100 : 64;
        model.setPageSize(pageSize);
        std::string way = "as the page reads";
        // Each order key is read each way in turn.
        const int keys = kind() == RowKind::Patterns ? 6 : 3;
        const int turn = n / keys;
        switch (turn % 3) {
        case 0:
            model.setBudgets(PagingBudgets::everyRead(std::chrono::milliseconds(0)));
            way = "with no index budget";
            break;
        case 1: {
            PagingBudgets budgets;
            budgets.farPageRows = 500;
            model.setBudgets(budgets);
            way = "far pages from a sampled row";
            break;
        }
        default:
            break;
        }
        // And across them, every other time: with no tables told (as a caller may), which the
        // model reads as one statement.
        ResultQuery query = search.query;
        if ((turn + turn / 3) % 2 == 1) {
            query.libraryParts = {};
            way += ", no tables told";
        }
        // The row that was current: one of the catalog's, which the result may not hold.
        const int previous = uids.at(random.bounded(int(uids.size())));
        const double lastPlace = random.bounded(3) / 2.0;
        const std::string context = search.what + ", " + way + ", previous " + std::to_string(previous);

        const std::string difference = firstDifference(model, query, statement, previous, lastPlace, pageSize);
        if (!difference.empty()) {
            ++differing;
            if (differing <= 5)
                ADD_FAILURE() << context << ": " << difference;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << searches << " searches";
}

// A refresh of a reversed result finds the row that was current far from both ends, where
// its place is counted on the ascending result: at a quarter, the middle and three quarters
// down, under every order key.
TEST_P(ResultDifference, ReversedRefreshFindsTheRowFarFromBothEnds)
{
    // Under the sanitizers, where each refresh reads some twenty times as slowly, the middle
    // row alone looks for memory faults; the places about it find wrong rows as built for use.
#ifdef VELMORA_DIFFERENCE_SEARCHES_BUILT
    const std::vector<double> refreshPlaces{0.5};
#else
    const std::vector<double> refreshPlaces{0.25, 0.5, 0.75};
#endif
    const int keys = kind() == RowKind::Patterns ? 6 : 3;
    const int pageSize = kind() == RowKind::Patterns ? 100 : 64;
    for (int key = 0; key < keys; ++key) {
        const Search search = descendingSearch(key);
        const StatementRows statement = statementRows(search.statement, search.query.orderList);
        ASSERT_GT(statement.uids.size(), 4 * pageSize) << search.what;
        for (const double lastPlace : refreshPlaces) {
            const int previous = statement.uids.at(int(lastPlace * double(statement.uids.size())));
            ResultModel model(catalog, resultFields(), {}, QStringLiteral("UID"));
            model.setPageSize(pageSize);
            EXPECT_EQ(firstDifference(model, search.query, statement, previous, lastPlace, pageSize), "")
                << search.what << ", previous " << previous << " at " << lastPlace;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogs, ResultDifference,
                         ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                                            ::testing::Values(RowKind::Patterns, RowKind::Components),
                                            ::testing::Values(Shape::OneLibrary, Shape::ManyLibraries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Engine::SQLite ? "SQLite" : "PostgreSQL")
                                    + (std::get<1>(info.param) == RowKind::Patterns ? "Patterns" : "Components")
                                    + (std::get<2>(info.param) == Shape::OneLibrary ? "InOneLibrary"
                                                                                     : "InManyLibraries");
                         });

} // namespace
