// Measures the catalog check on a catalog of 1,000,000 patterns and 1,000,000 components
// (sizes as arguments) on both engines: the time of each step and of the whole check, and
// how many findings it gave.
#include "bench/NumberRows.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogCheck.h"
#include "catalog/CatalogError.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

using namespace velmora;

namespace {

// Builds a synthetic catalog in SQL, then runs the check over it twice and prints the timings.
// main does this first on a SQLite file in a temporary directory, then on a PostgreSQL server
// started for the run. fill has to finish before measure, since the findings come from the
// irregular rows it plants. The constant below ties the parts together: it decides which library a
// row belongs to and how many rows an import record claims, and main takes it as the smallest size
// allowed.
constexpr int rowsPerLibrary = 1000;

void exec(Catalog& catalog, const QString& sql)
{
    QSqlQuery q(catalog.database());
    if (!q.exec(sql))
        throw CatalogError(engineMessage(q.lastError()) + QStringLiteral(" in ") + sql.left(200));
}

// Libraries of a thousand rows each. One pattern in a hundred has a name that five
// libraries share, alike or not; one component in a hundred names a placeholder row and
// one a row that is gone; one in fifty has a local datasheet that does not exist, the
// others a web address or none. Every library has a complete import record.
void fill(Catalog& catalog, int patterns, int components)
{
    // NumberRows is told the engine and supplies the text before and after each select. The select
    // itself, written in terms of the row number x, is the same on both engines.
    const bench::NumberRows rows{catalog.engine() == Engine::SQLite};
    const auto numbers = [&rows](int n) { return rows.before(n); };
    const auto from = [&rows](int n) { return rows.from(n); };
    const int patternLibraries = patterns / rowsPerLibrary;
    const int componentLibraries = components / rowsPerLibrary;
    const int placeholders = 1000;
    const int sheets = 20000;
    catalog.database().transaction();
    exec(catalog, QStringLiteral("insert into PatternFileNames (UID, FileName) ") + numbers(patternLibraries)
                      + QStringLiteral("select x, '/libraries/patterns' || cast(x as text) || '.lib'") + from(patternLibraries));
    // Integer division puts row 1000 in library 1 and row 1001 in library 2. With 1,000,000
    // patterns, rows 500, 200500, 400500, 600500 and 800500 are all named SHARED5 and get the
    // hashes 5, 6, 5, 6 and 5, so one name stands for unlike patterns. Up to 200,000 patterns no
    // name repeats. Keep the space in "x % 100": without it arg() would read %10 as a place
    // marker.
    exec(catalog, QStringLiteral("insert into Patterns (UID, LibraryUID, PatternName, PatternType, Pads, PitchInches, Hash) ")
                      + numbers(patterns)
                      + QStringLiteral("select x, 1 + (x - 1) / %1, "
                                       "case when x % 100 = 0 then 'SHARED' || cast((x / 100) % 2000 as text) "
                                       "else 'P' || cast(x as text) end, 'S', 8, 0.05, "
                                       "case when x % 100 = 0 then (x / 100) % 2000 + (x / 100 / 2000) % 2 "
                                       "else cast((x * 2654435761) % 2147483647 as integer) end")
                            .arg(rowsPerLibrary)
                      + from(patterns));
    // Placeholders get no library, and their UIDs follow the last pattern: 1000001 to 1001000 by
    // default.
    exec(catalog, QStringLiteral("insert into Patterns (UID, PatternName) ") + numbers(placeholders)
                      + QStringLiteral("select %1 + x, 'PLACEHOLDER' || cast(x as text)").arg(patterns) + from(placeholders));
    exec(catalog, QStringLiteral("insert into ComponentFileNames (UID, FileName) ") + numbers(componentLibraries)
                      + QStringLiteral("select x, '/libraries/components' || cast(x as text) || '.eli'")
                      + from(componentLibraries));
    exec(catalog, QStringLiteral("insert into DataSheets (UID, DataSheetFileName) ") + numbers(sheets)
                      + QStringLiteral("select x, case when x % 50 = 0 then 'sheets/ds' || cast(x as text) || '.pdf' "
                                       "else 'https://example.org/ds' || cast(x as text) || '.pdf' end")
                      + from(sheets));
    // By default component 101 points to pattern 1000102, a placeholder, and component 102 to
    // 1001103, past the last row. Otherwise the remainder plus 1 stays within 1 to the number of
    // patterns. The arg() calls fill %1 to %4 in order, so their sequence matters.
    exec(catalog, QStringLiteral("insert into Components (UID, LibraryUID, ComponentName, Hash, PatternUID, DataSheetUID, "
                                 "PatternType, PitchInches) ")
                      + numbers(components)
                      + QStringLiteral("select x, 1 + (x - 1) / %1, 'C' || cast(x as text), x, "
                                       "case when x % 100 = 1 then %2 + 1 + x % %3 when x % 100 = 2 then %2 + %3 + 1 + x "
                                       "else 1 + (x * 7919) % %2 end, "
                                       "case when x % 3 = 0 then null else 1 + (x * 31) % %4 end, 'S', 0.05")
                            .arg(rowsPerLibrary)
                            .arg(patterns)
                            .arg(placeholders)
                            .arg(sheets)
                      + from(components));
    // RowsStored and Added both get 1000, matching the rows each library received above.
    for (const auto& [kind, count] : {std::pair("patterns", patternLibraries), std::pair("components", componentLibraries)})
        exec(catalog, QStringLiteral("insert into ImportRecords (Kind, LibraryUID, ExportPath, StartedAt, UpdatedAt, EndedAt, "
                                     "Outcome, RowsStored, Added, Removed, Changed, Unchanged) ")
                          + numbers(count)
                          + QStringLiteral("select '%1', x, '/exports/%1' || cast(x as text) || '.asc', "
                                           "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:10.000Z', "
                                           "'2026-01-01T00:00:10.000Z', 'complete', %2, %2, 0, 0, 0")
                                .arg(QLatin1String(kind))
                                .arg(rowsPerLibrary)
                          + from(count));
    catalog.database().commit();
    catalog.settle();
}

void measure(Catalog& catalog, const char* engine, int patterns, int components)
{
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer whole;
        QElapsedTimer step;
        QString current;
        std::map<QString, double> steps;
        whole.start();
        step.start();
        // The callback hears only of a step's start, so its time is booked when a different name
        // arrives; the same name again changes nothing. Adding to the map lets a step that comes
        // back accumulate. Time before the first name counts in the whole but in no step.
        const std::vector<Finding> findings = checkCatalog(catalog, [&](const QString& name) {
            if (name == current)
                return;
            if (!current.isEmpty())
                steps[current] += step.nsecsElapsed() / 1e9;
            current = name;
            step.restart();
        });
        // No further name follows the last step, so its time is booked here.
        steps[current] += step.nsecsElapsed() / 1e9;
        const double seconds = whole.nsecsElapsed() / 1e9;
        std::map<QString, int> kinds;
        for (const Finding& f : findings)
            ++kinds[f.kind];
        std::printf("%s, %d patterns, %d components, run %d: check %.2f s, %zu findings\n", engine, patterns, components,
                    run + 1, seconds, findings.size());
        // The map is sorted by name, so steps are printed alphabetically, not in the order they
        // ran.
        for (const auto& [name, s] : steps)
            std::printf("    %-40s %.2f s\n", qPrintable(name), s);
        if (run == 0)
            for (const auto& [kind, n] : kinds)
                std::printf("    %-40s %d\n", qPrintable(kind), n);
    }
}

} // namespace

// bench_catalog_check [PATTERNS [COMPONENTS]] [--sqlite-only]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The switch is taken out first, so it may stand anywhere among the sizes.
    const bool sqliteOnly = args.removeAll(QStringLiteral("--sqlite-only")) > 0;
    const int patterns = args.size() > 0 ? args.at(0).toInt() : 1000000;
    const int components = args.size() > 1 ? args.at(1).toInt() : 1000000;
    // toInt gives 0 for text that is no number, so that ends here too.
    if (patterns < rowsPerLibrary || components < rowsPerLibrary) {
        std::fprintf(stderr, "usage: %s [PATTERNS [COMPONENTS]] [--sqlite-only] (each at least %d)\n", argv[0], rowsPerLibrary);
        return 2;
    }
    try {
        QTemporaryDir dir;
        {
            ConnectionSettings sqlite;
            sqlite.database = dir.filePath(QStringLiteral("check.sqlite"));
            sqlite.createIfMissing = true;
            // The inner block closes this catalog before the PostgreSQL part begins, while the
            // directory holding its file still exists.
            Catalog catalog(sqlite);
            fill(catalog, patterns, components);
            measure(catalog, "SQLite", patterns, components);
        }
        if (sqliteOnly)
            return 0;
        test::PostgresServer server;
        const ConnectionSettings pg = server.newDatabase();
        Catalog catalog(pg);
        catalog.createSchema();
        // The rows must be committed before the next statement, as PostgreSQL refuses vacuum
        // inside a transaction block.
        fill(catalog, patterns, components);
        // As autovacuum would have done after such a load.
        exec(catalog, QStringLiteral("vacuum analyze"));
        measure(catalog, "PostgreSQL", patterns, components);
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_catalog_check: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
