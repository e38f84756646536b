// Measures the component import (components/s) on both catalog engines, over a generated
// export whose components name patterns that are mostly in the catalog already.
#include "bench/ExportGenerator.h"
#include "catalog/Catalog.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

// Writes one pattern export and one component export, then sends both through a new catalog on
// each engine and sets the component rate against a target. importComponents fills the figures and
// report prints them. The pattern import has to come first and stays outside the timing, since the
// components refer by name to the patterns it stored.
struct Figures {
    int stored = 0;
    double seconds = 0;
    int patternRows = 0;
};

int rowCount(Catalog& catalog, const char* countQuery)
{
    // The catalog hands out a reference, so the statement outlives this call and is closed
    // explicitly once the count is read.
    Statement& q = catalog.statement(countQuery);
    q.open();
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return n;
}

Figures importComponents(const ConnectionSettings& settings, bool createSchema, const QString& patternExport,
                         const QString& componentExport)
{
    Catalog catalog(settings);
    if (createSchema)
        catalog.createSchema();
    ReadASCIIPatterns(catalog, patternExport, QStringLiteral("/bench/generated.lib"));
    QElapsedTimer timer;
    timer.start();
    const ImportSummary summary = ReadASCIIComponents(catalog, componentExport, QStringLiteral("/bench/generated.eli"));
    Figures figures;
    // The time is taken before the row count below, which keeps that query out of the figure.
    figures.seconds = timer.nsecsElapsed() / 1e9;
    figures.stored = summary.rowsStored;
    figures.patternRows = rowCount(catalog, "select count(*) from Patterns");
    return figures;
}

void report(const char* engine, const Figures& f, int expected, double target)
{
    // A difference is reported but does not stop the run. The rate uses the components actually
    // stored: 40,000 in 5 s give 8,000 per second, whatever was expected.
    if (f.stored != expected)
        std::fprintf(stderr, "%s: stored %d of %d components\n", engine, f.stored, expected);
    const double rate = f.stored / f.seconds;
    std::printf("%s import: %.0f components/s (%.1f s; %d pattern rows afterwards; target %.0f: %s)\n", engine, rate,
                f.seconds, f.patternRows, target, rate >= target ? "met" : "MISSED");
}

} // namespace

// bench_component_import [COMPONENTS [sqlite|postgresql]]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::ComponentExportShape shape;
    if (argc > 1)
        shape.components = std::atoi(argv[1]);
    // A second argument names the one engine to measure, for profiling.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // Nine in ten of the named patterns are in the catalog; the rest become placeholders.
    const int patternsInCatalog = shape.patterns * 9 / 10;

    QTemporaryDir dir;
    const QString patternExport = dir.filePath(QStringLiteral("patterns.asc"));
    const QString componentExport = dir.filePath(QStringLiteral("components.asc"));
    shape.names = bench::NameOrder::Spread;
    // The name order passed here is also the one in shape, so both exports are generated with the
    // same order.
    bench::writePatternExport(patternExport, patternsInCatalog, 1, shape.names);
    const qint64 bytes = bench::writeComponentExport(componentExport, shape);
    std::printf("export: %d components naming %d patterns (%d in the catalog), %d manufacturers, %d datasheets; "
                "%.1f MB\n",
                shape.components, shape.patterns, patternsInCatalog, shape.manufacturers, shape.datasheets, bytes / 1e6);

    if (only.isEmpty() || only == QLatin1String("sqlite")) {
        ConnectionSettings sqlite;
        sqlite.database = dir.filePath(QStringLiteral("bench.sqlite"));
        sqlite.createIfMissing = true;
        report("SQLite", importComponents(sqlite, false, patternExport, componentExport), shape.components, 10000);
    }
    // With "sqlite" as the argument the run ends here, before a server is started.
    if (!only.isEmpty() && only != QLatin1String("postgresql"))
        return 0;

    test::PostgresServer server(test::PostgresServer::Options{.durable = true});
    const ConnectionSettings pg = server.newDatabase();
    // The new database gets its schema created first, whereas the SQLite run relies on opening
    // with createIfMissing.
    report("PostgreSQL", importComponents(pg, true, patternExport, componentExport), shape.components, 1000);
    return 0;
}
