// Measures the memory an import needs for one very long line: the export's element holds
// a line of N megabytes of plain bytes. Prints the program's peak resident memory before
// and after the import, and the line's size, for the reader alone or a whole import.
#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "import/ElementReader.h"
#include "import/PatternImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace velmora;

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

class NoActions final : public ReaderActions {
    void firstWordCompleted(ReaderState&) override {}
    void quotedStringClosed(ReaderState&) override {}
    void closed(ReaderState&) override {}
};

} // namespace

// bench_long_line [MEGABYTES [reader|import] [crlf|quoted]]
// (quoted: the long line is the pattern's name, which the catalog then refuses)
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 1024;
    const bool importing = argc > 2 && QByteArray(argv[2]) == "import";
    const bool crlf = argc > 3 && QByteArray(argv[3]) == "crlf";
    const bool quoted = argc > 3 && QByteArray(argv[3]) == "quoted";
    const char* lineEnd = crlf ? "\r\n" : "\n";

    QTemporaryDir dir;
    const QString exportPath = dir.filePath(QStringLiteral("long.asc"));
    {
        QFile file(exportPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray("(AsciiLibrary \"pattern\"") + lineEnd + " (Patterns" + lineEnd + (quoted ? "  (Pattern \"" : "  (Pattern \"Long\" "));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < megabytes; ++i)
            file.write(block);
        file.write(QByteArray(quoted ? "\")" : ")") + lineEnd + " )" + lineEnd + ")" + lineEnd);
    }
    const double before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    if (importing) {
        ConnectionSettings sqlite;
        sqlite.database = dir.filePath(QStringLiteral("bench.sqlite"));
        sqlite.createIfMissing = true;
        Catalog catalog(sqlite);
        try {
            const ImportSummary summary = ReadASCIIPatterns(catalog, exportPath, QStringLiteral("/bench/long.lib"));
            Statement& q = catalog.statement("select length(PatternName) from Patterns");
            q.open();
            std::printf("import stored %d patterns, name length %s\n", summary.rowsStored,
                        q.next() ? qPrintable(q.value(0).toString()) : "-");
            q.close();
        } catch (const Error& e) {
            std::printf("import failed: %s\n", qPrintable(e.message().left(200)));
        }
    } else {
        NoActions actions;
        ElementReader reader(actions, LineEnd::AsRead);
        reader.readFile(exportPath, nullptr);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double after = peakMegabytes();
    std::printf("%s of a line of %d MB%s: peak resident memory %.0f MB before, %.0f MB after (%.2f times the line), "
                "%.1f s\n",
                importing ? "pattern import (SQLite)" : "reader", megabytes, crlf ? " with CR LF" : quoted ? " in quotes" : "", before, after,
                (after - before) / megabytes, seconds);
    return 0;
}
