// Measures the element reader alone (MB/s) and the pattern import (patterns/s) on both
// catalog engines, over a generated export.
#include "bench/ExportGenerator.h"
#include "bench/WrittenBytes.h"
#include "catalog/Catalog.h"
#include "import/ElementReader.h"
#include "import/PatternImport.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <string_view>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

// The pattern reader's element handling without a catalog: what the scan costs alone.
class ElementsOnly final : public ReaderActions {
public:
    // Counts the elements closed in one run; main compares it with the number of patterns written,
    // so a reader that skips input can't pass for a fast one.
    int elements = 0;
    void firstWordCompleted(ReaderState& s) override
    {
        if (s.firstWord == "Pattern")
            s.startElement();
    }
    void quotedStringClosed(ReaderState&) override {}
    void closed(ReaderState& s) override
    {
        // Closings at any other depth, or with nothing pending, are passed over, so an element's
        // nested lists don't add to the count.
        if (s.depth == 2 && s.pending) {
            ++elements;
            s.finishElement();
        }
    }
};

struct Figures {
    double rate = 0;
    // Stays -1 where the count of written bytes can't be had.
    qint64 written = -1;  // bytes this process wrote during the import
};

// Runs one import into a catalog of its own. Opening it and creating the schema come before the
// timer starts, so the rate covers the import alone.
Figures importRate(const ConnectionSettings& settings, bool createSchema, const QString& exportPath, int patterns)
{
    Catalog catalog(settings);
    if (createSchema)
        catalog.createSchema();
    // Read outside the timed stretch. The second reading is taken while the catalog is still open,
    // so whatever closing it writes is not counted.
    const qint64 writtenBefore = bench::bytesWrittenSoFar();
    QElapsedTimer timer;
    timer.start();
    const ImportSummary summary = ReadASCIIPatterns(catalog, exportPath, QStringLiteral("/bench/generated.lib"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A shortfall is reported but doesn't stop the run; the rate is then that of the rows really
    // stored.
    if (summary.rowsStored != patterns)
        std::fprintf(stderr, "stored %d of %d patterns\n", summary.rowsStored, patterns);
    const qint64 writtenAfter = bench::bytesWrittenSoFar();
    // A negative first reading means no figure, and a difference from it would look like a real
    // one. 100,000 rows in 2 s give a rate of 50,000.
    return {summary.rowsStored / seconds, writtenBefore < 0 ? -1 : writtenAfter - writtenBefore};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string_view only = argc > 2 ? std::string_view(argv[2]) : std::string_view();
    // atoi gives 0 for text that is no number, so an option in first place ends in the usage
    // message: the count has to come before it.
    const int patterns = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (patterns <= 0 || (!only.empty() && only != "--reader-only" && only != "--sqlite-only" &&
                          only != "--postgresql-only")) {
        std::fprintf(stderr, "usage: %s [PATTERNS] [--reader-only | --sqlite-only | --postgresql-only]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("generated.asc"));
    // Names spread as in a real library: each row's index entries go to places of their own.
    const qint64 bytes = bench::writePatternExport(exportPath, patterns, 1, bench::NameOrder::Spread);
    std::printf("export: %d patterns, names spread, %.1f MB\n", patterns, bytes / 1e6);

    if (only.empty() || only == "--reader-only") {
        std::vector<double> rates;
        // Each run has new actions and a new reader, so the count starts from 0 and no state
        // carries over.
        for (int run = 0; run < 5; ++run) {
            ElementsOnly actions;
            ElementReader reader(actions, LineEnd::AsRead);
            QElapsedTimer timer;
            timer.start();
            reader.readFile(exportPath, nullptr);
            // Megabytes are millions of bytes here: 50,000,000 bytes in 0.1 s are 500 MB/s.
            rates.push_back(bytes / 1e6 / (timer.nsecsElapsed() / 1e9));
            if (actions.elements != patterns)
                std::fprintf(stderr, "reader saw %d elements\n", actions.elements);
        }
        std::sort(rates.begin(), rates.end());
        std::printf("reader alone: %.0f MB/s (median of 5)\n", rates[2]);
    }

    if (only.empty() || only == "--sqlite-only") {
        ConnectionSettings sqlite;
        sqlite.database = dir.filePath(QStringLiteral("bench.sqlite"));
        sqlite.createIfMissing = true;
        const Figures f = importRate(sqlite, false, exportPath, patterns);
        // Each commit writes again the index pages its rows touched; the catalog's size
        // is the least an import can write.
        std::printf("SQLite import: %.0f patterns/s, %.0f MB written for a catalog of %.0f MB\n", f.rate,
                    f.written / 1e6, QFileInfo(sqlite.database).size() / 1e6);
    }

    if (only.empty() || only == "--postgresql-only") {
        test::PostgresServer server(test::PostgresServer::Options{.durable = true});
        // The new database has no tables yet, hence the true passed for createSchema below.
        const ConnectionSettings pg = server.newDatabase();
        std::printf("PostgreSQL import: %.0f patterns/s\n", importRate(pg, true, exportPath, patterns).rate);
    }
    return 0;
}
