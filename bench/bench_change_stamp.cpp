// Measures what reading the catalog's change stamp costs, which every refresh of a search
// page and every background count reads, on a catalog whose libraries each hold an import
// record. The program uses only the record writer and the stamp, so that the same source
// measures an earlier build too.
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/ChangeStamp.h"
#include "catalog/ImportRecord.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

void measure(const char* engine, Catalog& catalog, int libraries, int reads)
{
    for (int uid = 1; uid <= libraries; ++uid) {
        ImportRecordWriter record(catalog, patternKind, uid);
        record.start(ExportFacts::of(QStringLiteral("/bench/library-%1.asc").arg(uid)));
        record.complete(1000, ChangeCounts{1000, 0, 0, 0}, QString(64, QLatin1Char('a')));
    }
    std::vector<double> micros;
    for (int i = 0; i < reads; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!catalogChangeStamp(catalog))
            throw Error(QStringLiteral("the stamp could not be read"));
        micros.push_back(timer.nsecsElapsed() / 1e3);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%s, %d import records: the change stamp in %.0f us (median of %d reads)\n", engine, libraries,
                micros[micros.size() / 2], reads);
    std::fflush(stdout);
}

} // namespace

// bench_change_stamp [LIBRARIES [READS]] [--sqlite-only | --postgresql-only]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sqliteOnly = args.removeAll(QStringLiteral("--sqlite-only")) > 0;
    const bool postgresOnly = args.removeAll(QStringLiteral("--postgresql-only")) > 0;
    const int libraries = args.size() > 0 ? args.at(0).toInt() : 1000;
    const int reads = args.size() > 1 ? args.at(1).toInt() : 201;
    if (libraries <= 0 || reads <= 0) {
        std::fprintf(stderr, "usage: %s [LIBRARIES [READS]] [--sqlite-only | --postgresql-only]\n", argv[0]);
        return 2;
    }
    try {
        QTemporaryDir dir;
        if (!postgresOnly) {
            ConnectionSettings sqlite;
            sqlite.database = dir.filePath(QStringLiteral("bench.sqlite"));
            sqlite.createIfMissing = true;
            Catalog catalog(sqlite);
            measure("SQLite", catalog, libraries, reads);
        }
        if (!sqliteOnly) {
            test::PostgresServer server;
            Catalog catalog(server.newDatabase());
            catalog.createSchema();
            measure("PostgreSQL", catalog, libraries, reads);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_change_stamp: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
