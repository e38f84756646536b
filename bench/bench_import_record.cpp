// Measures the pattern and component imports as a librarian runs them, a first import and
// an import again of the same export (the change report then reads as many rows before as
// after), on both engines. The program uses nothing but the two imports, so that the same
// source measures a build without the import record and change report as well.
#include "bench/ExportGenerator.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

// Times the whole call, so opening the export, reading it and storing its rows all count. The rate
// rests on the rows the import reports as stored, not on the number asked for: 5000 rows in 0.25 s
// give 20000. An Error thrown by the import passes through to main and ends the program.
double rowsPerSecond(const std::function<ImportSummary()>& import)
{
    QElapsedTimer timer;
    timer.start();
    const ImportSummary summary = import();
    return summary.rowsStored / (timer.nsecsElapsed() / 1e9);
}

// Takes the vector by value, so sorting leaves the caller's order alone. With 5 runs it returns
// index 2, the true middle; with 4 it also returns index 2, the upper of the two middle values,
// with no averaging. The vector must not be empty, which main ensures by refusing a run count
// below 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void measure(const char* engine, const std::function<std::unique_ptr<Catalog>()>& freshCatalog,
             const QString& patternExport, const QString& componentPatterns, const QString& componentExport, int runs)
{
    std::vector<double> first, again, componentsFirst, componentsAgain;
    for (int run = 0; run < runs; ++run) {
        // Each run gets a catalog of its own; otherwise the "first" imports of later runs would
        // find the rows of earlier ones.
        auto catalog = freshCatalog();
        first.push_back(rowsPerSecond([&] { return ReadASCIIPatterns(*catalog, patternExport, QStringLiteral("/bench/p.lib")); }));
        // The library path must be the same as in the line before, since that is what makes this
        // an import of the same library again.
        again.push_back(rowsPerSecond([&] { return ReadASCIIPatterns(*catalog, patternExport, QStringLiteral("/bench/p.lib")); }));
        // Left untimed: it only supplies the patterns that the components name, and so has to come
        // before the component imports.
        ReadASCIIPatterns(*catalog, componentPatterns, QStringLiteral("/bench/for-components.lib"));
        componentsFirst.push_back(
            rowsPerSecond([&] { return ReadASCIIComponents(*catalog, componentExport, QStringLiteral("/bench/c.eli")); }));
        componentsAgain.push_back(
            rowsPerSecond([&] { return ReadASCIIComponents(*catalog, componentExport, QStringLiteral("/bench/c.eli")); }));
    }
    std::printf("%s (median of %d): patterns first %.0f/s, again %.0f/s; components first %.0f/s, again %.0f/s\n", engine,
                runs, median(first), median(again), median(componentsFirst), median(componentsAgain));
    // Shows one engine's line before the next engine starts, even when the output goes to a pipe
    // or a file.
    std::fflush(stdout);
}

} // namespace

// bench_import_record [PATTERNS [COMPONENTS [RUNS]]] [--sqlite-only | --postgresql-only]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Taking the switches out first leaves only the numbers, so a switch may stand anywhere among
    // them.
    const bool sqliteOnly = args.removeAll(QStringLiteral("--sqlite-only")) > 0;
    const bool postgresOnly = args.removeAll(QStringLiteral("--postgresql-only")) > 0;
    // Text that is no number becomes 0 here and ends in the usage message below, as does a
    // misspelt switch, which stays in the list.
    const int patterns = args.size() > 0 ? args.at(0).toInt() : 100000;
    const int components = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;
    if (patterns <= 0 || components <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: %s [PATTERNS [COMPONENTS [RUNS]]] [--sqlite-only | --postgresql-only]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString patternExport = dir.filePath(QStringLiteral("patterns.asc"));
    const QString componentPatterns = dir.filePath(QStringLiteral("component-patterns.asc"));
    const QString componentExport = dir.filePath(QStringLiteral("components.asc"));
    bench::writePatternExport(patternExport, patterns);
    bench::ComponentExportShape shape;
    shape.components = components;
    // The shape keeps its own default pattern count, whatever PATTERNS says. This export is
    // written with that same count to match the components written next.
    bench::writePatternExport(componentPatterns, shape.patterns);
    bench::writeComponentExport(componentExport, shape);
    std::printf("exports: %d patterns; %d components naming %d patterns\n", patterns, components, shape.patterns);

    try {
        if (!postgresOnly) {
            int n = 0;
            measure("SQLite", [&] {
                ConnectionSettings sqlite;
                // The counter lives outside the lambda, so successive calls open bench-0.sqlite,
                // bench-1.sqlite and so on, each a file that does not exist yet.
                sqlite.database = dir.filePath(QStringLiteral("bench-%1.sqlite").arg(n++));
                sqlite.createIfMissing = true;
                return std::make_unique<Catalog>(sqlite);
            }, patternExport, componentPatterns, componentExport, runs);
        }
        if (!sqliteOnly) {
            // Declared in this block so that the server outlives every catalog that measure opens
            // on it.
            test::PostgresServer server(test::PostgresServer::Options{.durable = true});
            measure("PostgreSQL", [&] {
                auto catalog = std::make_unique<Catalog>(server.newDatabase());
                catalog->createSchema();
                return catalog;
            }, patternExport, componentPatterns, componentExport, runs);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_import_record: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
