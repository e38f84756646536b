// Measures a directory import of changed exports only against a full one: a folder of
// generated pattern libraries (by default 500 of 200 patterns each) imported whole, then
// walked again with only changed exports read, nothing having changed and then one export
// changed, on each engine.
//
// usage: bench_changed_only [LIBRARIES [PATTERNS]] [--sqlite-only]
#include "app/DirectoryImport.h"
#include "bench/ExportGenerator.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/ImportRecord.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace velmora;

namespace {

// Generates a folder of libraries, each an empty .lib beside its .asc export, and times repeated
// walks of it through importDirectory. walk makes one pass, with hooks that send exports to the
// pattern importer. measure depends on the order of its passes, since the first full one stores
// what the later ones are compared with. Both engines use the same folder and measure rewrites one
// export in it, so main puts that export back in between.
struct Walk {
    double seconds;
    DirectoryImportSummary summary;
};

Walk walk(Catalog& catalog, const QString& folder, bool changedOnly)
{
    DirectoryImportHooks hooks;
    hooks.setLibraryPath = [](const QString&) {};
    hooks.setExportPath = [](const QString&) {};
    hooks.import = [&](const QString& exportPath, const QString& libraryPath) {
        ReadASCIIPatterns(catalog, exportPath, libraryPath);
    };
    // This hook is the only difference between the two kinds of walk; when it is left unset,
    // exportUnchanged is not asked.
    if (changedOnly)
        hooks.unchanged = [&](const QString& exportPath, const QString& libraryPath) {
            return exportUnchanged(catalog, patternKind, libraryPath, exportPath);
        };
    QElapsedTimer timer;
    timer.start();
    // The folder is given twice because libraries and exports lie side by side in it.
    const DirectoryImportSummary summary = importDirectory(ImportKind::Patterns, folder, folder, hooks);
    return Walk{timer.nsecsElapsed() / 1e9, summary};
}

void measure(const char* engine, Catalog& catalog, const QString& folder)
{
    const Walk full = walk(catalog, folder, false);
    std::printf("%s: full import %.2f s (%d libraries)\n", engine, full.seconds, full.summary.imported);
    for (int run = 0; run < 3; ++run) {
        const Walk again = walk(catalog, folder, true);
        std::printf("%s: only changed exports, none changed: %.3f s (%d imported, %d unchanged)\n", engine, again.seconds,
                    again.summary.imported, again.summary.unchanged);
    }
    // main wrote this export with seed 1 and, by default, 200 patterns. Another seed and count
    // give it different content, so the next walk has one changed export to find.
    bench::writePatternExport(folder + QStringLiteral("/library000.asc"), 201, 7);
    const Walk one = walk(catalog, folder, true);
    std::printf("%s: only changed exports, one changed: %.3f s (%d imported, %d unchanged)\n", engine, one.seconds,
                one.summary.imported, one.summary.unchanged);
    // Unlike the first full walk, this one meets a catalog that already holds these libraries.
    const Walk fullAgain = walk(catalog, folder, false);
    std::printf("%s: full import again %.2f s\n", engine, fullAgain.seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sqliteOnly = args.removeAll(QStringLiteral("--sqlite-only")) > 0;
    const int libraries = args.size() > 0 ? args.at(0).toInt() : 500;
    const int patterns = args.size() > 1 ? args.at(1).toInt() : 200;
    if (libraries <= 0 || patterns <= 0) {
        std::fprintf(stderr, "usage: %s [LIBRARIES [PATTERNS]] [--sqlite-only]\n", argv[0]);
        return 2;
    }
    try {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("libs"));
        QDir().mkpath(folder);
        for (int i = 0; i < libraries; ++i) {
            // Padding to three digits turns index 0 into library000, the name that is rewritten
            // later.
            const QString base = folder + QStringLiteral("/library%1").arg(i, 3, 10, QLatin1Char('0'));
            QFile library(base + QStringLiteral(".lib"));
            if (!library.open(QIODevice::WriteOnly))
                throw FileError(QStringLiteral("cannot write %1").arg(library.fileName()));
            // The seed differs for each library, starting at 1 for library000.
            bench::writePatternExport(base + QStringLiteral(".asc"), patterns, unsigned(i + 1));
        }
        std::printf("%d pattern libraries of %d patterns\n", libraries, patterns);
        {
            ConnectionSettings sqlite;
            sqlite.database = dir.filePath(QStringLiteral("changed.sqlite"));
            sqlite.createIfMissing = true;
            Catalog catalog(sqlite);
            measure("SQLite", catalog, folder);
        }
        if (sqliteOnly)
            return 0;
        // The SQLite pass left its rewritten version here. Without restoring the first count and
        // seed, the rewrite in the PostgreSQL pass would give the file the content it already had,
        // and there would be no change to measure.
        bench::writePatternExport(folder + QStringLiteral("/library000.asc"), patterns, 1);
        test::PostgresServer server;
        Catalog catalog(server.newDatabase());
        catalog.createSchema();
        measure("PostgreSQL", catalog, folder);
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_changed_only: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
